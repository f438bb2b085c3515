// Feedback and selection at the clip volume's edges: a vertex on the right or
// top plane, and one clipping makes there, keeps its place on the viewport's
// edge, with colours and texture coordinates interpolated to that place; a
// point on the plane is inside.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <cmath>
#include <functional>
#include <vector>
#include "window.h"

namespace {
constexpr int kSize = 64;  // the viewport, one unit of the projection across

// Colour and texture coordinates linear in the position (x, y in 0..1.5).
std::array<float, 8> attributes(float x, float y) { return {x / 2, y / 2, 0.25f, 1, x, y, 0.5f, 1}; }
void attributesAt(float x, float y) {
  const std::array<float, 8> a = attributes(x, y);
  glColor4fv(&a[0]), glTexCoord4fv(&a[4]);
}
void vertex(float x, float y) { attributesAt(x, y), glVertex2f(x, y); }

struct Primitive {
  GLenum token;
  std::vector<std::array<float, 2>> v;  // window x, y
};

// A viewport of kSize pixels at the window's corner, one unit across.
void viewAtCorner() {
  glViewport(0, 0, kSize, kSize);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, 1, 0, 1, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
}

TEST(FeedbackEdges, VerticesOnTheRightAndTopPlanesKeepTheirPlace) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  viewAtCorner();
  const struct Case {
    const char* name;
    std::function<void()> draw;
    Primitive want;  // a polygon's vertices may start anywhere round it
    bool constant;   // every vertex has the attributes of (0, 0)
  } cases[] = {
      {"rectangle on the planes", [] { attributesAt(0, 0), glRectf(0, 0, 1, 1); },
       {GL_POLYGON_TOKEN, {{0, 0}, {64, 0}, {64, 64}, {0, 64}}}, true},
      {"triangle cut at x = 1 and y = 1",
       [] {
         glBegin(GL_TRIANGLES), vertex(0.25f, 0.25f), vertex(1.25f, 0.25f), vertex(0.25f, 1.25f), glEnd();
       },
       {GL_POLYGON_TOKEN, {{16, 16}, {64, 16}, {64, 32}, {32, 64}, {16, 64}}}, false},
      {"line across the right edge", [] { glBegin(GL_LINES), vertex(0.5f, 0.75f), vertex(1.5f, 0.25f), glEnd(); },
       {GL_LINE_RESET_TOKEN, {{32, 48}, {64, 32}}}, false},
      {"point on the corner", [] { glBegin(GL_POINTS), vertex(1, 1), glEnd(); }, {GL_POINT_TOKEN, {{64, 64}}}, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<GLfloat> buf(256);
    glFeedbackBuffer(static_cast<GLsizei>(buf.size()), GL_3D_COLOR_TEXTURE, buf.data());
    glRenderMode(GL_FEEDBACK);
    c.draw();
    const int n = glRenderMode(GL_RENDER);
    // Every vertex reported is one of those wanted (a polygon may come as
    // triangles, starting anywhere round it), and every one wanted is reported.
    std::vector<bool> seen(c.want.v.size());
    for (int i = 0; i < n;) {
      ASSERT_EQ(buf[i], static_cast<float>(c.want.token)) << "at " << i;
      const int head = c.want.token == GL_POLYGON_TOKEN ? 2 : 1;
      const int count = head == 2 ? static_cast<int>(buf[i + 1]) : c.want.token == GL_POINT_TOKEN ? 1 : 2;
      for (int k = 0; k < count; ++k) {
        const float* f = &buf[i + head + 11 * k];  // x y z, r g b a, s t r q
        bool known = false;
        for (size_t j = 0; j < c.want.v.size(); ++j)
          if (std::fabs(f[0] - c.want.v[j][0]) < 1e-3 && std::fabs(f[1] - c.want.v[j][1]) < 1e-3)
            known = seen[j] = true;
        EXPECT_TRUE(known) << "vertex at " << f[0] << ", " << f[1];
        const std::array<float, 8> a = c.constant ? attributes(0, 0) : attributes(f[0] / kSize, f[1] / kSize);
        for (int v = 0; v < 8; ++v)
          EXPECT_NEAR(f[3 + v], a[v], 1e-3) << "vertex at " << f[0] << ", " << f[1] << " value " << v;
      }
      i += head + 11 * count;
    }
    for (size_t j = 0; j < seen.size(); ++j)
      EXPECT_TRUE(seen[j]) << "no vertex at " << c.want.v[j][0] << ", " << c.want.v[j][1];
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under an orthographic projection and under a perspective one (the point at
// clip w 2).
TEST(FeedbackEdges, APointOnTheRightOrTopPlaneIsAHit) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  viewAtCorner();
  const struct Case {
    bool perspective;
    std::array<float, 3> p;
  } cases[] = {
      {false, {1, 0.5f, 0}}, {false, {0.5f, 1, 0}}, {false, {1, 1, 0}},
      {true, {2, 0, -2}},    {true, {0, 2, -2}},    {true, {2, 2, -2}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.perspective ? "perspective" : "orthographic") << " point at " << c.p[0]
                                    << ", " << c.p[1] << ", " << c.p[2]);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    c.perspective ? glFrustum(-1, 1, -1, 1, 1, 10) : glOrtho(0, 1, 0, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    GLuint buf[16] = {};
    glSelectBuffer(16, buf);
    glRenderMode(GL_SELECT);
    glInitNames();
    glPushName(7);
    glBegin(GL_POINTS), glVertex3fv(c.p.data()), glEnd();
    ASSERT_EQ(glRenderMode(GL_RENDER), 1);
    EXPECT_EQ(buf[0], 1u);
    EXPECT_EQ(buf[3], 7u);
  }
}
}  // namespace
