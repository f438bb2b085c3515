// The user's programs run whole: each must end by itself with 0 once the
// user has closed its window, and leave its picture in the frame.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>
#include <string>
#include "png_read.h"

namespace {
// The screen as the program left it.
struct Frame {
  int width = 0, height = 0;
  unsigned char* rgb = nullptr;
  ~Frame() { stbi_image_free(rgb); }
  uint32_t at(int x, int y) const {
    const unsigned char* p = rgb + 3 * (static_cast<size_t>(y) * width + x);
    return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
  }
  // The colours inside a window's rectangle.
  std::set<uint32_t> colours(int x0, int y0, int x1, int y1) const {
    std::set<uint32_t> c;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) c.insert(at(x, y));
    return c;
  }
};

// Whether a pixel is the colour (0 to 1 a channel) within a few steps.
bool near(uint32_t pixel, const double colour[3], int steps = 3) {
  for (int i = 0; i < 3; ++i) {
    const int want = static_cast<int>(std::lround(std::min(1.0, colour[i]) * 255));
    const int got = static_cast<int>(pixel >> (16 - 8 * i) & 0xFF);
    if (std::abs(got - want) > steps) return false;
  }
  return true;
}

struct Outcome {
  int code;  // -1 when it did not exit
  std::string output;
};

// Runs a program with the frame file set, unless the environment given sets
// it (empty: no frame), and its arguments after its name.
Outcome run(const std::string& program, Frame& frame, const std::string& env = "", const std::string& args = "") {
  // Tests run side by side, of this tree and of others: each process has
  // files of its own.
  const std::string base = ::testing::TempDir() + "program_" + program + "_" + std::to_string(getpid());
  const std::string png = base + ".png", log = base + ".log";
  std::remove(png.c_str());
  const std::string frameFile = env.find("Q7150_FRAME=") == std::string::npos ? " Q7150_FRAME=" + png : "";
  const std::string command =
      env + frameFile + " " + PROGRAM_DIR + "/program_" + program + " " + args + " >" + log + " 2>&1";
  const int status = std::system(command.c_str());
  int channels = 0;
  frame.rgb = stbi_load(png.c_str(), &frame.width, &frame.height, &channels, 3);
  std::remove(png.c_str());
  Outcome r{WIFEXITED(status) ? WEXITSTATUS(status) : -1, ""};
  if (FILE* f = std::fopen(log.c_str(), "r")) {
    char line[256];
    while (std::fgets(line, sizeof line, f)) r.output += line;
    std::fclose(f);
  }
  std::remove(log.c_str());
  std::printf("%s", r.output.c_str());
  return r;
}
}  // namespace

// GetMessage loop, single-buffered, drawn in WM_PAINT; its window at (40, 30),
// 320 by 240.
TEST(Programs, APaintingProgramShowsItsPictureAndEnds) {
  Frame f;
  ASSERT_EQ(run("paint", f).code, 0);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.at(40 + 300, 30 + 10), 0x000040u);  // the background, 0.25 blue
  EXPECT_EQ(f.at(40 + 10, 30 + 230), 0xFFFFFFu);  // the white square, lower left
  EXPECT_EQ(f.at(40 + 160, 30 + 150), 0x60603Fu);  // inside the triangle: 0.3748, 0.3782, 0.2470
  EXPECT_GT(f.colours(40, 30, 360, 270).size(), 100u);  // smooth shading
}

// PeekMessage loop, double-buffered, lit, textured, a display list; its window
// at the default place (0, 0), 256 by 256.
TEST(Programs, AnAnimationRunsItsFramesAndEnds) {
  Frame f;
  const Outcome r = run("spin", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("\n3 frames in "), std::string::npos);  // closed after the default number
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.at(2, 2), 0x1A1A1Au);  // the background
  EXPECT_NE(f.at(128, 128), 0x1A1A1Au);  // the cube
  // Three faces lit each their own way, each with both colours of the
  // checker, and the background.
  EXPECT_GE(f.colours(0, 0, 256, 256).size(), 7u);
}

// A viewer with a font overlay over a lit, mipmapped quadric sphere, its
// window at (0, 0), 320 by 240: the user closes it after the default 3
// frames; the checker's two colours on the sphere, the yellow text above it.
TEST(Programs, AViewerWithAFontOverlayDrawsItsSphereAndText) {
  Frame f;
  const Outcome r = run("viewer", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("viewer: 3 frames"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.at(2, 230), 0u);
  bool orange = false, blue = false;
  for (uint32_t c : f.colours(130, 90, 190, 150)) {
    const int red = c >> 16, green = c >> 8 & 0xFF, b = c & 0xFF;
    orange |= red > 150 && green > 50 && b < 40;
    blue |= b > 150 && red < 40;
  }
  EXPECT_TRUE(orange);
  EXPECT_TRUE(blue);
  EXPECT_TRUE(f.colours(0, 0, 160, 30).count(0xFFFF00));
}

// The number of frames after which the user closes the window is the
// variable's.
TEST(Programs, TheUserClosesAnAnimationAfterTheFramesItIsGiven) {
  Frame f;
  const Outcome r = run("spin", f, "Q7150_CLOSE_AFTER=7");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("\n7 frames in "), std::string::npos);
}

// The window grows after its first picture; the second fills the new size.
TEST(Programs, AProgramFollowsItsWindowsNewSize) {
  Frame f;
  ASSERT_EQ(run("resize", f).code, 0);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.at(100 + 160, 60 + 120), 0xFFFF00u);  // the square at the new centre
  EXPECT_EQ(f.at(100 + 80, 60 + 60), 0x000000u);  // none at the old one
  EXPECT_EQ(f.at(100 + 310, 60 + 120), 0xFFFF00u);  // the right side of the frame
}

// Three gears seen straight down the z axis from 20 away through
// glFrustum(-1, 1, -1, 1, 5, 60) in a 300 by 300 window at (0, 0). Each front
// face, whatever the gear's turn, is lit as OpenGL lights it: the scene's
// ambient 0.2 plus the diffuse N.L = 10 / sqrt(150) of the directional light
// (5, 5, 10), times the gear's colour. The holes show the black background.
TEST(Programs, GearsTurnLitAndTimedByTheMultimediaClock) {
  Frame f;
  const Outcome r = run("gears", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("3 frames in "), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  auto pixel = [&](double x, double y, double z) {
    const double scale = 150.0 * 5.0 / (20.0 - z);
    return f.at(static_cast<int>(150 + x * scale), 299 - static_cast<int>(150 + y * scale));
  };
  const double nDotL = 10.0 / std::sqrt(150.0);
  struct Face {
    double x, y, z;  // a point of the face between the hole and the teeth
    double colour[3];
  } faces[] = {
      {-3 + 2.3, -2, 0.5, {0.8, 0.1, 0}},   // red, hole 1, teeth from 3.65
      {3.1 - 1.1, -2, 1.0, {0, 0.8, 0.2}},  // green, hole 0.5, teeth from 1.65
      {-1.6 + 1.5, 3, 0.25, {0.2, 0.2, 1}}, // blue, hole 1.3, teeth from 1.65
  };
  for (const Face& face : faces) {
    double lit[3];
    for (int i = 0; i < 3; ++i) lit[i] = 0.2 * face.colour[i] + nDotL * face.colour[i];
    EXPECT_TRUE(near(pixel(face.x, face.y, face.z), lit)) << std::hex << pixel(face.x, face.y, face.z);
  }
  EXPECT_EQ(pixel(-3, -2, 0.5), 0u);   // the red gear's hole
  EXPECT_EQ(pixel(3.1, -2, 1.0), 0u);  // the green one's
  EXPECT_EQ(f.at(299, 0), 0u);  // a corner no tooth reaches
}

// Four threads draw at once, each into its own 128 by 128 window; the main
// thread pumps the messages and sees each thread end. Each window's last
// frame is the still square [-0.5, 0.5] in the thread's colour on grey: the
// pixels whose centres are inside, columns and rows 32 to 95.
TEST(Programs, FourThreadsDrawAtOnceAndEndCleanly) {
  Frame f;
  const Outcome r = run("threads", f, "Q7150_CLOSE_AFTER=4");
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find(" from 4 threads, 0 failed"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  const uint32_t colours[4] = {0xFF0000, 0x00FF00, 0x0000FF, 0xFFFF00};
  for (int i = 0; i < 4; ++i) {
    const int x0 = 10 + (i % 2) * 140, y0 = 10 + (i / 2) * 140;
    EXPECT_EQ(f.at(x0 + 64, y0 + 64), colours[i]) << i;
    EXPECT_EQ(f.at(x0 + 32, y0 + 32), colours[i]) << i;
    EXPECT_EQ(f.at(x0 + 95, y0 + 95), colours[i]) << i;
    EXPECT_EQ(f.at(x0 + 31, y0 + 64), 0x333333u) << i;
    EXPECT_EQ(f.at(x0 + 96, y0 + 64), 0x333333u) << i;
    EXPECT_EQ(f.at(x0 + 2, y0 + 125), 0x333333u) << i;
  }
}

// The font program checks its three renderings of one word against each
// other by OpenGL's rules (see font.c); here, that the word reached the
// screen: white on black in its 320 by 200 window at (0, 0), the bitmap text
// in rows 34 to 53 (window rows 146 to 165), the scaled glyphs below it, the
// extruded one seen from its side at the right.
TEST(Programs, TextFromTheSystemFontAsBitmapsAndOutlines) {
  Frame f;
  const Outcome r = run("font", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("font: all checks passed"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.colours(0, 0, 320, 200), (std::set<uint32_t>{0x000000, 0xFFFFFF}));
  EXPECT_GT(f.colours(10, 34, 40, 54).count(0xFFFFFF), 0u);   // bitmaps
  EXPECT_GT(f.colours(10, 100, 100, 140).count(0xFFFFFF), 0u);  // filled
  EXPECT_GT(f.colours(170, 100, 260, 140).count(0xFFFFFF), 0u); // outlined
  EXPECT_EQ(f.colours(10, 0, 320, 25), (std::set<uint32_t>{0x000000}));
  EXPECT_EQ(f.colours(256, 29, 280, 50), (std::set<uint32_t>{0xFFFFFF}));  // the extruded glyph from its side
}

// The lister describes every format the display has, however many, and a
// context on each agrees with its description; the driver's strings are the
// board's.
TEST(Programs, EveryPixelFormatIsListedAndAContextOnItAgrees) {
  Frame f;
  const Outcome r = run("formats", f);
  ASSERT_EQ(r.code, 0) << r.output;
  int count = 0, listed = 0, tried = -1, mismatches = -1;
  ASSERT_EQ(std::sscanf(r.output.c_str(), "pixel formats: %d", &count), 1);
  EXPECT_GT(count, 0);
  size_t at = 0;
  while ((at = r.output.find("\nformat ", at)) != std::string::npos) {
    int n = 0;
    std::sscanf(r.output.c_str() + at, "\nformat %d:", &n);
    EXPECT_EQ(n, ++listed);
    ++at;
  }
  EXPECT_EQ(listed, count);
  EXPECT_NE(r.output.find("\nvendor: Quenlor\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nrenderer: Pelquin/ZEZIdazer Technology\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nversion: 1.1 Kestrin Release 3.1\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nextensions: GL_EXT_bgra\n"), std::string::npos);
  const size_t summary = r.output.rfind(" formats tried, ");
  ASSERT_NE(summary, std::string::npos);
  std::sscanf(r.output.c_str() + r.output.rfind('\n', summary) + 1, "%d formats tried, %d mismatches", &tried,
              &mismatches);
  EXPECT_GT(tried, 0);
  EXPECT_EQ(mismatches, 0);
}

// The source window, moved and sized to (40, 200) 200 by 100 after its first
// picture, shows its triangle on its new clear colour; the copy beside it at
// (260, 200) shows the source's picture drawn from (0.25, 0.25) at a zoom of
// 0.5: by OpenGL's zoom rule its pixel (c, r), whose centre is inside the
// rectangle [0.25 + 0.5n, 0.75 + 0.5n) for n = 2c only, is the source's
// (2c, 2r). And the square at its upper right in the current colour, and the
// background beside the picture in the clear colour, both copied from the
// source's context.
TEST(Programs, APictureAndColourStateCopiedBetweenTwoWindowsContexts) {
  Frame f;
  const Outcome r = run("copy", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("copy: all checks passed"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  auto source = [&](int x, int y) { return f.at(40 + x, 200 + 99 - y); };
  auto copy = [&](int x, int y) { return f.at(260 + x, 200 + 99 - y); };
  EXPECT_EQ(source(3, 3), 0x993333u);
  const double yellow[3] = {1, 0.8, 0};
  EXPECT_TRUE(near(source(100, 50), yellow, 1));
  int differing = 0;
  for (int y = 0; y < 50; ++y)
    for (int x = 0; x < 100; ++x) differing += copy(x, y) != source(2 * x, 2 * y);
  EXPECT_EQ(differing, 0);
  EXPECT_TRUE(near(copy(188, 88), yellow, 1));
  EXPECT_EQ(copy(150, 10), 0x993333u);
}

// Two threads share a texture and lists; the second deletes lists the first
// is calling and makes one for it. Every frame either drew was right, and the
// first window's last one (128 by 128 at (0, 0)) shows the shared 2 by 2
// texture on its square (8, 8)-(56, 56), the kept lists' squares, no deleted
// list's square, and the list the other thread made at (96, 100).
TEST(Programs, TwoThreadsShareATextureAndListsWhileOneDeletes) {
  Frame f;
  const Outcome r = run("share", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find(" 0 bad; deleted lists gone; the second thread's list shared; final frame right"),
            std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  auto at = [&](int x, int y) { return f.at(x, 127 - y); };
  EXPECT_EQ(at(20, 20), 0xFF0000u);
  EXPECT_EQ(at(44, 20), 0x00FF00u);
  EXPECT_EQ(at(20, 44), 0x0000FFu);
  EXPECT_EQ(at(44, 44), 0xFFFFFFu);
  const uint32_t kept[4] = {0xFFFF00, 0x00FFFF, 0xFF00FF, 0x00FF00};
  for (int i = 0; i < 4; ++i) EXPECT_EQ(at(18 + i * 28, 82), kept[i]) << i;
  for (int i = 0; i < 3; ++i) EXPECT_EQ(at(18 + i * 28, 110), 0u) << i;
  EXPECT_EQ(at(106, 110), 0xFFFF00u);
}

// Worker threads still drawing when main returns end with the process, as
// the platform ends them, before the runtime and the driver are told: the
// process ends with main's code, and each window shows its last picture,
// its square (the pixels whose centres are inside, 24 to 71) on grey. So
// for threads that reach a call of the system's in every frame, and with a
// thread that never calls one and one waiting for ever. Each way a few
// times, the frame looked at once, and ended by ExitProcess in the last run:
// a fault here shows in some runs only. The workers leave their contexts to
// the end of the process on purpose.
void workersEnd(const std::string& args) {
  for (int n = 0; n < 3; ++n) {
    Frame f;
    const std::string env = std::string("ASAN_OPTIONS=detect_leaks=0") + (n ? " Q7150_FRAME=" : "");
    const Outcome r = run("workers", f, env, args + (n == 2 ? " exit" : ""));
    ASSERT_EQ(r.code, 7) << args << " run " << n << " (-1: killed by a signal)";
    EXPECT_NE(r.output.find("workers: 3 threads drawing"), std::string::npos);
    if (n) continue;
    ASSERT_NE(f.rgb, nullptr);
    const uint32_t colours[3] = {0xFF0000, 0x00FF00, 0x0000FF};
    for (int i = 0; i < 3; ++i) {
      const int x0 = 10 + i * 110, y0 = 10;
      EXPECT_EQ(f.at(x0 + 48, y0 + 48), colours[i]) << i;
      EXPECT_EQ(f.at(x0 + 24, y0 + 71), colours[i]) << i;
      EXPECT_EQ(f.at(x0 + 23, y0 + 48), 0x333333u) << i;
      EXPECT_EQ(f.at(x0 + 72, y0 + 48), 0x333333u) << i;
    }
  }
}

TEST(Programs, WorkersDrawingWhenMainReturnsEndWithTheProcess) { workersEnd(""); }
TEST(Programs, WorkersDrawingCountingAndWaitingWhenMainReturnsEndWithTheProcess) { workersEnd("busy"); }

// A texture loaded from a .bmp file with LoadImage and handed to
// glTexImage2D as the DIB section's bits: each of the 4 x 4 texels fills its
// 32 x 32 square of the 128 x 128 window at (0, 0), bottom row first (the
// program checks every one too, within the texture's precision).
TEST(Programs, ATextureFromABitmapFileLoadedWithLoadImage) {
  Frame f;
  const Outcome r = run("bmptex", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("bmptex: every texel right"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  const double red[3] = {1, 0, 0}, cyan[3] = {0, 1, 1}, grey[3] = {0x80 / 255.0, 0x80 / 255.0, 0x80 / 255.0};
  EXPECT_TRUE(near(f.at(16, 127 - 16), red, 4)) << std::hex << f.at(16, 111);      // texel (0, 0)
  EXPECT_TRUE(near(f.at(80, 127 - 48), cyan, 4)) << std::hex << f.at(80, 79);      // texel (2, 1)
  EXPECT_TRUE(near(f.at(16, 127 - 80), grey, 4)) << std::hex << f.at(16, 47);      // texel (0, 2)
  EXPECT_EQ(f.colours(0, 0, 128, 128).size(), 16u);
}

// A screenshot saver: the program checks its screenshot, the file it saves
// and loads back, and the picture it shows (see snapshot.c). The frame
// shows that picture, drawn after the last swap: the blue-cleared frame
// with its red triangle at half size in the upper left quarter of the 128 by
// 96 window at (0, 0), the green one around it.
TEST(Programs, AScreenshotSavedAndShownAtHalfSize) {
  Frame f;
  const Outcome r = run("snapshot", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("snapshot: all checks passed"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.colours(0, 0, 64, 48), (std::set<uint32_t>{0x0000FF, 0xFF0000}));
  EXPECT_EQ(f.colours(64, 0, 128, 96), (std::set<uint32_t>{0x00FF00, 0xFF0000}));
  EXPECT_EQ(f.at(1, 1), 0x0000FFu);
  EXPECT_EQ(f.at(32, 24), 0xFF0000u);  // the triangle's middle, at half size
}

// The tutorials' loop: paused, it waits with WaitMessage (at least once,
// for its timer), then draws a frame a turn until the user closes the window
// after the default three.
TEST(Programs, ALoopThatWaitsWithWaitMessageWhilePaused) {
  Frame f;
  const Outcome r = run("waitmsg", f);
  ASSERT_EQ(r.code, 0);
  int waits = 0, paints = 0, frames = 0;
  ASSERT_EQ(std::sscanf(r.output.c_str(), "waitmsg: %d waits, %d paints, %d frames", &waits, &paints, &frames), 3)
      << r.output;
  EXPECT_GE(waits, 1);
  EXPECT_EQ(paints, 1);
  EXPECT_EQ(frames, 3);
  ASSERT_NE(f.rgb, nullptr);
  const double last[3] = {0, 0.5, 0};  // the third frame's clear colour
  EXPECT_TRUE(near(f.at(32, 32), last, 1)) << std::hex << f.at(32, 32);
}

// The lister, on the C runtime's names that <windows.h> brings: a line for
// each format, as many as it counted, then the driver's strings and its
// extensions sorted.
TEST(Programs, AListerOfFormatsAndStringsOnTheRuntimesNames) {
  Frame f;
  const Outcome r = run("wglinfo", f, "Q7150_FRAME=");
  ASSERT_EQ(r.code, 0) << r.output;
  int count = 0;
  ASSERT_EQ(std::sscanf(r.output.c_str(), "pixel formats: %d", &count), 1);
  EXPECT_GT(count, 0);
  for (int i = 1; i <= count; ++i)
    EXPECT_NE(r.output.find("\nformat " + std::to_string(i) + ": "), std::string::npos) << i;
  EXPECT_EQ(r.output.find("\nformat " + std::to_string(count + 1) + ": "), std::string::npos);
  EXPECT_NE(r.output.find("\nformat 1: rgba double colour 32 depth 24 stencil 4 accum 64\n"), std::string::npos);
  EXPECT_NE(r.output.find("\nvendor: Quenlor\nrenderer: Pelquin/ZEZIdazer Technology\n"
                          "version: 1.1 Kestrin Release 3.1\nextensions: 1\n  GL_EXT_bgra\n"),
            std::string::npos);
}

// The messages a window procedure gets, in the platform's order and on the
// thread the platform runs them on: creation asks the limits and the client
// area, and tells nothing of size or place; the first show tells its
// showing, its place changing, the activation (the window that was active
// first), its place changed, then its size (client area) and place (client
// origin); a message sent from another thread runs on the window's own.
TEST(Programs, MessagesOfCreationShowingAndSendingInThePlatformsOrder) {
  Frame f;
  const Outcome r = run("messages", f, "Q7150_FRAME=");
  ASSERT_EQ(r.code, 0) << r.output;
  const char* const lines[] = {
      "CreateWindowEx hidden: first WM_GETMINMAXINFO on main, first WM_NCCREATE on main, first WM_NCCALCSIZE on "
      "main, first WM_CREATE on main\n",
      "  size 100 x 80\n  at 10, 20\n"
      "ShowWindow: first WM_SHOWWINDOW on main, first WM_WINDOWPOSCHANGING on main, first WM_ACTIVATE on main, "
      "first WM_SETFOCUS on main, first WM_WINDOWPOSCHANGED on main, first WM_SIZE on main, first WM_MOVE on main\n",
      "  size 60 x 40\n  at 200, 20\n"
      "CreateWindowEx visible: second WM_GETMINMAXINFO on main, second WM_NCCREATE on main, second WM_NCCALCSIZE "
      "on main, second WM_CREATE on main, second WM_SHOWWINDOW on main, second WM_WINDOWPOSCHANGING on main, first "
      "WM_ACTIVATE inactive on main, second WM_ACTIVATE on main, first WM_KILLFOCUS on main, second WM_SETFOCUS on "
      "main, second WM_WINDOWPOSCHANGED on main, second WM_SIZE on main, second WM_MOVE on main\n",
      "SendMessage from another thread: answered 42\nSendMessage from another thread: first WM_USER on main\n",
      "SendMessage from its own thread: first WM_USER on main\n",
  };
  size_t at = 0;
  for (const char* line : lines) {
    const size_t found = r.output.find(line, at);
    EXPECT_EQ(found, at) << line;
    if (found != std::string::npos) at = found + std::strlen(line);
  }
  EXPECT_EQ(at, r.output.size());
}

// A toolkit sample: nine solid shapes lit along the line of sight, back
// faces culled, no ambient light, turning about that line in a 288 by 288
// window at (0, 0) (asked for from its first display, after a reshape to the
// first size): the brightest pixel of each shape's cell is the cosine of the
// angle to the line of sight of its face or vertex normal that turns most to
// the viewer, which a shape whose faces or normals point in would not show.
// The wire shapes beside it, at (300, 0), show white lines. The user closes
// the first window after its 3 frames.
TEST(Programs, AToolkitSampleShowsItsShapesLitAndEnds) {
  Frame f;
  const Outcome r = run("glutspin", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("reshape 1: 150 150\n"), std::string::npos);
  EXPECT_NE(r.output.find("reshape 1: 288 288\n"), std::string::npos);
  EXPECT_LT(r.output.find("reshape 1: 150 150\n"), r.output.find("reshape 1: 288 288\n"));
  EXPECT_NE(r.output.find("\n3 frames, reshaped first\n"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  const double third = 1 / std::sqrt(3.0), phi = (1 + std::sqrt(5.0)) / 2;
  const double brightest[9] = {
      1, 1, 1 / std::sqrt(2.0),  // sphere, cube, cone (its apex to the viewer)
      1, third, third,           // torus, tetrahedron, octahedron
      phi / std::sqrt(1 + phi * phi), phi / std::sqrt(3.0), 1,  // dodecahedron, icosahedron, teapot
  };
  for (int i = 0; i < 9; ++i) {
    const int x0 = (i % 3) * 96, y0 = (i / 3) * 96;
    int most = 0;
    for (uint32_t c : f.colours(x0, y0, x0 + 96, y0 + 96)) most = std::max(most, static_cast<int>(c & 0xFF));
    EXPECT_NEAR(most, brightest[i] * 255, i == 8 ? 12 : 5) << "shape " << i;
    EXPECT_EQ(f.at(x0 + 1, y0 + 1), 0u) << "shape " << i;
    EXPECT_TRUE(f.colours(300 + x0, y0, 300 + x0 + 96, y0 + 96).count(0xFFFFFF)) << "wire shape " << i;
  }
}

// Three timers set at once fire in the order of their delays; the program's
// own checks of its window, menus and fonts pass; the bitmap lines (yellow)
// are at the top of its 320 by 240 window at (0, 0), the stroke lines
// (green) at the bottom, the lit sphere at the right.
TEST(Programs, AToolkitSampleWithTimersMenusAndText) {
  Frame f;
  const Outcome r = run("glutclock", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("timers: 2 3 1\nall checks passed\n"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_TRUE(f.colours(0, 0, 100, 30).count(0xFFFF00));
  EXPECT_TRUE(f.colours(0, 170, 100, 225).count(0x00FF00));
  EXPECT_FALSE(f.colours(0, 0, 100, 160).count(0x00FF00));
  EXPECT_GT(f.at(256, 120) & 0xFF, 0x80u);
}

// Several toolkit windows, single-buffered, with no idle callback: each is
// shown once and the program waits until the user closes them. The parent
// (blue) at (20, 10), 200 by 150, with its sub-window (red) at (120, 90) in
// it; the second window (green) moved to (250, 10); the hidden window, at
// (400, 10), leaves the desktop's colour, the destroyed one, at (400, 100),
// the screen as it was.
TEST(Programs, SeveralToolkitWindowsShowOnceAndEnd) {
  Frame f;
  const Outcome r = run("glutwin", f);
  ASSERT_EQ(r.code, 0);
  EXPECT_NE(r.output.find("child at 120 90 of 1, size 60 40, double 0\nparent at 20 10, 1 children\n"
                          "second at 250 10\n"),
            std::string::npos);
  EXPECT_NE(r.output.find("reshape 1: 200 150\n"), std::string::npos);
  EXPECT_NE(r.output.find("reshape 2: 60 40\n"), std::string::npos);
  EXPECT_NE(r.output.find("visibility 3: visible\n"), std::string::npos);
  ASSERT_NE(f.rgb, nullptr);
  EXPECT_EQ(f.colours(20, 10, 220, 100), (std::set<uint32_t>{0x0000FF}));
  EXPECT_EQ(f.colours(120 + 20, 90 + 10, 180 + 20, 130 + 10), (std::set<uint32_t>{0xFF0000}));
  EXPECT_EQ(f.colours(250, 10, 350, 90), (std::set<uint32_t>{0x00FF00}));
  EXPECT_EQ(f.colours(400, 10, 500, 90), (std::set<uint32_t>{0x008080}));
  EXPECT_EQ(f.colours(400, 100, 500, 180), (std::set<uint32_t>{0x000000}));
}

// The toolkit's calls, a case a run of one program: what it prints (a block
// of whole lines) and how it ends. The teapot's vertices carry texture
// coordinates over each part and leave the program's own; an iconified
// window is not visible, not reshaped and not drawn until it is shown
// again; the display strings' words give their buffers; glutInit's options
// act; the calls the toolkit does not allow end the program. A button with a
// menu attached holds the menu up from its press to its release, the menu
// and its window current in the status callback, and the window's mouse and
// motion callbacks get none of it; the pointer entering and leaving a
// window's client area, by moving to its sub-window or by a drag out of it,
// is told to each window's entry callback. A key press reaches the keyboard
// callback as its character, its release the key-up one; keys and buttons
// find the Shift, Ctrl and Alt held with them. A redisplay posted for a
// sub-window, or its damage, runs its display alone; the parent's runs the
// sub-window's after it, since the parent's picture covers the sub-window's.
// A sub-window shrunk uncovers part of its parent, which is drawn again.
// The user closes a window after 20 frames, past the longest case.
TEST(Programs, TheToolkitsCallsDoWhatTheySay) {
  const struct {
    const char* args;
    int code;
    const char* output;
  } cases[] = {
      {"teapot", 0,
       "solid teapot: s 0 to 1, t 0 to 1\nwire teapot: s 0 to 1, t 0 to 1\ncurrent texture coordinate 0.25 0.5\n"
       "textured teapot: red 1, white 1\n"},
      {"iconify", 0,
       "visibility visible\nreshape 200 100\ndisplay 200 100\nvisibility not visible\nvisibility visible\n"
       "display 200 100\n"},
      {"iconify -iconic", 0, "visibility not visible\nvisibility visible\nreshape 200 100\ndisplay 200 100\n"},
      {"modes", 0,
       "rgb double depth acc: mode 0x16, accum 16 16, alpha 8, depth 1, stencil 1, double 1, stereo 0, samples 0, "
       "glAccum error 0x0\n"
       "rgba single acca: mode 0x4, accum 16 16, alpha 0, depth 0, stencil 0, double 0, stereo 0, samples 0, "
       "glAccum error 0x0\n"
       "rgb alpha stencil>=1 depth=16: mode 0x38, accum 0 0, alpha 8, depth 1, stencil 1, double 0, stereo 0, "
       "samples 0, glAccum error 0x502\n"
       "rgba double stereo num=1 conformant: mode 0x102, accum 0 0, alpha 8, depth 1, stencil 1, double 1, "
       "stereo 1, samples 0, glAccum error 0x502\n"
       "rgb double samples=4: mode 0x82, accum 0 0, alpha 0, depth 0, stencil 0, double 1, stereo 0, samples 0, "
       "glAccum error 0x502\n"},
      {"init -geometry 100x100-10-20", 0, "init at 1170 904, size 100 100\n"},  // from the 1280 by 1024 screen's edges
      {"init -geometry 60x40+5-6", 0, "init at 5 978, size 60 40\n"},
      {"init -geometry", 1, "fatal error: -geometry"},
      {"init -display", 1, "fatal error: -display"},
      {"menu", 0,
       "entry 1: entered\nmenu 1 in use in 1 at 10 10\nmenu 1 not in use in 1 at 20 10\nmouse 1: 2 down at 30 10\n"
       "mouse 1: 2 up at 30 10\nmouse 1: 0 down at 5 5\nmouse 1: 0 up at 5 5\n"},
      {"entry", 0,
       "entry 1: entered\npassive 1: 10 10\npassive 1: 12 10\nentry 1: left\nentry 2: entered\npassive 2: 2 2\n"
       "entry 2: left\nentry 1: entered\npassive 1: 10 20\nmouse 1: 0 down at 10 20\nentry 1: left\n"
       "motion 1: -5 20\nmouse 1: 0 up at -5 20\nentry 1: entered\npassive 1: 10 20\n"},
      {"keys", 0,
       "keyboard 102 down\nkeyboard 102 up\nkeyboard 27 down\nkeyboard 27 up\nspecial 1 down\nspecial 1 up\n"
       "keyboard 127 down\n"},
      {"modifiers", 0,
       "keyboard 70 down, modifiers 1\nmouse 0 down, modifiers 1\nmouse 0 up, modifiers 1\n"
       "keyboard 70 up, modifiers 1\nkeyboard 1 down, modifiers 2\nmouse 2 down, modifiers 6\n"
       "mouse 2 up, modifiers 6\nkeyboard 1 up, modifiers 2\nkeyboard 120 down, modifiers 4\n"
       "keyboard 120 up, modifiers 4\nspecial 1 down, modifiers 0\n"},
      {"redisplay", 0,
       "display 1, damaged 1\ndisplay 2, damaged 1\npost 1\ndisplay 1, damaged 0\ndisplay 2, damaged 0\npost 2\n"
       "display 2, damaged 0\nresize 2\ndisplay 1, damaged 1\ndisplay 2, damaged 1\nresize 1\ndisplay 1, damaged 1\ndisplay 2, damaged 0\n"
       "minimize 1\nshow 1\ndisplay 1, damaged 1\ndisplay 2, damaged 0\n"},
      {"gldebug -gldebug", 0, "glut: GL error after the display callback: invalid enumerant\n"},
      {"nulldisplay", 1, "fatal error: glutDisplayFunc"},
      {"nodisplay", 1, "fatal error: a window is shown that has no display callback"},
      {"overlay", 1, "fatal error: glutEstablishOverlay"},
  };
  for (const auto& c : cases) {
    Frame f;
    const Outcome r = run("glutcalls", f, "Q7150_FRAME= Q7150_CLOSE_AFTER=20", c.args);
    EXPECT_EQ(r.code, c.code) << c.args;
    EXPECT_NE(r.output.find(c.output), std::string::npos) << c.args;
  }
}
