// An orthographic overlay in a frame as programs draw it: after a
// depth-tested perspective scene, into the depth it left or a buffer cleared
// after it, the overlay's polygons are culled and lit by the side OpenGL says
// they show, a slanted one is fogged by its own eye distances, and a polygon
// drawn again in a second pass has the same depths.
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

// One unit a pixel, window z from eye z -depth to depth.
void overlayProjection(double depth) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, -depth, depth);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// A frame as the overlay tests draw it, up to the overlay: cleared, the
// perspective scene, cleared again where asked, then the overlay's
// projection.
void overlayAfterScene(bool clearBetween, double depth) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  perspectiveScene();
  if (clearBetween) glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  overlayProjection(depth);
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
    glDisable(GL_LIGHTING);
    glDisable(GL_CULL_FACE);
    overlayAfterScene(c.clearBetween, 1);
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

// Linear fog from 0.5 to 2.5 on a quad slanted from z 1.5 to -1.5 (eye
// distance 1.5 at every corner: half fog everywhere, as a vertex's fog is
// interpolated).
TEST(Overlay, ASlantedQuadIsFoggedByItsOwnEyeDistanceAfterAPerspectiveScene) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_DEPTH_TEST);
  const float fogColour[4] = {0, 0, 1, 1};
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0.5f);
  glFogf(GL_FOG_END, 2.5f);
  glFogfv(GL_FOG_COLOR, fogColour);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    overlayAfterScene(true, 2);
    glEnable(GL_FOG);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(10, 20, 1.5f), glVertex3f(150, 20, 1.5f), glVertex3f(150, 220, -1.5f), glVertex3f(10, 220, -1.5f);
    glEnd();
    glDisable(GL_FOG);
    SwapBuffers(w.hdc);
    for (int y : {40, 120, 200})
      for (int x : {30, 80, 130}) {
        const uint32_t c = PixelWindow::front(x, y);
        EXPECT_NEAR(int(c >> 16), 128, 2) << x << ", " << y;
        EXPECT_NEAR(int(c & 0xFF), 128, 2) << x << ", " << y;
      }
  }
}

// Two passes over one slanted quad, the second textured and kept where its
// depth equals the first's (glDepthFunc(GL_EQUAL)), as multipass drawing
// relies on: every pixel of the quad takes the second pass, whatever the
// texture state changes between them.
TEST(Overlay, APassDrawnAgainTexturedHasTheSameDepthsAfterAPerspectiveScene) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_DEPTH_TEST);
  const uint8_t green[4] = {0, 255, 0, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, green);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  const auto quad = [] {
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex3f(20, 20, 1.9f);
    glTexCoord2f(1, 0), glVertex3f(300, 20, 0.5f);
    glTexCoord2f(1, 1), glVertex3f(300, 220, -1.9f);
    glTexCoord2f(0, 1), glVertex3f(20, 220, -0.5f);
    glEnd();
  };
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    overlayAfterScene(true, 2);
    glDepthFunc(GL_LESS);
    glColor3f(1, 0, 0);
    quad();
    glDepthFunc(GL_EQUAL);
    glEnable(GL_TEXTURE_2D);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
    quad();
    glDisable(GL_TEXTURE_2D);
    glDepthFunc(GL_LESS);
    SwapBuffers(w.hdc);
    int red = 0;
    for (int y = 30; y < 210; y += 6)
      for (int x = 30; x < 290; x += 6) red += PixelWindow::front(x, y) == kRed;
    EXPECT_EQ(red, 0);
  }
}

// A quad slanted from z 1.9 to -1.9 through the depth range of glOrtho(..,
// -2, 2) reads back OpenGL's window z, (1 - z / 2) / 2, linear up the window,
// at every row: the depths it wrote and tested with are right between its
// vertices, not only at them.
TEST(Overlay, ASlantedQuadHasItsWindowDepthsAfterAPerspectiveScene) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_DEPTH_TEST);
  for (int frame = 0; frame < 2; ++frame) {
    SCOPED_TRACE(frame);
    overlayAfterScene(true, 2);
    glColor3f(1, 0, 0);
    glBegin(GL_QUADS);
    glVertex3f(20, 20, 1.9f), glVertex3f(300, 20, 1.9f), glVertex3f(300, 220, -1.9f), glVertex3f(20, 220, -1.9f);
    glEnd();
    for (int y : {30, 70, 120, 170, 210}) {
      float d = -1;
      glReadPixels(160, y, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d);
      const double z = 1.9 - 3.8 * (y + 0.5 - 20) / 200;
      EXPECT_NEAR(d, (1 - z / 2) / 2, 2e-3) << y;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Overlays, Facing,
                         testing::Values(Case{"CulledOnTheScenesDepth", false, false},
                                         Case{"CulledAfterAClear", true, false},
                                         Case{"TwoSidedOnTheScenesDepth", false, true},
                                         Case{"TwoSidedAfterAClear", true, true}),
                         [](const testing::TestParamInfo<Case>& i) { return std::string(i.param.name); });
}  // namespace
