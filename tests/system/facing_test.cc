// Facing in a frame as programs draw it: a depth-tested perspective scene,
// then an orthographic overlay, also depth-tested, whose polygons are culled
// and lit by the side OpenGL says they show. The overlay draws into the depth
// the perspective scene left, or into a buffer cleared after it.
#include <GL/gl.h>
#include <gtest/gtest.h>
#include <windows.h>

#include "window.h"

namespace {
constexpr uint32_t kRed = 0xFF0000, kGreen = 0x00FF00, kBlack = 0;

// A square of 40 pixels with its lower left corner at (x, 100): counter-clockwise
// (front-facing) or clockwise.
void square(float x, bool counterClockwise) {
  const float y = 100.25f, s = 40;
  const float c[4][2] = {{x, y}, {x + s, y}, {x + s, y + s}, {x, y + s}};
  glBegin(GL_QUADS);
  glNormal3f(0, 0, 1);
  for (int k = 0; k < 4; ++k) {
    const float* p = c[counterClockwise ? k : 3 - k];
    glVertex3f(p[0], p[1], 0);
  }
  glEnd();
}

// A quad well inside a glFrustum view, written into the depth buffer.
void perspectiveScene() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(0, 0, 1);
  glBegin(GL_QUADS);
  glVertex3f(-0.5f, -0.5f, -3), glVertex3f(0.5f, -0.5f, -3), glVertex3f(0.5f, 0.5f, -3), glVertex3f(-0.5f, 0.5f, -3);
  glEnd();
}

void overlayProjection() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

struct Case {
  const char* name;
  bool clearBetween;  // the overlay after a clear, or on the scene's depth
  bool twoSided;      // lit from the emission of its side, or culled
};

class Facing : public testing::TestWithParam<Case> {};

TEST_P(Facing, AnOrthographicOverlayAfterAPerspectiveSceneShowsItsOwnSides) {
  const Case& c = GetParam();
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  const float red[4] = {1, 0, 0, 1}, green[4] = {0, 1, 0, 1}, none[4] = {0, 0, 0, 1};
  glMaterialfv(GL_FRONT, GL_EMISSION, red);
  glMaterialfv(GL_BACK, GL_EMISSION, green);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, none);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  // Two frames, so that the second overlay follows the first one's scene and
  // overlay in one context.
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    perspectiveScene();
    if (c.clearBetween) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    overlayProjection();
    if (c.twoSided) {
      glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, GL_TRUE);
      glEnable(GL_LIGHTING);
    } else {
      glColor3f(1, 0, 0);
      glCullFace(GL_BACK);
      glEnable(GL_CULL_FACE);
    }
    square(20, true);
    square(220, false);
    SwapBuffers(w.hdc);
    // The front-facing square is red either way; the clockwise one is culled
    // (black), or lit from its back material (green).
    EXPECT_EQ(PixelWindow::front(40, 120), kRed);
    EXPECT_EQ(PixelWindow::front(240, 120), c.twoSided ? kGreen : kBlack);
  }
}

INSTANTIATE_TEST_SUITE_P(Overlays, Facing,
                         testing::Values(Case{"CulledOnTheScenesDepth", false, false},
                                         Case{"CulledAfterAClear", true, false},
                                         Case{"TwoSidedOnTheScenesDepth", false, true},
                                         Case{"TwoSidedAfterAClear", true, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
}  // namespace
