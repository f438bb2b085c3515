// Pictures of the display panel's pages, for people: boots the stand-in
// machine, opens the panel's sheets with a scripted user and draws each page
// in a few states to PNG (text in DejaVu Sans).
//   q7150panelpics OUTPUT_FOLDER [FONT.ttf]
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include "board/hw_board.h"
#include "display/display.h"
#include "display/display_test.h"
#include "nt_devices_test.h"
#include "nt_test.h"
#include "q7150.h"  // DriverEntry, which the video port loads
#include "shell_test.h"
#include "videoport_test.h"
#include "videoreq/mp_registry.h"

#define STB_TRUETYPE_IMPLEMENTATION
#include <stb/stb_truetype.h>
#define STB_IMAGE_WRITE_IMPLEMENTATION
#include <stb/stb_image_write.h>

namespace {
constexpr int kScale = 2;  // pixels per dialog unit
constexpr uint32_t kFace = 0xD4D0C8, kShadow = 0x808080, kLight = 0xFFFFFF, kDark = 0x404040, kText = 0x000000,
                   kGreyText = 0x8C8C8C, kWindow = 0xFFFFFF, kHighlight = 0x0A246A;

struct Font {
  std::vector<unsigned char> data;
  stbtt_fontinfo info{};
  float scale = 0;
  int ascent = 0, lineHeight = 0;
  bool Load(const char* path, float pixels) {
    FILE* f = std::fopen(path, "rb");
    if (!f) return false;
    std::fseek(f, 0, SEEK_END);
    data.resize(static_cast<size_t>(std::ftell(f)));
    std::fseek(f, 0, SEEK_SET);
    bool ok = std::fread(data.data(), 1, data.size(), f) == data.size();
    std::fclose(f);
    if (!ok || !stbtt_InitFont(&info, data.data(), stbtt_GetFontOffsetForIndex(data.data(), 0))) return false;
    scale = stbtt_ScaleForPixelHeight(&info, pixels);
    int a, d, g;
    stbtt_GetFontVMetrics(&info, &a, &d, &g);
    ascent = static_cast<int>(a * scale);
    lineHeight = static_cast<int>((a - d + g) * scale) + 1;
    return true;
  }
};

struct Canvas {
  int width, height;
  std::vector<uint32_t> px;
  Canvas(int w, int h) : width(w), height(h), px(static_cast<size_t>(w) * h, kFace) {}
  void Put(int x, int y, uint32_t c) {
    if (x >= 0 && y >= 0 && x < width && y < height) px[static_cast<size_t>(y) * width + x] = c;
  }
  void Blend(int x, int y, uint32_t c, int a) {
    if (x < 0 || y < 0 || x >= width || y >= height || !a) return;
    uint32_t& d = px[static_cast<size_t>(y) * width + x];
    uint32_t r = 0;
    for (int s = 0; s < 24; s += 8)
      r |= ((((c >> s) & 255) * a + ((d >> s) & 255) * (255 - a)) / 255) << s;
    d = r;
  }
  void Fill(int x0, int y0, int x1, int y1, uint32_t c) {
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) Put(x, y, c);
  }
  void HLine(int x0, int x1, int y, uint32_t c) { Fill(x0, y, x1, y + 1, c); }
  void VLine(int x, int y0, int y1, uint32_t c) { Fill(x, y0, x + 1, y1, c); }
  void Frame(int x0, int y0, int x1, int y1, uint32_t topLeft, uint32_t bottomRight) {
    HLine(x0, x1, y0, topLeft);
    VLine(x0, y0, y1, topLeft);
    HLine(x0, x1, y1 - 1, bottomRight);
    VLine(x1 - 1, y0, y1, bottomRight);
  }
  void Etched(int x0, int y0, int x1, int y1) {
    Frame(x0, y0, x1 - 1, y1 - 1, kShadow, kShadow);
    Frame(x0 + 1, y0 + 1, x1, y1, kLight, kLight);
  }
  bool Save(const std::string& path) const {
    std::vector<unsigned char> rgb(px.size() * 3);
    for (size_t i = 0; i < px.size(); ++i) {
      rgb[3 * i] = static_cast<unsigned char>(px[i] >> 16);
      rgb[3 * i + 1] = static_cast<unsigned char>(px[i] >> 8);
      rgb[3 * i + 2] = static_cast<unsigned char>(px[i]);
    }
    return stbi_write_png(path.c_str(), width, height, 3, rgb.data(), width * 3) != 0;
  }
};

// A control's text without its mnemonic marks.
std::string Plain(const std::string& s) {
  std::string out;
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '&' && i + 1 < s.size()) ++i;
    out += s[i];
  }
  return out;
}

// Draws text from (x, y) (top of the line), wrapping at `right`; returns the bottom.
int Text(Canvas& c, const Font& f, int x, int y, int right, const std::string& s, uint32_t color) {
  int pen = x;
  for (size_t i = 0; i < s.size(); ++i) {
    unsigned char ch = static_cast<unsigned char>(s[i]);
    if (ch == '\n') {
      pen = x;
      y += f.lineHeight;
      continue;
    }
    if (ch == '\t') {
      pen = x + ((pen - x) / 48 + 1) * 48;
      continue;
    }
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&f.info, ch, &advance, &bearing);
    int w = static_cast<int>(advance * f.scale);
    if (pen + w > right && pen > x) {
      pen = x;
      y += f.lineHeight;
    }
    int x0, y0, x1, y1;
    stbtt_GetCodepointBitmapBox(&f.info, ch, f.scale, f.scale, &x0, &y0, &x1, &y1);
    int gw = x1 - x0, gh = y1 - y0;
    if (gw > 0 && gh > 0) {
      std::vector<unsigned char> glyph(static_cast<size_t>(gw) * gh);
      stbtt_MakeCodepointBitmap(&f.info, glyph.data(), gw, gh, gw, f.scale, f.scale, ch);
      for (int gy = 0; gy < gh; ++gy)
        for (int gx = 0; gx < gw; ++gx) c.Blend(pen + x0 + gx, y + f.ascent + y0 + gy, color, glyph[gy * gw + gx]);
    }
    pen += w;
  }
  return y + f.lineHeight;
}

int TextWidth(const Font& f, const std::string& s) {
  int w = 0;
  for (unsigned char ch : s) {
    int advance, bearing;
    stbtt_GetCodepointHMetrics(&f.info, ch, &advance, &bearing);
    w += static_cast<int>(advance * f.scale);
  }
  return w;
}

void DrawCheck(Canvas& c, int x, int y, bool on, bool enabled) {
  c.Fill(x, y, x + 13, y + 13, enabled ? kWindow : kFace);
  c.Frame(x, y, x + 13, y + 13, kShadow, kLight);
  c.Frame(x + 1, y + 1, x + 12, y + 12, kDark, kFace);
  if (!on) return;
  uint32_t ink = enabled ? kText : kGreyText;
  for (int i = 0; i < 7; ++i) {
    int px = x + 3 + i, py = i < 3 ? y + 5 + i : y + 9 - (i - 2);
    c.VLine(px, py, py + 3, ink);
  }
}

void DrawRadio(Canvas& c, int x, int y, bool on, bool enabled) {
  for (int dy = 0; dy < 12; ++dy)
    for (int dx = 0; dx < 12; ++dx) {
      float fx = dx - 5.5f, fy = dy - 5.5f, r2 = fx * fx + fy * fy;
      if (r2 <= 30) c.Put(x + dx, y + dy, enabled ? kWindow : kFace);
      if (r2 > 22 && r2 <= 36) c.Put(x + dx, y + dy, fy + fx < 0 ? kShadow : kLight);
      if (on && r2 <= 5) c.Put(x + dx, y + dy, enabled ? kText : kGreyText);
    }
}

void DrawControl(Canvas& c, const Font& f, const ShControlView& v) {
  if (!v.visible) return;
  int x0 = v.rect.left * kScale, y0 = v.rect.top * kScale, x1 = v.rect.right * kScale, y1 = v.rect.bottom * kScale;
  uint32_t ink = v.enabled ? kText : kGreyText;
  std::string text = Plain(v.text);
  DWORD kind = v.style & 0xF;
  if (v.className == "Button" && kind == BS_GROUPBOX) {
    int mid = y0 + f.lineHeight / 2;
    c.Etched(x0, mid, x1, y1);
    int w = TextWidth(f, text);
    c.Fill(x0 + 6, y0, x0 + 12 + w, y0 + f.lineHeight, kFace);
    Text(c, f, x0 + 9, y0, x1, text, ink);
  } else if (v.className == "Button" && kind == BS_AUTOCHECKBOX) {
    DrawCheck(c, x0, y0 + (y1 - y0 - 13) / 2, v.check != 0, v.enabled);
    Text(c, f, x0 + 19, y0 + (y1 - y0 - f.lineHeight) / 2, x1, text, ink);
  } else if (v.className == "Button" && kind == BS_AUTORADIOBUTTON) {
    DrawRadio(c, x0, y0 + (y1 - y0 - 12) / 2, v.check != 0, v.enabled);
    Text(c, f, x0 + 19, y0 + (y1 - y0 - f.lineHeight) / 2, x1, text, ink);
  } else if (v.className == "Button") {
    c.Frame(x0, y0, x1, y1, kLight, kDark);
    c.Frame(x0 + 1, y0 + 1, x1 - 1, y1 - 1, kFace, kShadow);
    int w = TextWidth(f, text);
    Text(c, f, x0 + (x1 - x0 - w) / 2, y0 + (y1 - y0 - f.lineHeight) / 2, x1, text, ink);
  } else if (v.className == "Static" && v.bitmap) {
    const ShBitmap* b = v.bitmap;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x)
        c.Put(x, y, b->pixels[(y - y0) * b->height / (y1 - y0) * b->width + (x - x0) * b->width / (x1 - x0)] & 0xFFFFFF);
  } else if (v.className == "Static" && (v.style & 0x1F) == SS_ETCHEDFRAME) {
    c.Etched(x0, y0, x1, y1);
  } else if (v.className == "Static") {
    Text(c, f, x0, y0, x1, v.text, ink);
  } else if (v.className == "ComboBox") {
    int h = 14 * kScale;
    c.Fill(x0, y0, x1, y0 + h, v.enabled ? kWindow : kFace);
    c.Frame(x0, y0, x1, y0 + h, kShadow, kLight);
    int bx = x1 - h + 2;
    c.Frame(bx, y0 + 2, x1 - 2, y0 + h - 2, kLight, kDark);
    for (int i = 0; i < 4; ++i) c.HLine(bx + 8 + i, bx + 16 - i, y0 + h / 2 - 2 + i, kText);
    if (v.selection >= 0) Text(c, f, x0 + 4, y0 + (h - f.lineHeight) / 2, bx, v.items[v.selection], ink);
  } else if (v.className == "ListBox") {
    c.Fill(x0, y0, x1, y1, kWindow);
    c.Frame(x0, y0, x1, y1, kShadow, kLight);
    int y = y0 + 2;
    for (size_t i = 0; i < v.items.size() && y + f.lineHeight <= y1; ++i, y += f.lineHeight) {
      bool sel = static_cast<int>(i) == v.selection;
      if (sel) c.Fill(x0 + 2, y, x1 - 2, y + f.lineHeight, kHighlight);
      Text(c, f, x0 + 4, y, x1, v.items[i], sel ? kWindow : ink);
    }
  }
}

bool DrawPage(HWND page, const Font& f, const std::string& path) {
  ShSize size = ShTestDialogSize(page);
  Canvas c(size.cx * kScale, size.cy * kScale);
  for (const ShControlView& v : ShTestControls(page)) DrawControl(c, f, v);
  bool ok = c.Save(path);
  std::printf("%s %s\n", ok ? "wrote" : "could not write", path.c_str());
  return ok;
}

// The Monitor Settings page's summary of the monitor's EDID (control 1095)
// names the simulated monitor: its manufacturer, product code, week and year.
bool CheckMonitorSummary(HWND page) {
  const HwEdidFields monitor;  // the identity Boot() gives the monitor
  std::string text;
  for (const ShControlView& v : ShTestControls(page))
    if (v.id == 1095) text = v.text;
  const std::string product = std::to_string(monitor.productCode & 0xFF) + std::to_string(monitor.productCode >> 8);
  const std::string want[] = {std::string("\t ") + monitor.manufacturer + " ", "\t " + product + " ",
                              "\t " + std::to_string(monitor.week) + " ", "\t " + std::to_string(monitor.year) + " "};
  bool ok = true;
  for (const std::string& w : want) ok = ok && text.find(w) != std::string::npos;
  if (ok)
    std::printf("monitor summary shows %s, product %s, week %d of %d\n", monitor.manufacturer, product.c_str(),
                monitor.week, monitor.year);
  else
    std::printf("monitor summary does not show the monitor: \"%s\"\n", text.c_str());
  return ok;
}

const CLSID kPanelClass = {0xC28AAB00, 0xD044, 0x11CF, {0xAF, 0xB9, 0xC8, 0x9F, 0x49, 0x00, 0x00, 0x00}};

// The board with a monitor that answers DDC, and an OEM panel with detection on.
bool Boot() {
  NtTestRegistryLoad(
      "[HKEY_LOCAL_MACHINE\\" MP_DEVICE_KEY "]\n"
      "\"OEMId\"=dword:00000001\n\"EnableDDC\"=dword:00000001\n\"MonitorIndex\"=dword:00000006\n"
      "\"ChosenOpenGLApplication\"=dword:00000430\n"
      "[HKEY_LOCAL_MACHINE\\SYSTEM\\CurrentControlSet\\Control\\Session Manager\\Environment]\n"
      "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\OpenGLDrivers]\n"
      "\"q7150\"=\"Q7150Ogl\"\n");
  HwEdidFields fields;
  fields.established[1] = 0xFF;
  HwChipConfig chip;
  chip.slot = 4;
  chip.dac[0] = kHwDac3030;
  chip.dac[1] = kHwDac3026;
  chip.monitor[0].edid = HwBuildEdid(fields);
  chip.monitor[1].present = false;
  HwMachineConfig machine;
  machine.devices.push_back(chip);
  HwMachineInstall(machine);
  if (VpLoadMiniport(DriverEntry, MP_SERVICE_NAME) != NO_ERROR || !DispStartOnVideoPort()) return false;
  NtTestSetCaller(NtCallerAdministrator, 0);
  return true;
}
}  // namespace

int main(int argc, char** argv) {
  std::string out = argc > 1 ? argv[1] : ".";
  const char* fontPath = argc > 2 ? argv[2] : "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
  Font font;
  if (!font.Load(fontPath, 13.0f)) {
    std::fprintf(stderr, "cannot read the font %s\n", fontPath);
    return 1;
  }
  if (!Boot()) {
    std::fprintf(stderr, "the machine did not start\n");
    return 1;
  }
  bool ok = true;
  ShTestPushSheetScript([&](ShSheetUser& info) {
    HWND page = info.Select(0);
    ok = DrawPage(page, font, out + "/information.png") && ok;
    ShTestPushSheetScript([&](ShSheetUser& u) {
      HWND system = u.Select(0);
      ShUserClick(system, 1017);  // 4-bit overlay on: stencil, gamma and 8-bit overlay greyed
      ok = DrawPage(system, font, out + "/system-settings.png") && ok;
      HWND apps = u.Select(1);  // AutoCAD's profile no longer matches: "User Defined State"
      ok = DrawPage(apps, font, out + "/applications.png") && ok;
      HWND monitor = u.Select(2);
      ok = DrawPage(monitor, font, out + "/monitor-settings.png") && ok;
      ok = CheckMonitorSummary(monitor) && ok;
      u.Cancel();
    });
    ShUserClick(page, 1045);
    info.Cancel();
  });
  ShHostResult r = ShHostAddPages("Q7150Tab", kPanelClass);
  if (r.pages.empty()) {
    std::fprintf(stderr, "the panel added no page\n");
    return 1;
  }
  ShHostShow(r);
  DispStop();
  VpUnloadAll();
  return ok ? 0 : 1;
}
