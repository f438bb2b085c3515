// Polygon offset follows each polygon's own facing: a polygon is offset when
// the enable of the mode its facing draws it in (fill, line or point) is on,
// whatever the other face's mode. A front-facing and a back-facing square in
// one glBegin(GL_TRIANGLES), in either order, are drawn just behind a red plane, pulled in front
// of it by the offset: green shows exactly where OpenGL offsets.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "window.h"

namespace {
constexpr uint32_t kGreen = 0x00FF00, kRed = 0xFF0000;

// Squares of 40 pixels a quarter pixel off the pixel centres: the front one
// counter-clockwise at x 60, the back one clockwise at x 180.
constexpr float kSide = 40, kY = 100.25f;
float leftOf(bool front) { return front ? 60.25f : 180.25f; }

void square(bool front) {
  const float x = leftOf(front), y = kY, s = kSide;
  const float c[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
  const int ccw[6] = {0, 1, 2, 0, 2, 3}, cw[6] = {0, 2, 1, 0, 3, 2};
  for (int i : front ? ccw : cw) glVertex3f(c[i][0], c[i][1], 0);
}

bool greenNear(int x, int y) {
  for (int dy = -1; dy <= 1; ++dy)
    for (int dx = -1; dx <= 1; ++dx)
      if (PixelWindow::front(x + dx, y + dy) == kGreen) return true;
  return false;
}

TEST(OffsetFace, EachPolygonTakesTheEnableOfItsOwnMode) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glPointSize(3);
  const GLenum modes[][2] = {{GL_FILL, GL_LINE},  {GL_LINE, GL_FILL}, {GL_FILL, GL_POINT},
                             {GL_POINT, GL_LINE}, {GL_LINE, GL_LINE}, {GL_FILL, GL_FILL}};
  const GLenum enables[] = {GL_POLYGON_OFFSET_FILL, GL_POLYGON_OFFSET_LINE, GL_POLYGON_OFFSET_POINT};
  for (float factor : {0.0f, 1.0f}) {
    for (bool backFirst : {false, true}) {
      for (const auto& m : modes) {
        for (GLenum enable : enables) {
          SCOPED_TRACE("front " + std::to_string(m[0]) + " back " + std::to_string(m[1]) + " enable " +
                       std::to_string(enable) + " factor " + std::to_string(factor) + (backFirst ? " back first" : ""));
          glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
          // The red plane, 2e-6 of window depth in front of the squares' plane.
          glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
          glColor3f(1, 0, 0);
          glRectf(0, 0, Window::kWidth, Window::kHeight);
          glTranslatef(0, 0, -4e-6f);
          glPolygonMode(GL_FRONT, m[0]);
          glPolygonMode(GL_BACK, m[1]);
          glPolygonOffset(factor, -1000);
          glEnable(enable);
          glColor3f(0, 1, 0);
          glBegin(GL_TRIANGLES);
          square(!backFirst);
          square(backFirst);
          glEnd();
          glDisable(enable);
          glLoadIdentity();
          SwapBuffers(w.hdc);
          for (bool front : {true, false}) {
            const GLenum mode = m[front ? 0 : 1];
            const bool offset = enable == (mode == GL_FILL   ? GL_POLYGON_OFFSET_FILL
                                           : mode == GL_LINE ? GL_POLYGON_OFFSET_LINE
                                                             : GL_POLYGON_OFFSET_POINT);
            // Where the mode draws: the middle, the bottom edge's middle, the first corner.
            const int x0 = static_cast<int>(leftOf(front)), y0 = static_cast<int>(kY), h = static_cast<int>(kSide) / 2;
            const int x = mode == GL_POINT ? x0 : x0 + h, y = mode == GL_FILL ? y0 + h : y0;
            EXPECT_EQ(greenNear(x, y), offset) << (front ? "front" : "back") << " square at " << x << ", " << y;
            EXPECT_EQ(PixelWindow::front(x0 + h / 2, y0 + h + h / 2) == kGreen, offset && mode == GL_FILL)
                << (front ? "front" : "back") << " square's inside";
          }
        }
      }
    }
  }
  EXPECT_EQ(PixelWindow::front(5, 5), kRed);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
