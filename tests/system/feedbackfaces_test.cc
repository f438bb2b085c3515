// Feedback of filled primitives as programs that sort or cull from it read
// it: every polygon comes with the winding of the face drawn (counter-clockwise
// for a front face here, clockwise for a back face), whole or clipped at the
// window's edge; a primitive the clipper cuts as one polygon; a strip's
// triangles in OpenGL's vertex order; and vertices the clipper makes carry
// texture coordinates interpolated as positions are.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>
#include "window.h"

namespace {
struct Shape {
  GLenum mode;
  std::vector<std::array<float, 2>> v;  // counter-clockwise faces
};

const Shape kShapes[] = {
    {GL_TRIANGLES, {{0, 0}, {40, 0}, {0, 40}, {50, 10}, {90, 10}, {70, 50}}},
    {GL_TRIANGLE_STRIP, {{0, 20}, {0, 0}, {20, 20}, {20, 0}, {40, 20}, {40, 0}, {60, 20}}},
    {GL_TRIANGLE_FAN, {{50, 50}, {100, 50}, {85, 85}, {50, 100}, {15, 85}, {0, 50}}},
    {GL_QUADS, {{0, 0}, {30, 0}, {30, 30}, {0, 30}, {40, 0}, {80, 0}, {80, 40}, {40, 40}}},
    {GL_QUAD_STRIP, {{0, 20}, {0, 0}, {20, 20}, {20, 0}, {40, 20}, {40, 0}}},
    {GL_POLYGON, {{0, 0}, {60, 0}, {80, 30}, {40, 60}, {0, 40}}},
};

struct Polygon {
  std::vector<std::array<float, 2>> v;
  double area() const {
    double a = 0;
    for (size_t i = 0; i < v.size(); ++i) {
      const auto& p = v[i];
      const auto& q = v[(i + 1) % v.size()];
      a += static_cast<double>(p[0]) * q[1] - static_cast<double>(q[0]) * p[1];
    }
    return a / 2;
  }
};

// The shape at (x, y), mirrored in x for a back face, in 2D feedback.
std::vector<Polygon> feedbackOf(const Shape& s, float x, float y, bool back) {
  std::vector<GLfloat> buf(4096);
  glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_2D, buf.data());
  glRenderMode(GL_FEEDBACK);
  glBegin(s.mode);
  for (const auto& p : s.v) glVertex2f(x + (back ? 100 - p[0] : p[0]), y + p[1]);
  glEnd();
  const int n = glRenderMode(GL_RENDER);
  std::vector<Polygon> out;
  for (int i = 0; i < n;) {
    EXPECT_EQ(buf[i], static_cast<float>(GL_POLYGON_TOKEN)) << "at " << i;
    if (buf[i] != GL_POLYGON_TOKEN) break;
    const int count = static_cast<int>(buf[i + 1]);
    Polygon p;
    for (int k = 0; k < count; ++k) p.v.push_back({buf[i + 2 + 2 * k], buf[i + 3 + 2 * k]});
    out.push_back(p);
    i += 2 + 2 * count;
  }
  return out;
}

TEST(FeedbackFaces, EveryPolygonHasTheWindingOfItsFace) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  for (const Shape& s : kShapes) {
    for (bool clipped : {false, true}) {
      for (bool back : {false, true}) {
        SCOPED_TRACE("mode " + std::to_string(s.mode) + (clipped ? " clipped" : "") + (back ? " back" : " front"));
        // Clipped: a third of the shape lies left of the window.
        const std::vector<Polygon> polys = feedbackOf(s, clipped ? -30.0f : 100.0f, 100, back);
        ASSERT_FALSE(polys.empty());
        for (size_t i = 0; i < polys.size(); ++i) {
          const double a = polys[i].area();
          // (a sliver the clipper cuts at a corner has no winding to keep)
          if (std::fabs(a) > 0.01) {
            EXPECT_TRUE(back ? a < 0 : a > 0) << "polygon " << i << " area " << a;
          }
        }
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Triangle i of a strip is (v[i], v[i+1], v[i+2]) for even i and
// (v[i+1], v[i], v[i+2]) for odd i.
TEST(FeedbackFaces, StripTrianglesInOpenGLOrder) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const Shape& s = kShapes[1];
  const std::vector<Polygon> polys = feedbackOf(s, 100, 100, false);
  ASSERT_EQ(polys.size(), s.v.size() - 2);
  for (size_t i = 0; i < polys.size(); ++i) {
    const size_t order[3] = {i % 2 ? i + 1 : i, i % 2 ? i : i + 1, i + 2};
    ASSERT_EQ(polys[i].v.size(), 3u);
    for (int k = 0; k < 3; ++k) {
      EXPECT_NEAR(polys[i].v[k][0], 100 + s.v[order[k]][0], 1e-3) << "triangle " << i << " vertex " << k;
      EXPECT_NEAR(polys[i].v[k][1], 100 + s.v[order[k]][1], 1e-3) << "triangle " << i << " vertex " << k;
    }
  }
}

// A primitive the window's left edge cuts is fed back as one polygon, as
// OpenGL clips it: the vertices inside and the two on the edge, round the
// primitive in its own order. Each case inherits the one before; the last has room for
// the record's head and two vertices only, and its count is still the whole
// polygon's.
TEST(FeedbackFaces, AClippedPrimitiveIsOnePolygon) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  using Points = std::vector<std::array<double, 2>>;
  // The polygon left of x = 0 cut off (the clipped edge lies within a tenth
  // of a pixel of it, where the board's bounds put it).
  const auto clipLeft = [](const Points& in) {
    Points out;
    for (size_t i = 0; i < in.size(); ++i) {
      const auto& a = in[i];
      const auto& b = in[(i + 1) % in.size()];
      if (a[0] >= 0) out.push_back(a);
      if ((a[0] >= 0) != (b[0] >= 0)) {
        const double t = a[0] / (a[0] - b[0]);
        out.push_back({0, a[1] + t * (b[1] - a[1])});
      }
    }
    return out;
  };
  struct Case {
    const char* name;
    GLenum mode;
    Points v;
    GLsizei room;  // floats of feedback buffer
  } cases[] = {
      {"triangle, one vertex outside", GL_TRIANGLES, {{-20, 10}, {60, 20}, {30, 70}}, 256},
      {"triangle, two vertices outside", GL_TRIANGLES, {{-20, 10}, {60, 40}, {-10, 70}}, 256},
      {"quad across the edge", GL_QUADS, {{-30, 10}, {50, 10}, {50, 60}, {-30, 60}}, 256},
      {"quad, a corner outside", GL_QUADS, {{-10, 30}, {40, 10}, {60, 60}, {20, 80}}, 256},
      {"polygon of three", GL_POLYGON, {{-25, 50}, {40, 20}, {40, 90}}, 256},
      {"triangle, little room", GL_TRIANGLES, {{-20, 10}, {60, 20}, {30, 70}}, 2 + 2 * 2},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Points want = clipLeft(c.v);
    std::vector<GLfloat> buf(c.room + 1, -1.0f);
    glFeedbackBuffer(c.room, GL_2D, buf.data());
    glRenderMode(GL_FEEDBACK);
    glBegin(c.mode);
    for (const auto& p : c.v) glVertex2d(p[0], p[1]);
    glEnd();
    const int n = glRenderMode(GL_RENDER);
    ASSERT_EQ(buf[0], static_cast<float>(GL_POLYGON_TOKEN));
    ASSERT_EQ(buf[1], static_cast<float>(want.size()));
    const int written = (n < 0 ? c.room : n) - 2;
    EXPECT_EQ(written, std::min<int>(c.room - 2, 2 * static_cast<int>(want.size())));
    // The vertices written follow the polygon round from one of its vertices.
    const auto near = [&](int k, size_t r) {
      return std::fabs(buf[2 + 2 * k] - want[(k + r) % want.size()][0]) < 0.1 &&
             std::fabs(buf[3 + 2 * k] - want[(k + r) % want.size()][1]) < 0.1;
    };
    bool found = false;
    for (size_t r = 0; r < want.size() && !found; ++r) {
      found = true;
      for (int k = 0; 2 * k + 1 < written; ++k) found = found && near(k, r);
    }
    EXPECT_TRUE(found) << "first vertex at " << buf[2] << ", " << buf[3];
    EXPECT_EQ(buf[c.room], -1.0f) << "nothing past the buffer";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Texture coordinates linear in the position (s = x / 200, t = y / 200,
// r = 1/4 + x / 400, q = 1): every vertex the feedback reports, those the
// clipper made at the window's left and bottom edges too, has the values of
// its own position. Texturing on and off.
TEST(FeedbackFaces, ClippedVerticesCarryInterpolatedTextureCoordinates) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLubyte texels[16] = {};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  const auto tex = [](float x, float y) { return std::array<float, 4>{x / 200, y / 200, 0.25f + x / 400, 1}; };
  for (bool texturing : {false, true}) {
    SCOPED_TRACE(texturing ? "texturing" : "no texturing");
    texturing ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
    std::vector<GLfloat> buf(1024);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
    const float v[4][2] = {{-40, -20}, {120, -30}, {140, 100}, {-20, 90}};
    glBegin(GL_QUADS);
    for (const auto& p : v) glTexCoord4fv(tex(p[0], p[1]).data()), glVertex2fv(p);
    glEnd();
    const int n = glRenderMode(GL_RENDER);
    int vertices = 0;
    for (int i = 0; i < n;) {
      ASSERT_EQ(buf[i], static_cast<float>(GL_POLYGON_TOKEN));
      const int count = static_cast<int>(buf[i + 1]);
      for (int k = 0; k < count; ++k, ++vertices) {
        const float* f = &buf[i + 2 + 11 * k];  // x y z, r g b a, s t r q
        const std::array<float, 4> want = tex(f[0], f[1]);
        for (int c = 0; c < 4; ++c)
          EXPECT_NEAR(f[7 + c], want[c], 2e-3) << "vertex at " << f[0] << ", " << f[1] << " coordinate " << c;
      }
      i += 2 + 11 * count;
    }
    EXPECT_EQ(vertices, 4);  // the quad cut at two edges: one polygon of four
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// Feedback colours are those of rasterization: clamped to 0..1, and under
// flat shading every vertex of a line or polygon carries the colour of the
// primitive's provoking vertex (the last of a line or triangle, of a quad the
// fourth, of a polygon or a loop's closing segment the first), filled and in
// polygon line mode, each case drawn after the one before in one context.
TEST(FeedbackFaces, ColoursAreClampedAndFlatShadedByTheProvokingVertex) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  constexpr int kN = 8;
  // (vertex k's colour: red k / 8, green 1.5 - k / 8 clamped, blue -k or k above 0, alpha 1)
  const auto colour = [](int k) {
    return std::array<float, 4>{k / 8.0f, 1.5f - k / 8.0f, k % 2 ? -1.0f : k / 16.0f, 1.0f};
  };
  const auto clamped = [&](int k) {
    std::array<float, 4> c = colour(k);
    for (float& x : c) x = std::clamp(x, 0.0f, 1.0f);
    return c;
  };
  struct Case {
    GLenum mode;
    GLenum polygonMode;
    std::vector<int> provoking;  // of each primitive fed back, in order (a quad's two triangles each)
  } cases[] = {
      {GL_LINES, GL_FILL, {1, 3, 5, 7}},
      {GL_LINE_STRIP, GL_FILL, {1, 2, 3, 4, 5, 6, 7}},
      {GL_LINE_LOOP, GL_FILL, {1, 2, 3, 4, 5, 6, 7, 0}},
      {GL_TRIANGLES, GL_FILL, {2, 5}},
      {GL_TRIANGLE_STRIP, GL_FILL, {2, 3, 4, 5, 6, 7}},
      {GL_TRIANGLE_FAN, GL_FILL, {2, 3, 4, 5, 6, 7}},
      {GL_QUADS, GL_FILL, {3, 3, 7, 7}},
      {GL_QUAD_STRIP, GL_FILL, {3, 3, 5, 5, 7, 7}},
      {GL_POLYGON, GL_FILL, {0, 0, 0, 0, 0, 0}},
      {GL_TRIANGLES, GL_LINE, {2, 2, 2, 5, 5, 5}},
  };
  for (bool flat : {false, true}) {
    glShadeModel(flat ? GL_FLAT : GL_SMOOTH);
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << (flat ? "flat" : "smooth") << " mode " << c.mode << " polygon mode "
                                      << c.polygonMode);
      glPolygonMode(GL_FRONT_AND_BACK, c.polygonMode);
      std::vector<GLfloat> buf(1024);
      glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR, buf.data());
      glRenderMode(GL_FEEDBACK);
      glBegin(c.mode);
      // (round a circle, counter-clockwise: every primitive a front face)
      for (int k = 0; k < kN; ++k) {
        glColor4fv(colour(k).data());
        const double a = 6.2831853 * k / kN;
        glVertex2d(100 + 60 * std::cos(a), 100 + 60 * std::sin(a));
      }
      glEnd();
      const int n = glRenderMode(GL_RENDER);
      size_t primitive = 0;
      for (int i = 0; i < n; ++primitive) {
        const bool line = buf[i] == GL_LINE_TOKEN || buf[i] == GL_LINE_RESET_TOKEN;
        ASSERT_TRUE(line || buf[i] == GL_POLYGON_TOKEN) << "at " << i;
        const int count = line ? 2 : static_cast<int>(buf[i + 1]);
        i += line ? 1 : 2;
        ASSERT_LT(primitive, c.provoking.size());
        for (int k = 0; k < count; ++k, i += 7) {
          // (smooth: the vertex's own colour, found by its position)
          const double a = std::atan2(buf[i + 1] - 100.0, buf[i] - 100.0);
          const int own = static_cast<int>(std::lround((a < 0 ? a + 6.2831853 : a) / 6.2831853 * kN)) % kN;
          const std::array<float, 4> want = clamped(flat ? c.provoking[primitive] : own);
          for (int j = 0; j < 4; ++j)
            EXPECT_NEAR(buf[i + 3 + j], want[j], 1e-5) << "primitive " << primitive << " vertex " << k << " channel " << j;
        }
      }
      EXPECT_EQ(primitive, c.provoking.size());
    }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
