// The fog colour and the attribute stack's fog colour reach the next
// primitive drawn, within a frame, with no clear between: each primitive is
// fogged with the colour given before it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstdint>
#include <string>
#include "window.h"

namespace {
uint32_t rgbAt(int x, int y) {
  GLubyte c[3] = {};
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, c);
  return uint32_t{c[0]} << 16 | uint32_t{c[1]} << 8 | c[2];
}

// One unit a pixel over the window, a linear fog over eye distances 0 to 10,
// dithering off, the window cleared.
void linearFogOverTheWindow() {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, 0, 10);
  glMatrixMode(GL_MODELVIEW);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  glFogf(GL_FOG_START, 0), glFogf(GL_FOG_END, 10);
  glEnable(GL_FOG);
  glDisable(GL_DITHER);
  glClear(GL_COLOR_BUFFER_BIT);
}

TEST(FogColour, EachPrimitiveTakesTheColourGivenBeforeIt) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  // Eye distance 5 of the linear fog: half the fog colour.
  linearFogOverTheWindow();
  const auto square = [](int x) {
    glBegin(GL_QUADS);
    glVertex3i(x, 10, -5), glVertex3i(x + 10, 10, -5), glVertex3i(x + 10, 20, -5), glVertex3i(x, 20, -5);
    glEnd();
  };
  const float red[4] = {1, 0, 0, 1}, blue[4] = {0, 0, 1, 1}, green[4] = {0, 1, 0, 1};
  glColor3f(0, 0, 0);
  glFogfv(GL_FOG_COLOR, red), square(10);
  glFogfv(GL_FOG_COLOR, blue), square(30);
  glPushAttrib(GL_FOG_BIT);
  glFogfv(GL_FOG_COLOR, green), square(50);
  glPopAttrib();
  square(70);
  const struct {
    int x;
    uint32_t want;
  } squares[] = {{15, 0x800000}, {35, 0x000080}, {55, 0x008000}, {75, 0x000080}};
  for (const auto& s : squares) {
    const uint32_t got = rgbAt(s.x, 15);
    EXPECT_NEAR(double(got >> 16), double(s.want >> 16), 2) << s.x;
    EXPECT_NEAR(double((got >> 8) & 0xFF), double((s.want >> 8) & 0xFF), 2) << s.x;
    EXPECT_NEAR(double(got & 0xFF), double(s.want & 0xFF), 2) << s.x;
  }
  glDisable(GL_FOG);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Points are fogged on the host (the board's fog is off for them): a point
// and a square at the same distances take the same colours, the fog colour
// whole where the fog is complete.
TEST(FogColour, PointsTakeTheFogColourAsSquaresDo) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const float fogColour[4] = {1, 1, 0.6f, 1};
  glFogfv(GL_FOG_COLOR, fogColour);
  linearFogOverTheWindow();
  glPointSize(4);
  glColor3f(0, 0, 0);
  int x = 10;
  for (float z : {-9.999f, -5.0f, -2.5f}) {
    SCOPED_TRACE(z);
    glBegin(GL_QUADS);
    glVertex3f(x, 10, z), glVertex3f(x + 10, 10, z), glVertex3f(x + 10, 20, z), glVertex3f(x, 20, z);
    glEnd();
    glBegin(GL_POINTS);
    glVertex3f(x + 5, 40, z);
    glEnd();
    const uint32_t square = rgbAt(x + 5, 15), point = rgbAt(x + 5, 40);
    for (int shift : {16, 8, 0}) EXPECT_NEAR(double((point >> shift) & 0xFF), double((square >> shift) & 0xFF), 0.5) << shift;
    x += 20;
  }
  EXPECT_EQ(rgbAt(15, 40), 0xFFFF99u);
  glDisable(GL_FOG);
  glPointSize(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// Black fog of density 0.125, linear from 0 to 1, on; dithering off.
void blackFog() {
  glDisable(GL_DITHER);
  const GLfloat black[4] = {0, 0, 0, 0};
  glFogfv(GL_FOG_COLOR, black);
  glFogf(GL_FOG_DENSITY, 0.125f);
  glFogf(GL_FOG_START, 0), glFogf(GL_FOG_END, 1);
  glEnable(GL_FOG);
}

// Fog takes the eye distance |eye z / eye w| also under a modelview with a
// w row, under either fog mode and either projection: a white square at
// object z -0.25 around the origin under black fog, its centre against
// OpenGL's fog factor there, and again after the modelview is affine again.
TEST(FogColour, AModelviewWithAWRowFogsByEyeZOverEyeW) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  blackFog();
  const struct {
    const char* name;
    GLfloat m11, m3;  // the modelview's w row: w = 1 + m3 x + m11 z
    bool frustum;
  } cases[] = {{"w following z", 0.375f, 0, false}, {"w following x", 0, 0.25f, false},
               {"affine", 0, 0, false},              {"w following z, in perspective", 0.375f, 0, true},
               {"affine again", 0, 0, false}};
  for (const GLenum mode : {GLenum(GL_EXP), GLenum(GL_LINEAR)})
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(c.name) + (mode == GL_EXP ? ", exponential" : ", linear"));
      glFogi(GL_FOG_MODE, mode);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      if (c.frustum) glFrustum(-0.2, 0.2, -0.15, 0.15, 0.1, 10);
      glMatrixMode(GL_MODELVIEW);
      GLfloat m[16] = {1, 0, 0, c.m3, 0, 1, 0, 0, 0, 0, 1, c.m11, 0, 0, 0, 1};
      glLoadMatrixf(m);
      glClear(GL_COLOR_BUFFER_BIT);
      glColor3f(1, 1, 1);
      const float z = -0.25f;
      glBegin(GL_QUADS);
      glVertex3f(-0.05f, -0.05f, z), glVertex3f(0.05f, -0.05f, z), glVertex3f(0.05f, 0.05f, z), glVertex3f(-0.05f, 0.05f, z);
      glEnd();
      const double distance = std::fabs(z / (1 + c.m11 * z));  // at the centre, x = 0
      const double f = mode == GL_EXP ? std::exp(-0.125 * distance) : 1 - distance;
      EXPECT_NEAR(rgbAt(Window::kWidth / 2, Window::kHeight / 2) >> 16, 255 * f, 2.5);
    }
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Fog takes the eye distance |eye z / eye w| whatever the projection: also
// where its depth or w follow eye x or y (m[2], m[6], m[3], m[7] not 0),
// from which window z gives no eye z, under a modelview with a w row too,
// and again after glFrustum and glOrtho. A white square at eye z -0.25
// under black fog, immediately and from arrays, and one that the window's
// edges clip, whose new vertices take the fog of their own eye points: its
// centre and a pixel near the window's left edge.
TEST(FogColour, AProjectionWhoseDepthFollowsEyeXOrYFogsByEyeZ) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  blackFog();
  enum Projection { kElements, kFrustum, kOrtho };
  const struct {
    const char* name;
    Projection projection;
    int at[2];
    GLfloat value[2];  // projection elements at[i] = value[i] of the identity
    GLfloat m11;       // the modelview's w row: w = 1 + m11 z
  } cases[] = {{"w following x", kElements, {3, 3}, {0.0625f, 0.0625f}, 0},
               {"w following y", kElements, {7, 7}, {0.0625f, 0.0625f}, 0},
               {"w following x and y", kElements, {3, 7}, {0.25f, -0.125f}, 0},
               {"depth following x", kElements, {2, 2}, {0.5f, 0.5f}, 0},
               {"depth following y", kElements, {6, 6}, {-0.5f, -0.5f}, 0},
               {"w following x, a modelview with a w row", kElements, {3, 3}, {0.0625f, 0.0625f}, 0.375f},
               {"frustum", kFrustum, {0, 0}, {1, 1}, 0},
               {"ortho", kOrtho, {0, 0}, {1, 1}, 0}};
  for (const GLenum mode : {GLenum(GL_EXP), GLenum(GL_LINEAR)})
    for (const auto& c : cases)
      for (const bool arrays : {false, true})
        for (const bool clipped : {false, true}) {
          SCOPED_TRACE(std::string(c.name) + (mode == GL_EXP ? ", exponential" : ", linear") +
                       (arrays ? ", arrays" : ", immediate") + (clipped ? ", clipped" : ""));
          glFogi(GL_FOG_MODE, mode);
          glMatrixMode(GL_PROJECTION);
          glLoadIdentity();
          if (c.projection == kFrustum) glFrustum(-0.25, 0.25, -0.25, 0.25, 0.125, 10);
          if (c.projection == kOrtho) glOrtho(-1, 1, -1, 1, -1, 1);
          if (c.projection == kElements) {
            GLfloat p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
            p[c.at[0]] = c.value[0], p[c.at[1]] = c.value[1];
            glLoadMatrixf(p);
          }
          glMatrixMode(GL_MODELVIEW);
          const GLfloat m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, c.m11, 0, 0, 0, 1};
          glLoadMatrixf(m);
          glClear(GL_COLOR_BUFFER_BIT);
          glColor3f(1, 1, 1);
          const GLfloat z = -0.25f, r = (clipped ? 2.0f : 0.75f) * (c.projection == kFrustum ? 0.5f : 1.0f);
          const GLfloat square[4][3] = {{-r, -r, z}, {r, -r, z}, {r, r, z}, {-r, r, z}};
          if (arrays) {
            glVertexPointer(3, GL_FLOAT, 0, square);
            glEnableClientState(GL_VERTEX_ARRAY);
            glDrawArrays(GL_QUADS, 0, 4);
            glDisableClientState(GL_VERTEX_ARRAY);
          } else {
            glBegin(GL_QUADS);
            for (const auto& v : square) glVertex3fv(v);
            glEnd();
          }
          const double distance = std::fabs(z / (1 + c.m11 * z));
          const double f = mode == GL_EXP ? std::exp(-0.125 * distance) : 1 - distance;
          EXPECT_NEAR(rgbAt(Window::kWidth / 2, Window::kHeight / 2) >> 16, 255 * f, 1.5);
          if (clipped) {
            EXPECT_NEAR(rgbAt(2, Window::kHeight / 2) >> 16, 255 * f, 1.5) << "near the left edge";
          }
        }
  glLoadIdentity();
  glDisable(GL_FOG);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// The vertices the clipper makes take the fog of their own eye points where
// the projection's depth follows eye x or y: a quad whose eye z runs with x
// (or y), cut by the window's edges, under linear fog from 0 to 4, each pixel
// along its middle against OpenGL's f = (4 + z_e) / 4 there.
TEST(FogColour, ClippedVerticesTakeTheFogOfTheirOwnEyePoints) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  blackFog();
  glFogf(GL_FOG_END, 4);
  glFogi(GL_FOG_MODE, GL_LINEAR);
  for (const bool alongY : {false, true})
    for (const bool arrays : {false, true}) {
      SCOPED_TRACE(std::string(alongY ? "depth following y" : "depth following x") + (arrays ? ", arrays" : ""));
      glMatrixMode(GL_PROJECTION);
      GLfloat p[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
      p[alongY ? 6 : 2] = 0.5f;
      glLoadMatrixf(p);
      glMatrixMode(GL_MODELVIEW);
      glLoadIdentity();
      glClear(GL_COLOR_BUFFER_BIT);
      glColor3f(1, 1, 1);
      // Eye z -0.75 - 0.5 s along s (x or y) from -1.2 to 1.2, past the window.
      GLfloat quad[4][3];
      const GLfloat corner[4][2] = {{-1.2f, -0.5f}, {1.2f, -0.5f}, {1.2f, 0.5f}, {-1.2f, 0.5f}};
      for (int i = 0; i < 4; ++i) {
        const GLfloat s = corner[i][0], t = corner[i][1];
        quad[i][0] = alongY ? t : s, quad[i][1] = alongY ? s : t, quad[i][2] = -0.75f - 0.5f * s;
      }
      if (arrays) {
        glVertexPointer(3, GL_FLOAT, 0, quad);
        glEnableClientState(GL_VERTEX_ARRAY);
        glDrawArrays(GL_QUADS, 0, 4);
        glDisableClientState(GL_VERTEX_ARRAY);
      } else {
        glBegin(GL_QUADS);
        for (const auto& v : quad) glVertex3fv(v);
        glEnd();
      }
      const int length = alongY ? Window::kHeight : Window::kWidth;
      for (int i = 2; i < length; i += length / 8) {
        const double s = (i + 0.5) / (length / 2.0) - 1, f = (4 - 0.75 - 0.5 * s) / 4;
        const uint32_t rgb = alongY ? rgbAt(Window::kWidth / 2, i) : rgbAt(i, Window::kHeight / 2);
        EXPECT_NEAR(rgb >> 16, 255 * f, 2.5) << "at " << i;
      }
    }
  glLoadIdentity();
  glDisable(GL_FOG);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
