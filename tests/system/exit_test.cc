// A program that ends with contexts current and drawing not yet sent, on a
// worker thread and on the main thread: it exits with 0, and what it drew
// reaches the screen as each thread ends.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cstdio>
#include <cstdlib>
#include <string>
#include "png_read.h"

namespace {
// Each thread alone, and both: the main thread's window is 64 x 64 at
// (20, 20) and turns red, the worker's at (100, 20) green; the blue each was
// covered with first was sent by a flush.
TEST(Exit, AProgramEndingWithContextsCurrentAndDrawingUnsent) {
  struct Case {
    const char* argument;
    uint32_t mainWindow, workerWindow;
  } const cases[] = {{"main", 0xFF0000, 0}, {"worker", 0, 0x00FF00}, {"", 0xFF0000, 0x00FF00}};
  for (const Case& c : cases) {
    const std::string png = ::testing::TempDir() + "exit_current_" + std::to_string(getpid()) + ".png";
    std::remove(png.c_str());
    // The program leaves its contexts to the end of the process on purpose.
    const std::string command =
        "ASAN_OPTIONS=detect_leaks=0 Q7150_FRAME=" + png + " " + EXIT_PROGRAM + " " + c.argument;
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status)) << c.argument;
    EXPECT_EQ(WEXITSTATUS(status), 0) << c.argument << " (128 + n: ended by signal n)";
    int width = 0, height = 0, channels = 0;
    unsigned char* rgb = stbi_load(png.c_str(), &width, &height, &channels, 3);
    std::remove(png.c_str());
    ASSERT_NE(rgb, nullptr) << c.argument;
    const auto at = [&](int x, int y) {
      const unsigned char* p = rgb + 3 * (static_cast<size_t>(y) * width + x);
      return uint32_t(p[0]) << 16 | uint32_t(p[1]) << 8 | p[2];
    };
    EXPECT_EQ(at(20 + 32, 20 + 32), c.mainWindow) << c.argument;
    EXPECT_EQ(at(100 + 32, 20 + 32), c.workerWindow) << c.argument;
    stbi_image_free(rgb);
  }
}
}  // namespace
