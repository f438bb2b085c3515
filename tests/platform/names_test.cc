// The names a Windows program takes from its headers and system libraries
// beside the window and GL calls: the C runtime's own, the desktop, display
// settings as a program that asks for full screen uses them, and sounds.
#include <gtest/gtest.h>
#include <vector>
#include <windows.h>
#include <cstdio>
#include <cstring>
#include <string>

namespace {
// _snprintf writes at most count characters and ends the text with a
// terminator only when there is room for it; -1 tells that it was cut.
TEST(RuntimeNames, CountedFormattingCutsAsThePlatformDoes) {
  struct Case {
    size_t count;
    int result;
    const char* written;  // the count characters of the buffer after the call
  } const cases[] = {
      {16, 7, "abc-042\0########"},  // room: ends with a terminator
      {8, 7, "abc-042\0"},           // room for the terminator, just
      {7, 7, "abc-042"},             // exactly the text: no terminator
      {4, -1, "abc-"},               // cut
      {0, -1, ""},                   // nothing written
  };
  for (const Case& c : cases) {
    char buffer[17];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(_snprintf(buffer, c.count, "%s-%03d", "abc", 42), c.result) << c.count;
    EXPECT_EQ(std::memcmp(buffer, c.written, c.count), 0) << c.count;
    EXPECT_EQ(buffer[c.count], '#') << "wrote past count " << c.count;
  }
}

TEST(RuntimeNames, ComparisonsIgnoreCaseAndConversionsTakeTheRadix) {
  EXPECT_EQ(_stricmp("Pelquin", "pELQUIN"), 0);
  EXPECT_LT(_stricmp("abc", "ABD"), 0);
  EXPECT_GT(_stricmp("abcd", "ABC"), 0);
  EXPECT_EQ(_strnicmp("OpenGL32", "opengl64", 6), 0);
  EXPECT_NE(_strnicmp("OpenGL32", "opengl64", 7), 0);
  EXPECT_EQ(_strnicmp("a", "b", 0), 0);
  char* copy = _strdup("Mixed Case");
  ASSERT_NE(copy, nullptr);
  EXPECT_STREQ(_strupr(copy), "MIXED CASE");
  EXPECT_STREQ(_strlwr(copy), "mixed case");
  free(copy);
  EXPECT_EQ(_strdup(nullptr), nullptr);
  struct Case {
    long value;
    int radix;
    const char* text;
  } const cases[] = {{0, 10, "0"}, {-1234, 10, "-1234"}, {255, 16, "ff"}, {5, 2, "101"},
                     {-1, 16, "ffffffff"}, {35, 36, "z"}, {7, 1, ""}};
  for (const Case& c : cases) {
    char buffer[40];
    EXPECT_STREQ(_itoa(static_cast<int>(c.value), buffer, c.radix), c.text) << c.value << " " << c.radix;
    EXPECT_STREQ(_ltoa(c.value, buffer, c.radix), c.text) << c.value << " " << c.radix;
  }
}

// The desktop is a window that covers the screen, with the display's
// device context.
TEST(Desktop, IsAWindowCoveringTheScreen) {
  HWND d = GetDesktopWindow();
  ASSERT_NE(d, nullptr);
  EXPECT_TRUE(IsWindow(d));
  EXPECT_TRUE(IsWindowVisible(d));
  RECT r{}, c{};
  EXPECT_TRUE(GetWindowRect(d, &r));
  EXPECT_TRUE(GetClientRect(d, &c));
  EXPECT_EQ(r.right, GetSystemMetrics(SM_CXSCREEN));
  EXPECT_EQ(r.bottom, GetSystemMetrics(SM_CYSCREEN));
  EXPECT_EQ(std::memcmp(&r, &c, sizeof r), 0);
  HDC dc = GetDC(d);
  ASSERT_NE(dc, nullptr);
  EXPECT_EQ(GetDeviceCaps(dc, HORZRES), r.right);
  EXPECT_EQ(WindowFromDC(dc), nullptr);
  EXPECT_EQ(ReleaseDC(d, dc), 1);
  EXPECT_FALSE(DestroyWindow(d));
  EXPECT_TRUE(IsWindow(d));
}

DEVMODEA current() {
  DEVMODEA dm{};
  dm.dmSize = sizeof dm;
  EXPECT_TRUE(EnumDisplaySettingsA(nullptr, ENUM_CURRENT_SETTINGS, &dm));
  return dm;
}

// A program finds the display's modes as on a booted system, the one in use
// among them. A change to that one succeeds, tested, full screen or with
// fields left 0, which take the values in use; a mode the display has not
// is refused. A program that goes full screen asks for another mode for the
// time it runs and for the registry's back with a null mode as it ends.
TEST(DisplaySettings, TheDisplaysModesAreOfferedAndANullModeGivesTheRegistrysBack) {
  const DEVMODEA before = current();
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);  // nothing to undo
  auto same = [](const DEVMODEA& a, const DEVMODEA& b) {
    return a.dmPelsWidth == b.dmPelsWidth && a.dmPelsHeight == b.dmPelsHeight && a.dmBitsPerPel == b.dmBitsPerPel &&
           a.dmDisplayFrequency == b.dmDisplayFrequency;
  };
  DEVMODEA m{}, other{};
  bool listed = false;
  for (DWORD n = 0; EnumDisplaySettingsA(nullptr, n, &m); ++n) {
    listed |= same(m, before);
    if (m.dmPelsWidth != before.dmPelsWidth && m.dmBitsPerPel == before.dmBitsPerPel &&
        m.dmDisplayFrequency == before.dmDisplayFrequency)
      other = m;
  }
  EXPECT_TRUE(listed) << "the mode in use is one of the display's";
  DEVMODEA now = before, zero{}, bad = before;
  zero.dmSize = sizeof zero;
  bad.dmPelsWidth = 12345;
  for (DWORD flags : {DWORD{CDS_TEST}, DWORD{CDS_FULLSCREEN}, DWORD{0}}) {
    EXPECT_EQ(ChangeDisplaySettingsA(&now, flags), DISP_CHANGE_SUCCESSFUL) << flags;
    EXPECT_EQ(ChangeDisplaySettingsA(&zero, flags), DISP_CHANGE_SUCCESSFUL) << flags;
    EXPECT_EQ(ChangeDisplaySettingsA(&bad, flags), DISP_CHANGE_BADMODE) << flags;
  }
  EXPECT_TRUE(same(current(), before));
  ASSERT_NE(other.dmPelsWidth, 0u) << "the display has one size";
  DEVMODEA want{};
  want.dmSize = sizeof want;
  want.dmPelsWidth = other.dmPelsWidth;
  want.dmPelsHeight = other.dmPelsHeight;
  want.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT;
  EXPECT_EQ(ChangeDisplaySettingsA(&want, CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(same(current(), other));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(other.dmPelsWidth));
  EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  EXPECT_TRUE(same(current(), before));
  EXPECT_EQ(GetSystemMetrics(SM_CXSCREEN), static_cast<int>(before.dmPelsWidth));
}

// A full-screen request names its fields in dmFields and leaves the refresh
// to the mode: a size the display offers only at other refreshes than the
// one in use is set at its first, whether the refresh is left out, given as
// 0, or left over (not named) from the settings in use; a refresh named
// that the size lacks is refused.
TEST(DisplaySettings, ARequestTakesTheFieldsItNamesAndTheModesOwnRefresh) {
  const DEVMODEA before = current();
  DEVMODEA m{}, target{};
  std::vector<DEVMODEA> modes;
  for (DWORD n = 0; EnumDisplaySettingsA(nullptr, n, &m); ++n) modes.push_back(m);
  for (const DEVMODEA& a : modes) {
    bool atCurrentRefresh = false;
    for (const DEVMODEA& b : modes)
      atCurrentRefresh |= b.dmPelsWidth == a.dmPelsWidth && b.dmPelsHeight == a.dmPelsHeight &&
                          b.dmBitsPerPel == a.dmBitsPerPel && b.dmDisplayFrequency == before.dmDisplayFrequency;
    if (!atCurrentRefresh) {
      target = a;  // the first of its size and depth
      break;
    }
  }
  ASSERT_NE(target.dmPelsWidth, 0u) << "every size is offered at the refresh in use";
  DEVMODEA sized{};
  sized.dmSize = sizeof sized;
  sized.dmPelsWidth = target.dmPelsWidth, sized.dmPelsHeight = target.dmPelsHeight;
  sized.dmBitsPerPel = target.dmBitsPerPel;
  sized.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  DEVMODEA zero = sized, leftOver = before;
  zero.dmFields |= DM_DISPLAYFREQUENCY;
  leftOver.dmPelsWidth = target.dmPelsWidth, leftOver.dmPelsHeight = target.dmPelsHeight;
  leftOver.dmBitsPerPel = target.dmBitsPerPel;
  leftOver.dmFields = DM_PELSWIDTH | DM_PELSHEIGHT | DM_BITSPERPEL;
  const struct {
    const char* name;
    const DEVMODEA& mode;
  } cases[] = {{"no refresh named", sized}, {"a refresh of 0", zero}, {"the refresh in use, not named", leftOver}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(ChangeDisplaySettingsA(const_cast<DEVMODEA*>(&c.mode), CDS_FULLSCREEN), DISP_CHANGE_SUCCESSFUL);
    const DEVMODEA now = current();
    EXPECT_EQ(now.dmPelsWidth, target.dmPelsWidth);
    EXPECT_EQ(now.dmBitsPerPel, target.dmBitsPerPel);
    EXPECT_EQ(now.dmDisplayFrequency, target.dmDisplayFrequency);
    EXPECT_EQ(ChangeDisplaySettingsA(nullptr, 0), DISP_CHANGE_SUCCESSFUL);
  }
  DEVMODEA named = leftOver;
  named.dmFields |= DM_DISPLAYFREQUENCY;  // the refresh in use, which the size lacks
  EXPECT_EQ(ChangeDisplaySettingsA(&named, CDS_TEST), DISP_CHANGE_BADMODE);
  EXPECT_EQ(current().dmDisplayFrequency, before.dmDisplayFrequency);
  EXPECT_EQ(current().dmPelsWidth, before.dmPelsWidth);
}

// No sound device: what can be found plays silently and succeeds, what
// cannot plays the default sound, unless the program said not to.
TEST(Sounds, WhatCanBeFoundSucceedsTheRestPlaysTheDefault) {
  const std::string wave = ::testing::TempDir() + "names_test_" + std::to_string(GetCurrentProcessId()) + ".wav";
  const std::string text = wave + ".txt";
  static const char riff[] = "RIFF\x24\0\0\0WAVEfmt ";
  for (const std::string* f : {&wave, &text}) {
    FILE* out = std::fopen(f->c_str(), "wb");
    ASSERT_NE(out, nullptr);
    if (f == &wave) std::fwrite(riff, 1, sizeof riff - 1, out);
    else std::fputs("not a sound", out);
    std::fclose(out);
  }
  struct Case {
    const char* sound;
    DWORD flags;
    BOOL result;
  } const cases[] = {
      {wave.c_str(), SND_FILENAME | SND_SYNC, TRUE},
      {wave.c_str(), SND_FILENAME | SND_ASYNC | SND_LOOP, TRUE},
      {wave.c_str(), SND_FILENAME | SND_LOOP, FALSE},  // a loop must be asynchronous
      {wave.c_str(), SND_ASYNC, TRUE},                 // a file found without the flag
      {text.c_str(), SND_FILENAME | SND_NODEFAULT, FALSE},
      {text.c_str(), SND_FILENAME, TRUE},  // the default sound instead
      {"no/such.wav", SND_FILENAME | SND_NODEFAULT, FALSE},
      {"SystemExclamation", SND_ALIAS | SND_NODEFAULT, TRUE},
      {"NoSuchAlias", SND_ALIAS | SND_NODEFAULT, FALSE},
      {riff, SND_MEMORY | SND_NODEFAULT, TRUE},
      {"not RIFF data", SND_MEMORY | SND_NODEFAULT, FALSE},
      {"SOUND_1", SND_RESOURCE | SND_NODEFAULT, FALSE},  // the program has no resources here
      {nullptr, 0, TRUE},                                // stops what plays
      {wave.c_str(), SND_PURGE, TRUE},
  };
  for (const Case& c : cases)
    EXPECT_EQ(PlaySoundA(c.sound, nullptr, c.flags), c.result) << (c.flags & SND_MEMORY ? "memory" : c.sound ? c.sound : "null") << " " << std::hex << c.flags;
  EXPECT_TRUE(sndPlaySoundA(wave.c_str(), SND_ASYNC));
  EXPECT_FALSE(sndPlaySoundA(text.c_str(), SND_NODEFAULT));
  std::remove(wave.c_str());
  std::remove(text.c_str());
}
}  // namespace
