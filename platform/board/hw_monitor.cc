// A monitor's DDC side: the EDID EEPROM as an I2C slave at 0xA0 (write the
// word address) and 0xA1 (read from it), on open-drain clock and data lines.
#include <cstring>
#include "hw_internal.h"

void HwDdcBus::drive(bool sclHigh, bool sdaHigh) {
  // Data changes while the clock is low are seen first when the clock rises,
  // last when it falls, so one write that moves both lines is never a START or STOP.
  bool oldScl = scl();
  if (oldScl && !sclHigh) {
    masterScl = false;
    falling();
  }
  bool sclNow = scl(), oldSda = sda();
  masterSda = sdaHigh;
  bool newSda = sda();
  if (sclNow && oldSda != newSda) {
    if (!newSda) {  // START (or repeated START)
      ++stats.starts;
      open = true;
      state = Address;
      bit = 0;
      shift = 0;
      slaveSda = true;
    } else {  // STOP
      ++stats.stops;
      open = false;
      state = Idle;
      slaveSda = true;
    }
  }
  if (!scl() && sclHigh) {
    masterScl = true;
    if (scl()) rising();
  }
}

void HwDdcBus::rising() {
  bool level = sda();
  switch (state) {
    case Address:
    case Write:
      shift = static_cast<uint8_t>(shift << 1 | (level ? 1 : 0));
      if (++bit == 8) {
        if (state == Address) {
          ack = monitor.present && (shift & 0xFE) == 0xA0;
          reading = shift & 1;
          if (ack && reading) ++stats.readAddresses;
        } else {
          ack = true;
          pointer = shift & 0x7F;
        }
      }
      break;
    case AckRead:
      ack = !level;  // the driver acknowledges to ask for another byte
      break;
    default:
      break;
  }
}

void HwDdcBus::falling() {
  switch (state) {
    case Address:
    case Write:
      if (bit == 8) {
        if (ack) {
          slaveSda = false;
          state = state == Address ? AckAddress : AckWrite;
        } else {
          state = Idle;  // not for us: wait for the next START
        }
      }
      break;
    case AckAddress:
    case AckWrite:
      slaveSda = true;
      bit = 0;
      shift = 0;
      if (state == AckAddress && reading) {
        state = Read;
        out = monitor.edid[pointer++ & 0x7F];
        slaveSda = (out & 0x80) != 0;
      } else {
        state = Write;
      }
      break;
    case Read:
      if (++bit < 8) {
        slaveSda = ((out >> (7 - bit)) & 1) != 0;
      } else {
        slaveSda = true;
        state = AckRead;
      }
      break;
    case AckRead:
      if (ack) {
        state = Read;
        bit = 0;
        out = monitor.edid[pointer++ & 0x7F];
        slaveSda = (out & 0x80) != 0;
      } else {
        state = Idle;
        slaveSda = true;
      }
      break;
    case Idle:
      break;
  }
}

std::array<uint8_t, 128> HwBuildEdid(const HwEdidFields& fields) {
  std::array<uint8_t, 128> e{};
  const uint8_t header[8] = {0, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0};
  std::memcpy(e.data(), header, 8);
  // Manufacturer: three letters of five bits each (A = 1), big-endian.
  uint16_t name = 0;
  for (int i = 0; i < 3; ++i) name = static_cast<uint16_t>(name << 5 | ((fields.manufacturer[i] - '@') & 0x1F));
  e[8] = static_cast<uint8_t>(name >> 8);
  e[9] = static_cast<uint8_t>(name);
  e[10] = static_cast<uint8_t>(fields.productCode);
  e[11] = static_cast<uint8_t>(fields.productCode >> 8);
  for (int i = 0; i < 4; ++i) e[12 + i] = static_cast<uint8_t>(fields.serial >> (8 * i));
  e[16] = fields.week;
  e[17] = static_cast<uint8_t>(fields.year - 1990);
  e[18] = 1;
  e[19] = 3;
  e[21] = fields.maxHCm;
  e[22] = fields.maxVCm;
  for (int i = 0; i < 3; ++i) e[35 + i] = fields.established[i];
  for (int i = 0; i < 8; ++i) {
    bool used = i < static_cast<int>(fields.standard.size());
    e[38 + 2 * i] = used ? fields.standard[i][0] : 1;
    e[39 + 2 * i] = used ? fields.standard[i][1] : 1;
  }
  for (size_t i = 0; i < fields.detailed.size() && i < 4; ++i) {
    const HwEdidFields::Detailed& d = fields.detailed[i];
    uint8_t* p = e.data() + 54 + 18 * i;
    p[0] = d.clock10k & 0xFF;
    p[1] = d.clock10k >> 8;
    p[2] = d.hActive & 0xFF;
    p[3] = d.hBlank & 0xFF;
    p[4] = static_cast<uint8_t>((d.hActive >> 8) << 4 | (d.hBlank >> 8 & 0xF));
    p[5] = d.vActive & 0xFF;
    p[6] = d.vBlank & 0xFF;
    p[7] = static_cast<uint8_t>((d.vActive >> 8) << 4 | (d.vBlank >> 8 & 0xF));
  }
  unsigned sum = 0;
  for (int i = 0; i < 127; ++i) sum += e[i];
  e[127] = static_cast<uint8_t>(256 - (sum & 0xFF) + fields.checksumError);
  return e;
}
