// Texture coordinates as feedback and the raster position report them: s, t,
// r and q after generation and the texture matrix, not divided by q; vertices
// the clipper makes carry the four interpolated. One context runs the cases
// in turn, each inheriting the matrix and generation state the last one left
// until it sets its own. A trip through a render mode leaves later texturing
// as it was.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <cstring>
#include <vector>
#include "window.h"

namespace {
using Tex = std::array<float, 4>;

// The texture matrix of a case, in OpenGL's column order, or none (identity).
struct Case {
  const char* name;
  bool matrix;
  float m[16];
  bool genS;  // s from the object plane (0.01, 0, 0, 0.5)
};

const float kIdentity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};

// What OpenGL reports for a vertex at (x, y) given texture coordinates c.
Tex expected(const Case& k, float x, float y, const Tex& c) {
  Tex in = c;
  if (k.genS) in[0] = 0.01f * x + 0.5f;
  const float* m = k.matrix ? k.m : kIdentity;
  Tex out{};
  for (int r = 0; r < 4; ++r) out[r] = m[r] * in[0] + m[4 + r] * in[1] + m[8 + r] * in[2] + m[12 + r] * in[3];
  (void)y;
  return out;
}

const Case kCases[] = {
    {"q given", false, {}, false},
    {"scale and translate", true, {2, 0, 0, 0, 0, 3, 0, 0, 0, 0, 1, 0, 0.25f, -0.5f, 0.125f, 1}, false},
    {"projective matrix", true, {1, 0, 0, 0.5f, 0, 1, 0, 0.25f, 0, 0, 1, 0, 0, 0, 0, 2}, false},
    {"object-linear s", false, {}, true},
    {"object-linear s and a matrix", true, {0, 1, 0, 0, 1, 0, 0, 0, 0, 0, 1, 0, 0, 0, 0.5f, 3}, true},
};

// Coordinates linear in the position with q not 1: interpolation keeps them
// the same functions of the position.
Tex given(float x, float y) { return {x / 100, y / 100, 0.25f + x / 400, 1.5f + x / 200}; }

void setCase(const Case& k) {
  glMatrixMode(GL_TEXTURE);
  if (k.matrix) glLoadMatrixf(k.m);
  else glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  const float plane[4] = {0.01f, 0, 0, 0.5f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR);
  glTexGenfv(GL_S, GL_OBJECT_PLANE, plane);
  k.genS ? glEnable(GL_TEXTURE_GEN_S) : glDisable(GL_TEXTURE_GEN_S);
}

void expectTex(const float* got, const Tex& want, const char* what, float x, float y) {
  for (int c = 0; c < 4; ++c)
    EXPECT_NEAR(got[c], want[c], 2e-3f * (1 + std::abs(want[c]))) << what << " at " << x << ", " << y << " coordinate " << c;
}

TEST(FeedbackTexture, CoordinatesAreReportedAfterTheMatrixAndUndivided) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLubyte texels[16] = {};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  for (bool texturing : {false, true}) {
    texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
    for (const Case& k : kCases) {
      SCOPED_TRACE(std::string(k.name) + (texturing ? ", texturing" : ", no texturing"));
      setCase(k);
      std::vector<GLfloat> buf(2048);
      glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
      glRenderMode(GL_FEEDBACK);
      // A point, a quad inside the window and one the window's left and
      // bottom edges clip.
      glBegin(GL_POINTS);
      glTexCoord4fv(given(50, 60).data()), glVertex2f(50, 60);
      glEnd();
      const float inside[4][2] = {{20, 20}, {120, 30}, {140, 100}, {30, 90}};
      const float clipped[4][2] = {{-40, -20}, {120, -30}, {140, 100}, {-20, 90}};
      for (const auto* quad : {inside, clipped}) {
        glBegin(GL_QUADS);
        for (int i = 0; i < 4; ++i) glTexCoord4fv(given(quad[i][0], quad[i][1]).data()), glVertex2fv(quad[i]);
        glEnd();
      }
      // A bitmap's token carries the raster position.
      glTexCoord4fv(given(70, 80).data());
      glRasterPos2f(70, 80);
      glBitmap(0, 0, 0, 0, 0, 0, nullptr);
      const int n = glRenderMode(GL_RENDER);
      ASSERT_GT(n, 0);
      int vertices = 0;
      for (int i = 0; i < n;) {
        const float token = buf[i];
        const int count = token == GL_POLYGON_TOKEN ? static_cast<int>(buf[i + 1]) : 1;
        const int first = token == GL_POLYGON_TOKEN ? i + 2 : i + 1;
        ASSERT_TRUE(token == GL_POLYGON_TOKEN || token == GL_POINT_TOKEN || token == GL_BITMAP_TOKEN) << token;
        for (int v = 0; v < count; ++v, ++vertices) {
          const float* f = &buf[first + 11 * v];  // x y z, r g b a, s t r q
          expectTex(f + 7, expected(k, f[0], f[1], given(f[0], f[1])), "feedback", f[0], f[1]);
        }
        i = first + 11 * count;
      }
      EXPECT_EQ(vertices, 1 + 6 + 4 + 1);  // the point, two triangles, the cut quad as one polygon, the bitmap
      // The raster position's coordinates as the query gives them.
      glTexCoord4fv(given(30, 40).data());
      glRasterPos2f(30, 40);
      float got[4];
      glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, got);
      expectTex(got, expected(k, 30, 40, given(30, 40)), "raster position", 30, 40);
      // The current coordinates stay as given.
      glGetFloatv(GL_CURRENT_TEXTURE_COORDS, got);
      expectTex(got, given(30, 40), "current", 30, 40);
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// A trip through feedback or selection and straight back, nothing drawn
// there, leaves later 1D texturing as it was: 8 texels red and blue in turn
// across a row, by immediate mode and by arrays, the target on during the
// trip or enabled after it.
TEST(FeedbackTexture, ATripThroughARenderModeLeaves1DTexturingAsItWas) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  constexpr int kRow = 64;
  GLubyte texels[8][4];
  for (int i = 0; i < 8; ++i) {
    const GLubyte red = i & 1 ? 0 : 255;
    texels[i][0] = red, texels[i][1] = 0, texels[i][2] = 255 - red, texels[i][3] = 255;
  }
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  const float quad[4][2] = {{0, 0}, {kRow, 0}, {kRow, 8}, {0, 8}}, s[4] = {0, 1, 1, 0};
  glVertexPointer(2, GL_FLOAT, 0, quad);
  glTexCoordPointer(1, GL_FLOAT, 0, s);
  struct Trip {
    const char* name;
    GLenum mode, type;
  };
  const Trip trips[] = {
      {"no trip", GL_RENDER, 0},
      {"feedback GL_2D", GL_FEEDBACK, GL_2D},
      {"feedback GL_3D_COLOR", GL_FEEDBACK, GL_3D_COLOR},
      {"feedback GL_3D_COLOR_TEXTURE", GL_FEEDBACK, GL_3D_COLOR_TEXTURE},
      {"feedback GL_4D_COLOR_TEXTURE", GL_FEEDBACK, GL_4D_COLOR_TEXTURE},
      {"selection", GL_SELECT, 0},
  };
  GLfloat feedback[64];
  GLuint select[16];
  for (const Trip& t : trips)
    for (bool onDuring : {false, true})
      for (bool arrays : {false, true}) {
        SCOPED_TRACE(testing::Message() << t.name << (onDuring ? ", 1D on during it" : ", 1D enabled after it")
                                        << (arrays ? ", arrays" : ", immediate"));
        if (onDuring) glEnable(GL_TEXTURE_1D);
        if (t.mode == GL_FEEDBACK) glFeedbackBuffer(64, t.type, feedback);
        if (t.mode == GL_SELECT) glSelectBuffer(16, select);
        glRenderMode(t.mode);
        glRenderMode(GL_RENDER);
        glEnable(GL_TEXTURE_1D);
        glClear(GL_COLOR_BUFFER_BIT);
        if (arrays) {
          glEnableClientState(GL_VERTEX_ARRAY), glEnableClientState(GL_TEXTURE_COORD_ARRAY);
          glDrawArrays(GL_QUADS, 0, 4);
          glDisableClientState(GL_VERTEX_ARRAY), glDisableClientState(GL_TEXTURE_COORD_ARRAY);
        } else {
          glBegin(GL_QUADS);
          for (int i = 0; i < 4; ++i) glTexCoord1f(s[i]), glVertex2fv(quad[i]);
          glEnd();
        }
        glDisable(GL_TEXTURE_1D);
        GLubyte row[kRow][4];
        glReadPixels(0, 4, kRow, 1, GL_RGBA, GL_UNSIGNED_BYTE, row);
        int wrong = 0;
        for (int x = 0; x < kRow; ++x) wrong += std::memcmp(row[x], texels[x * 8 / kRow], 3) != 0;
        EXPECT_EQ(wrong, 0) << "pixel 0: " << int(row[0][0]) << ", " << int(row[0][1]) << ", " << int(row[0][2]);
      }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
