// Pixel rectangles and bitmaps are fogged as OpenGL fogs their fragments: by
// the fog factor of the raster position's eye distance, on every path an
// image takes (one rectangle, zoomed, point by point under the alpha test)
// and for bitmaps, immediate and listed, orthographic and in perspective;
// the raster distance a query answers is that eye distance. One context runs
// the cases in turn.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <string>
#include <vector>
#include "window.h"

namespace {
struct Projection {
  const char* name;
  bool perspective;
  float eyeZ;  // the raster position's eye z
};
struct FogMode {
  GLenum mode;
  float start, end, density;
};

double factorOf(const FogMode& m, double distance) {
  double f = m.mode == GL_LINEAR ? (m.end - distance) / (m.end - m.start)
             : m.mode == GL_EXP  ? std::exp(-m.density * distance)
                                 : std::exp(-(m.density * distance) * (m.density * distance));
  return f < 0 ? 0 : f > 1 ? 1 : f;
}

TEST(PixelFog, RectanglesAndBitmapsTakeTheRasterPositionsFog) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const Projection projections[] = {{"orthographic", false, -0.5f}, {"perspective", true, -3.0f}};
  const FogMode modes[] = {{GL_LINEAR, 0, 2, 0}, {GL_LINEAR, 2, 4, 0}, {GL_EXP, 0, 1, 0.4f}};
  const float fogColour[4] = {0, 0, 1, 1};
  glFogfv(GL_FOG_COLOR, fogColour);
  const std::vector<uint32_t> red(8 * 8, 0xFF0000FFu);  // RGBA bytes, red
  const std::vector<GLubyte> bits(8 * 4, 0xFF);  // an 8 x 8 bitmap, all set, rows 4 bytes apart (the default alignment)
  for (const Projection& p : projections)
    for (const FogMode& m : modes) {
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      if (p.perspective) glFrustum(-1, 1, -1, 1, 1, 10);
      else glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      glFogi(GL_FOG_MODE, static_cast<GLint>(m.mode));
      glFogf(GL_FOG_START, m.start), glFogf(GL_FOG_END, m.end), glFogf(GL_FOG_DENSITY, m.density);
      const double f = factorOf(m, -p.eyeZ);
      const int wantRed = static_cast<int>(std::lround(255 * f)), wantBlue = static_cast<int>(std::lround(255 * (1 - f)));
      for (int k = 0; k < 6; ++k) {
        const char* paths[] = {"image", "zoomed image", "image under the alpha test", "bitmap", "listed bitmap",
                               "image, fog off"};
        SCOPED_TRACE(std::string(p.name) + ", mode 0x" + std::to_string(m.mode) + ", start " +
                     std::to_string(m.start) + ": " + paths[k]);
        k == 5 ? glDisable(GL_FOG) : glEnable(GL_FOG);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        // The raster position at eye (x, y, eyeZ), at window (60, 50) or so.
        if (p.perspective) glRasterPos3f(-0.5f * -p.eyeZ, -0.5f * -p.eyeZ, p.eyeZ);
        else glRasterPos3f(60, 50, p.eyeZ);
        GLint at[4];
        glGetIntegerv(GL_CURRENT_RASTER_POSITION, at);
        GLfloat distance = 0;
        glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
        EXPECT_NEAR(distance, -p.eyeZ, 1e-5f) << "raster distance";
        glColor3f(1, 0, 0);
        if (p.perspective) glRasterPos3f(-0.5f * -p.eyeZ, -0.5f * -p.eyeZ, p.eyeZ);
        else glRasterPos3f(60, 50, p.eyeZ);  // again, for the colour
        glPixelZoom(k == 1 ? 2.0f : 1.0f, k == 1 ? 2.0f : 1.0f);
        k == 2 ? glEnable(GL_ALPHA_TEST) : glDisable(GL_ALPHA_TEST);
        glAlphaFunc(GL_ALWAYS, 0);
        if (k == 3) {
          glBitmap(8, 8, 0, 0, 0, 0, bits.data());
        } else if (k == 4) {
          glNewList(1, GL_COMPILE);
          glBitmap(8, 8, 0, 0, 0, 0, bits.data());
          glEndList();
          glCallList(1);
        } else {
          glDrawPixels(8, 8, GL_RGBA, GL_UNSIGNED_BYTE, red.data());
        }
        glDisable(GL_ALPHA_TEST);
        glPixelZoom(1, 1);
        GLubyte px[4];
        glReadPixels(at[0] + 3, at[1] + 3, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, px);
        const int r = k == 5 ? 255 : wantRed, b = k == 5 ? 0 : wantBlue;
        EXPECT_NEAR(px[0], r, 2) << "fog factor " << f;
        EXPECT_NEAR(px[1], 0, 2);
        EXPECT_NEAR(px[2], b, 2) << "fog factor " << f;
      }
    }
  glDisable(GL_FOG);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The raster distance is the raster position's distance from the eye, taken
// as the eye z over the eye w: through the model-view matrix, under either
// projection, and brought back by a pop of the current group.
TEST(PixelFog, TheRasterDistanceIsTheEyeDistance) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  struct Case {
    const char* name;
    bool perspective;
    float translateZ, scaleZ;
    float pos[4];
    float distance;
  } cases[] = {
      {"perspective, translated", true, -4, 1, {0.5f, 0.5f, 1, 1}, 3},
      {"perspective, w 2", true, 0, 1, {0, 0, -5, 2}, 2.5f},
      {"orthographic, scaled", false, 0, 3, {10, 10, -0.2f, 1}, 0.6f},
      {"orthographic, translated, w 4", false, -0.5f, 1, {40, 40, 1, 4}, 0.25f},
  };
  GLfloat before = -1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.perspective) glFrustum(-1, 1, -1, 1, 1, 10);
    else glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0, 0, c.translateZ);
    glScalef(1, 1, c.scaleZ);
    glRasterPos4fv(c.pos);
    GLboolean valid = GL_FALSE;
    glGetBooleanv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    ASSERT_TRUE(valid);
    GLfloat distance = -1;
    glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
    EXPECT_NEAR(distance, c.distance, 1e-5f);
    if (before >= 0) {
      glPushAttrib(GL_CURRENT_BIT);
      glLoadIdentity();
      glRasterPos3f(0, 0, 0);
      glPopAttrib();
      glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
      EXPECT_NEAR(distance, c.distance, 1e-5f) << "after a pop";
    }
    before = distance;
  }
  glLoadIdentity();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
