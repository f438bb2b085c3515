// The board's hardware side as the video port reaches it: the PCI bus with
// one configuration space per slot, the chips' register, command, frame-buffer
// and texture windows, the RAMDACs with their PLLs, the board byte registers,
// the DMA engine, the VGA and configuration-mechanism ports, and the DDC
// lines with a simulated monitor on each head. Time is virtual.
#pragma once
#include <array>
#include <cstdint>
#include <string>
#include <vector>

// ---- Virtual clock (100 ns units) -------------------------------------------
uint64_t HwClockNow();
void HwClockAdvance(uint64_t units);

// ---- Configuration --------------------------------------------------------
constexpr uint16_t kHwVendorId = 0x10BA;
constexpr uint8_t kHwDacNone = 0;
constexpr uint8_t kHwDac3026 = 0x26;
constexpr uint8_t kHwDac3030 = 0x30;
// Board bytes 0x380B3: the board revision the board answers.
constexpr uint8_t kHwBoardKrva = 0, kHwBoardKrva2 = 0xFF, kHwBoardKrva3 = 0xFE, kHwBoardKrva2000 = 4;

// A monitor on one head: an I2C EEPROM at 0xA0/0xA1 holding a 128-byte EDID.
struct HwMonitor {
  bool present = true;    // false: nothing answers on the bus
  bool linesLow = false;  // both lines held low (a shorted cable)
  std::array<uint8_t, 128> edid{};
};

// Fields from which a test builds an EDID block; everything else is zero.
struct HwEdidTiming { uint16_t width, height, hz; };
struct HwEdidFields {
  // The monitor's identity (bytes 8-17): a three-letter manufacturer name,
  // product code, serial number, week and year of manufacture.
  char manufacturer[4] = "PQL";
  uint16_t productCode = 0x0236;
  uint32_t serial = 71500123;
  uint8_t week = 14;
  uint16_t year = 1997;
  uint8_t maxHCm = 40, maxVCm = 30;      // bytes 21 and 22
  uint8_t established[3] = {0, 0, 0};    // bytes 35-37
  // Standard timings: the two raw bytes each (at most 8).
  std::vector<std::array<uint8_t, 2>> standard;
  // Detailed timings: active size, blanking and pixel clock in 10 kHz units
  // (at most 4; the rest of the descriptors stay zero).
  struct Detailed { uint16_t hActive, hBlank, vActive, vBlank, clock10k; };
  std::vector<Detailed> detailed;
  int checksumError = 0;  // added to the checksum byte
};
std::array<uint8_t, 128> HwBuildEdid(const HwEdidFields& fields);

// One PCI device on bus 0. The board's chips carry the board around them
// (RAMDACs, board bytes, monitors); other devices only have their header.
struct HwChipConfig {
  uint32_t slot = 0;  // device number 0..31, function 0
  uint16_t vendorId = kHwVendorId;
  uint16_t deviceId = 0x304;
  uint8_t revision = 1;       // PCI revision identifier
  bool revisionEcho = true;   // register 0x634 keeps what is written (revision-1 silicon)
  uint32_t classCode = 0x030000;
  uint8_t command = 0x03;     // I/O and memory decoding; bus mastering off
  uint16_t subsystemId = 0, subsystemVendorId = kHwVendorId;
  uint8_t boardRevision = kHwBoardKrva2000;  // board byte 0x380B3
  uint8_t strap = 1;                         // board byte 0x380BE (3D-RAM strap)
  uint8_t dac[2] = {kHwDac3030, kHwDacNone}; // RAMDAC identification bytes
  uint32_t textureMB = 32;
  HwMonitor monitor[2];
  bool neverIdle = false;   // the busy bits of register 0x420 never clear, the DMA engine never finishes
  uint8_t goodPhase = 0xFF; // pixel phase at which the RAMDAC signature is right (0xFF: any)
};

struct HwMachineConfig {
  uint32_t bus = 0;
  std::vector<HwChipConfig> devices;
};

// Replaces the whole simulated machine (and resets the clock).
void HwMachineInstall(const HwMachineConfig& config);
void HwMachineRemove();
uint32_t HwMachineBus();
// The devices installed on the bus (0: none).
size_t HwMachineDeviceCount();

// ---- The bus as the video port and HAL reach it ------------------------------
// PCI configuration space through the firmware's bus-data service: bytes moved,
// 2 for an empty slot (the vendor id 0xFFFF), 0 for a bus that does not exist.
uint32_t HwPciRead(uint32_t bus, uint32_t slot, uint32_t offset, void* buffer, uint32_t length);
uint32_t HwPciWrite(uint32_t bus, uint32_t slot, uint32_t offset, const void* buffer, uint32_t length);
// Memory space: returns false when nothing decodes the address.
bool HwMemRead(uint64_t phys, unsigned size, uint32_t* value);
bool HwMemWrite(uint64_t phys, unsigned size, uint32_t value);
// I/O space (VGA, configuration mechanism #1 at 0xCF8/0xCFC, the chips' I/O BARs).
uint32_t HwPortRead(uint32_t port, unsigned size);
void HwPortWrite(uint32_t port, unsigned size, uint32_t value);

// Host memory that the board reaches by physical address (contiguous DMA memory).
void* HwPhysAlloc(uint32_t bytes, uint32_t* phys);
void HwPhysFree(void* host);
// Host address of [phys, phys + length) when it lies inside one block, else null.
void* HwPhysToHost(uint32_t phys, uint32_t length);
uint32_t HwPhysLiveBlocks();

// ---- Test hooks -----------------------------------------------------------------
// Chips are numbered in the order of HwMachineConfig::devices.
// Decoded PLL frequencies in kHz (0 while the PLL is stopped).
uint32_t HwTestPixelClockKHz(int chip, int dac);
uint32_t HwTestMemoryClockKHz(int chip);
// The palette entry and read mask as the RAMDAC holds them.
uint32_t HwTestPalette(int chip, int dac, int index);  // 0xRRGGBB
uint8_t HwTestReadMask(int chip, int dac);
uint8_t HwTestDacIndirect(int chip, int dac, uint8_t index);
// Board byte as the board holds it, and accesses to the board bytes that were
// not whole aligned dwords (each one is a fault of the driver).
uint8_t HwTestBoardByte(int chip, uint32_t offset);
uint32_t HwTestBoardByteFaults();
// Accesses that no window decoded.
uint32_t HwTestStrayAccesses();
// A register of the register window as last written.
uint32_t HwTestRegister(int chip, uint32_t offset);
// DDC traffic seen by a monitor: START conditions, STOP conditions, reads of
// the EDID address (0xA1 acknowledged), and whether the bus is idle (the last
// transfer ended with STOP and nobody holds a line).
struct HwDdcStats { uint32_t starts, stops, readAddresses; bool idle; };
HwDdcStats HwTestDdc(int chip, int head);
// DMA transfers the engine ran: address, length, start word.
struct HwDmaRecord { uint32_t address, length, start; };
std::vector<HwDmaRecord> HwTestDmaLog(int chip);
// PCI configuration dword as the slot holds it.
uint32_t HwTestPciDword(uint32_t slot, uint32_t offset);
// The VGA sequencer register.
uint8_t HwTestSequencer(uint8_t index);
