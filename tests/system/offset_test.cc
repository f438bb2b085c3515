// Polygon offset as a program uses it: a filled quad pushed back by the
// offset, then its outline at the same depth; the outline stays visible
// wherever it shows without the fill, flat or sloped, under orthographic and
// perspective projection.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <vector>
#include "board/board.h"
#include "board/board_test.h"
#include "window.h"

namespace {
constexpr int kSize = 75;  // the viewport, at the window's top left

struct Case {
  float factor, units;
  bool sloped, perspective;
};

void quad(const Case& c) {
  // Sloped: depth changes across x (and the quad turns away under perspective).
  const float dz = c.sloped ? 0.4f : 0.0f;
  const float z = c.perspective ? -2.0f : 0.0f;
  glBegin(GL_QUADS);
  glVertex3f(-0.6f, -0.6f, z - dz), glVertex3f(0.6f, -0.6f, z + dz);
  glVertex3f(0.6f, 0.6f, z + dz), glVertex3f(-0.6f, 0.6f, z - dz);
  glEnd();
}

// The pixels of the viewport that are the outline's colour.
std::vector<bool> outline(HDC hdc, const Case& c, bool withFill) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (withFill) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 0, 0);
    quad(c);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3f(0, 1, 0);
  quad(c);
  SwapBuffers(hdc);
  std::vector<bool> green;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      green.push_back(BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + 240 - kSize + y) == 0xFF00FF00u);
  return green;
}

TEST(PolygonOffset, TheOutlineOfAnOffsetFillStaysVisible) {
  Window w(0);
  HGLRC rc = wglCreateContext(w.hdc);
  ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  glViewport(0, 0, kSize, kSize);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_FILL);
  const Case cases[] = {
      {0, 1, false, false}, {0, 1, false, true},  {1, 1, false, false}, {1, 1, false, true},
      {0, 4, false, false}, {0, 4, false, true},  {1, 1, true, false},  {1, 1, true, true},
      {2, 1, true, false},  {2, 1, true, true},   {1, 4, true, false},  {1, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " units " << c.units << (c.sloped ? " sloped" : " flat")
                                    << (c.perspective ? " perspective" : " orthographic"));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.perspective) glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glPolygonOffset(c.factor, c.units);
    const std::vector<bool> alone = outline(w.hdc, c, false), over = outline(w.hdc, c, true);
    int shown = 0, hidden = 0;
    for (size_t i = 0; i < alone.size(); ++i) shown += alone[i], hidden += alone[i] && !over[i];
    EXPECT_GT(shown, 4 * 30);
    EXPECT_EQ(hidden, 0) << "of " << shown;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}
}  // namespace
