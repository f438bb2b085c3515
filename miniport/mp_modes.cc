// Display modes: the mode-request tables, the mode descriptions the display
// driver sees, the valid-mode list and the mode-parameter step of a mode set.
#include "q7150.h"

namespace {
// Each table ends in an all-zero row, and readers stop at the first Bpp of 0. The size check
// counts that row too, so adding a mode to a full table fails at compile time.
#define MP_TABLE_BEGIN(name) const MpModeRequest name[] = {
#define MP_REQ(bpp, w, h, hz, type) {bpp, w, h, hz, nullptr, 0, 0, type},
#define MP_TABLE_END(name)              \
  {0, 0, 0, 0, nullptr, 0, 0, 0}};      \
  static_assert(sizeof name / sizeof name[0] <= MP_MAX_MODE_REQUESTS);
#include "mp_modes.def"
#undef MP_TABLE_BEGIN
#undef MP_REQ
#undef MP_TABLE_END

// At 32 bpp the shift gives 0xFF0000, 0xFF00 and 0xFF for channels 0 to 2; 16 bpp is 5-6-5. Depth
// 8 gets zero masks because its colours come from a palette.
constexpr ULONG Masks(ULONG bpp, int channel) {
  return bpp == 32 ? 0xFF0000u >> (8 * channel) : bpp == 12 ? 0xF00u >> (4 * channel)
         : bpp == 16 ? (channel == 0 ? 0xF800u : channel == 1 ? 0x7E0u : 0x1Fu) : 0;
}
// The leading 80 is the structure's own size in bytes. Attribute value 0xF adds the palette-driven
// and managed-palette bits to the colour and graphics bits in 0x3.
constexpr VIDEO_MODE_INFORMATION Info(ULONG w, ULONG h, ULONG bpp, ULONG stride, ULONG mm, ULONG bw, ULONG bh) {
  return {80, 0, w, h, stride, 1, bpp, 1, mm, 240, 8, 8, 8, Masks(bpp, 0), Masks(bpp, 1), Masks(bpp, 2),
          bpp == 8 ? 0xFu : 0x3u, bw, bh, 0};
}
// The definition file is expanded once per list, with the other list's macro empty, so both lists
// are kept in one place.
const VIDEO_MODE_INFORMATION kOneChipList[] = {
#define MP_INFO(list, w, h, bpp, stride, mm, bw, bh) MP_INFO_##list(w, h, bpp, stride, mm, bw, bh)
#define MP_INFO_One(...) Info(__VA_ARGS__),
#define MP_INFO_Two(...)
#include "mp_modeinfo.def"
#undef MP_INFO_One
#undef MP_INFO_Two
};
const VIDEO_MODE_INFORMATION kTwoChipList[] = {
#define MP_INFO_One(...)
#define MP_INFO_Two(...) Info(__VA_ARGS__),
#include "mp_modeinfo.def"
#undef MP_INFO_One
#undef MP_INFO_Two
#undef MP_INFO
};
// MpBuildModeList loops with these constants instead of sizeof, so a changed record count has to
// be changed there as well.
static_assert(sizeof kOneChipList / sizeof kOneChipList[0] == MP_MODE_RECORDS &&
              sizeof kTwoChipList / sizeof kTwoChipList[0] == 8);

const MpModeTypeInfo kTypes[] = {
#define MP_TYPE(...) {__VA_ARGS__},
#include "mp_modetypes.def"
#undef MP_TYPE
};

// Allowed resolution classes by range of "UserConfigurationMask".
struct ClassRange { USHORT last, classes; };
// Each range runs from just past the previous one up to and including its last value, so entries
// must stay ascending and end at 1023. Mask 262, for example, falls in the second range and gets
// 0xB, which leaves out class 4.
constexpr ClassRange kClassRanges[] = {
    {259, 0xF}, {263, 0xB}, {267, 0xF}, {271, 0xB}, {275, 0x7}, {279, 0x3}, {283, 0x7}, {287, 0x3},  {303, 0xF},
    {319, 0x7}, {335, 0xB}, {351, 0x3}, {355, 0xF}, {359, 0xB}, {363, 0xF}, {367, 0xB}, {371, 0xF},  {375, 0xB},
    {379, 0xF}, {383, 0xB}, {387, 0xD}, {391, 0x9}, {395, 0xD}, {399, 0x9}, {403, 0x5}, {407, 0x1},  {411, 0x5},
    {415, 0x1}, {417, 0xD}, {419, 0xF}, {423, 0xB}, {427, 0xF}, {431, 0xB}, {435, 0xF}, {439, 0xB},  {443, 0xF},
    {447, 0xB}, {511, 0xF}, {767, 0x4}, {783, 0xF}, {799, 0x7}, {815, 0xF}, {831, 0x7}, {839, 0xB},  {847, 0xF},
    {863, 0x3}, {911, 0xF}, {927, 0x7}, {1023, 0xF}};
struct ClassTable {
  USHORT entry[1024];
  constexpr ClassTable() : entry() {
    int r = 0;
    for (int i = 0; i < 1024; ++i) {
      while (kClassRanges[r].last < i) ++r;
      entry[i] = kClassRanges[r].classes;
    }
  }
};
constexpr ClassTable kResolutionClassTable;

constexpr ULONG kDefaultMask = 0x8D;

// Height separates modes that share a width: 1280x1024 is class 8 but other 1280 modes are class
// 1, and 1600x1024 is class 8 while 1600x1200 is class 2. An unlisted width gives 0, which matches
// no class and so fails under any nonzero mask.
ULONG ResolutionClass(ULONG w, ULONG h) {
  if (w == 640 || w == 720 || (w == 1280 && h != 1024)) return 1;
  if (w == 800 || (w == 1600 && h != 1024)) return 2;
  if (w == 1024 || w == 2048) return 4;
  if ((w == 1280 && h == 1024) || w == 1600 || w == 1304 || w == 1920 || w == 2560) return 8;
  return 0;
}

// The limits apply only to OEM 1 with 12 chips, where just four 32-bit resolutions remain. 640x480
// is accepted at 75 and 85 but not at 60.
bool OemRefuses(const MpChipContext* c, const MpModeRequest* r) {
  if (c->OemId != 1 || c->Num3DRam != 12) return false;
  if (r->Bpp != 32) return true;
  bool rate = r->Refresh == 60 || r->Refresh == 75 || r->Refresh == 85;
  if (r->Width == 640 && r->Height == 480) return !(r->Refresh == 75 || r->Refresh == 85);
  if ((r->Width == 800 && r->Height == 600) || (r->Width == 1024 && r->Height == 768) ||
      (r->Width == 1280 && r->Height == 1024))
    return !rate;
  return true;
}

// Depth rule of the configuration mask. Bit 0x40 (the panel's second colour
// depth) allows the 32-bit modes, as 0x80 does.
bool DepthRefused(const MpChipContext* c, ULONG bpp, ULONG mask) {
  ULONG depth = mask & 0xFF;
  bool deep = depth & (0x80 | 0x40);
  if (c->DeviceId == MP_DEVICE_ID_304) {
    if (bpp == 12 || bpp == 16) return !(depth & (0x20 | 0x80));
    if (bpp == 32) return !deep;
    return bpp != 8;
  }
  return bpp != 32 || !deep;
}

// Besides judging the refresh rate, this writes the monitor's size into the shared mode record.
// Without valid EDID data nothing is refused.
bool EdidRefuses(MpChipContext* c, MpModeRequest* r, PVIDEO_MODE_INFORMATION info) {
  ULONG w = info->VisScreenWidth, h = info->VisScreenHeight;
  int heads[2], count = 0;
  ULONG width = w;
  if (w > 1920) {
    // Modes wider than 1920 span two heads, so each monitor is checked for half: 2560x1024 is
    // looked up as 1280x1024.
    width = w / 2;
    for (int hd = 0; hd < 2; ++hd)
      if (c->EdidValid[hd]) heads[count++] = hd;
  } else if (c->EdidValid[0]) {
    heads[count++] = 0;
  }
  for (int i = 0; i < count; ++i) {
    if (r->Refresh > MpEdidMaxRefresh(c, heads[i], width << 16 | h)) return true;
    // A size byte of 0 leaves the image size undefined: the record keeps its own.
    const UCHAR* e = c->Edid[heads[i]].Bytes;
    // EDID gives the size in whole centimetres, hence the factor of ten: 40 becomes 400 mm.
    if (e[21] && e[22]) {
      info->XMillimeter = 10 * e[21];
      info->YMillimeter = 10 * e[22];
    }
  }
  return false;
}
}  // namespace

const MpModeTypeInfo* MpFindModeType(ULONG type) {
  for (const MpModeTypeInfo& t : kTypes)
    if (t.Type == type) return &t;
  return nullptr;
}

namespace {
const MpModeRequest* ChooseModeTable(MpDeviceExtension* ext, MpChipContext* c, ULONG chips) {
  bool dual = ext->ChipCount == 2;
  if (chips == 12) return dual ? MpModesDualChip : MpModes12Chip;
  if (chips == 16) return dual ? MpModesDualChip : (c->AttributeFlags & MP_ATTR_STEREO) ? MpModesStereo : MpModes16Chip;
  if (chips == 24) {
    ULONG sim = 0;
    c->SimOTWMode = MpReadRegistryDword(ext, u"SimOTWMode", &sim) ? sim : 0;
    return sim ? MpModesTwoMode : MpModes24Chip;
  }
  return MpModesFallback;
}
}  // namespace

// Each chip rebuilds and binds its own copy, so the two chips of a board never
// see each other's valid flags or stamped records.
MpModeRequest* MpSelectModeTable(MpDeviceExtension* ext, MpChipContext* c, ULONG chips) {
  const MpModeRequest* t = ChooseModeTable(ext, c, chips);
  ULONG i = 0;
  // The test follows the copy, so the terminating row is copied too and the copy can be walked
  // like the original.
  do c->ModeTable[i] = t[i];
  while (t[i++].Bpp);
  return c->ModeTable;
}

void MpBuildModeList(MpDeviceExtension* ext, MpChipContext* c) {
  c->AttributeFlags &= MP_ATTR_REBUILD_KEEP;
  MpReadOptions(ext, c);
  ULONG mask = c->Options.UserConfigurationMask;
  // Outside the class table: the default configuration. Without a colour
  // depth (no mode could pass the depth rule) the modes are the default
  // configuration's, while the planes stay the mask's own.
  ULONG planes = mask >= 1024 ? kDefaultMask : mask;
  // Mask 0x10F has no depth bit: its modes follow 0x8D, but its planes still come from 0x0F. A
  // mask of 0 is left alone and later skips both the class and depth rules.
  if (mask >= 1024 || (mask && !(mask & (0x20 | 0x40 | 0x80)))) mask = kDefaultMask;
  ULONG classes = mask ? kResolutionClassTable.entry[mask] & 0xF : 0xF;
  c->AttributeFlags |= MP_ATTR_3DRAM_CONFIG;
  if (planes & 0x10) c->AttributeFlags |= MP_ATTR_OVERLAY4_PLANES;
  if (planes & 0x02) c->AttributeFlags |= MP_ATTR_DOUBLE_BUFFER;
  if (planes & 0x04) c->AttributeFlags |= MP_ATTR_ALPHA_PLANES;
  if (planes & 0x08) c->AttributeFlags |= MP_ATTR_STENCIL_PLANES;
  c->ValidModes = c->ModeCount = 0;
  const VIDEO_MODE_INFORMATION* source = ext->ChipCount == 2 ? kTwoChipList : kOneChipList;
  ULONG listCount = ext->ChipCount == 2 ? 8 : MP_MODE_RECORDS;
  PVIDEO_MODE_INFORMATION list = c->ModeRecords;
  // Fresh copies drop the monitor sizes and flags stamped by an earlier build.
  for (ULONG i = 0; i < listCount; ++i) list[i] = source[i];
  ULONG n = 0;
  // Refused requests still consume an index, so ModeCount is the number of requests and ValidModes
  // the number that passed.
  for (MpModeRequest* r = c->Modes; r && r->Bpp; ++r, ++n) {
    r->Index = n;
    r->Valid = 0;
    r->Info = nullptr;
    // Requests differing only in refresh rate share one record, so whatever is stamped on it shows
    // for all of them.
    for (ULONG i = 0; i < listCount && !r->Info; ++i)
      if (list[i].BitsPerPlane == r->Bpp && list[i].VisScreenWidth == r->Width && list[i].VisScreenHeight == r->Height)
        r->Info = &list[i];
    if (!r->Info) continue;
    r->Info->DriverSpecificAttributeFlags = c->AttributeFlags;
    if (mask && (!(ResolutionClass(r->Width, r->Height) & classes) || DepthRefused(c, r->Bpp, mask))) continue;
    if (r->Bpp == 12 && !c->Board.SecondDac) continue;
    if (c->Board.BoardRevision == MP_BOARD_KRVA2000 && r->Bpp == 16 &&
        ((r->Width == 640 && r->Height == 480) || (r->Width == 800 && r->Height == 600 && r->Refresh == 60)))
      continue;
    if (EdidRefuses(c, r, r->Info)) continue;
    if (OemRefuses(c, r)) continue;
    r->Valid = 1;
    ++c->ValidModes;
  }
  c->ModeCount = n;
}

BOOLEAN MpSetMode(MpDeviceExtension* ext, MpChipContext* c, ULONG type, ULONG refresh) {
  MpBoardInfo& b = c->Board;
  ULONG* dwords = &b.ChipsInEffect;
  // This walks the fields from ChipsInEffect to TimingB as one run of ULONGs, so they must stay
  // contiguous and of that type. Values not set below, such as PixelFormat for an unknown type,
  // remain zero.
  for (ULONG* p = dwords; p <= &b.TimingB; ++p) *p = 0;
  b.Four1 = 4;
  b.One = 1;
  b.ChipsInEffect = c->Num3DRam;
  const MpModeTypeInfo* t = MpFindModeType(type);
  // Some types run a 24-chip board as 16 chips, and everything derived below then uses the
  // narrower values.
  bool as16 = c->Num3DRam == 24 && t && t->As16Of24;
  if (as16) b.ChipsInEffect = 16;
  bool wide = b.ChipsInEffect == 24;
  b.BankFactor = wide ? 8 : 4;
  b.PixelGroup = wide ? 16 : 8;
  ULONG busCode = wide ? 3 : 2;
  ULONG doubling, phase;
  if (t) {
    b.DisplayWidth = t->Width;
    b.DisplayHeight = t->Height;
    b.PixelFormat = t->PixelFormat;
    b.Word12Bit = t->Word12Bit;
    doubling = t->Doubling;
    phase = t->Type == 9 ? ((c->AttributeFlags & MP_ATTR_STEREO) ? 2 : 1) : t->Phase;
    b.HeadMode = t->HeadMode;
    b.HeadOffset = t->HeadOffset;
    b.Signature = t->Signature;
    if (type >= 28 && type <= 31) --busCode;
  } else {
    b.DisplayWidth = 1280;
    b.DisplayHeight = 1024;
    doubling = 1;
    phase = 0;
  }
  b.PixelGroup <<= doubling;
  b.GroupWidth = b.PixelGroup * 10;
  b.Four0 = 4;
  b.Sixteen = 16;
  // Both divisions round up. With 16 chips and an unknown type, PixelGroup is 8 << 1 = 16 and
  // GroupWidth 160, so 1280 pixels give 4 pairs, and across is 8 - 1 = 7.
  b.GroupPairs = (b.DisplayWidth + 2 * b.GroupWidth - 1) / (2 * b.GroupWidth);
  ULONG across = (b.DisplayWidth + b.GroupWidth - 1) / b.GroupWidth - 1;
  if (c->DeviceId == MP_DEVICE_ID_304) {
    // Reset goes to 0 and back to 1 with a wait after each, and display control is written only
    // once the second wait is over.
    MpWriteBoardByte(c, MP_BB_RESET, 0);
    MpDelay(100000);
    MpWriteBoardByte(c, MP_BB_RESET, 1);
    MpDelay(200000);
    b.FormatCode = doubling + busCode;
    MpWriteReg(c, MP_REG_DISPLAY_CONTROL, 0x81001000u | (b.GroupPairs & 0xF) << 8 | b.HeadOffset | b.PixelFormat |
                                              b.Word12Bit | b.FormatCode);
    b.TimingB = b.StrapFlag | (c->NativeMclk >= 90 ? 0x4A722060u : 0x4A711040u);
    // Phase occupies the top two bits, so across must stay below 64. Phase 0 with across 7 gives
    // 0x07008000.
    b.TimingA = phase << 30 | across << 24 | 0x8000;
  }
  // The board hook runs last because the parameters in c->Board are complete by then. Without a
  // hook the mode set reports FALSE.
  return c->BoardModeSet ? c->BoardModeSet(ext, c, type, refresh) : FALSE;
}
