// Edge flags of a polygon drawn as lines: each edge is drawn exactly when the
// flag of the vertex it starts from is set, the closing edge from the last
// vertex back to the first too. The flags come from glEdgeFlag, from an edge
// flag array or from a display list; the outline goes through the board, the
// host rasterizer (a stencil test), flat shading and a line stipple. Drawn
// as points, a polygon cut by a plane shows the vertices left of it.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <functional>
#include <string>
#include "window.h"

namespace {
// A square a quarter pixel off the pixel centres; edge e runs from vertex e to vertex e + 1.
const GLfloat kSquare[4][2] = {{60.25f, 60.25f}, {160.25f, 60.25f}, {160.25f, 140.25f}, {60.25f, 140.25f}};

// Lit pixels on the middle part of edge e; a pixel beside the edge counts for
// it (the host rasterizer may put a line a column off the board's).
int litOnEdge(int e) {
  const GLfloat* a = kSquare[e];
  const GLfloat* b = kSquare[(e + 1) & 3];
  const bool vertical = a[0] == b[0];
  int lit = 0;
  for (int i = 30; i < 70; ++i) {
    const float t = static_cast<float>(i) / 100;
    const int x = static_cast<int>(a[0] + (b[0] - a[0]) * t), y = static_cast<int>(a[1] + (b[1] - a[1]) * t);
    bool any = false;
    for (int d = -1; d <= 1; ++d) any |= PixelWindow::front(vertical ? x + d : x, vertical ? y : y + d) != 0;
    lit += any;
  }
  return lit;
}

void immediate(const GLboolean* flags) {
  glBegin(GL_POLYGON);
  for (int i = 0; i < 4; ++i) glEdgeFlag(flags[i]), glVertex2fv(kSquare[i]);
  glEnd();
}

void arrays(const GLboolean* flags, bool elements) {
  glVertexPointer(2, GL_FLOAT, 0, kSquare);
  glEdgeFlagPointer(0, flags);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_EDGE_FLAG_ARRAY);
  if (elements) {
    glBegin(GL_POLYGON);
    for (int i = 0; i < 4; ++i) glArrayElement(i);
    glEnd();
  } else {
    glDrawArrays(GL_POLYGON, 0, 4);
  }
  glDisableClientState(GL_EDGE_FLAG_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
  glEdgeFlag(GL_TRUE);
}

TEST(EdgeFlags, PolygonOutlineFollowsEveryVertexFlag) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  glLineStipple(1, 0xFF0F);
  const struct {
    const char* name;
    GLenum enable, shade;
  } paths[] = {{"board", 0, GL_SMOOTH},
               {"host rasterizer", GL_STENCIL_TEST, GL_SMOOTH},
               {"flat", 0, GL_FLAT},
               {"stippled", GL_LINE_STIPPLE, GL_SMOOTH}};
  const struct {
    const char* name;
    std::function<void(const GLboolean*)> draw;
  } sources[] = {{"glEdgeFlag", immediate},
                 {"glDrawArrays", [](const GLboolean* f) { arrays(f, false); }},
                 {"glArrayElement", [](const GLboolean* f) { arrays(f, true); }},
                 {"list", [](const GLboolean* f) {
                    glNewList(1, GL_COMPILE);
                    immediate(f);
                    glEndList();
                    glCallList(1);
                  }}};
  const GLboolean patterns[][4] = {
      {GL_TRUE, GL_TRUE, GL_TRUE, GL_FALSE}, {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE},  {GL_FALSE, GL_TRUE, GL_FALSE, GL_TRUE},
      {GL_TRUE, GL_FALSE, GL_TRUE, GL_FALSE}, {GL_FALSE, GL_FALSE, GL_FALSE, GL_TRUE},
  };
  for (const auto& path : paths) {
    if (path.enable) glEnable(path.enable);
    glShadeModel(path.shade);
    for (const auto& source : sources) {
      for (const auto& flags : patterns) {
        SCOPED_TRACE(std::string(path.name) + ", " + source.name + ", flags " + std::to_string(flags[0]) +
                     std::to_string(flags[1]) + std::to_string(flags[2]) + std::to_string(flags[3]));
        glClear(GL_COLOR_BUFFER_BIT);
        glColor3f(1, 1, 1);
        source.draw(flags);
        SwapBuffers(w.hdc);
        for (int e = 0; e < 4; ++e) {
          const int lit = litOnEdge(e);
          if (flags[e]) EXPECT_GE(lit, 20) << "edge " << e << " missing";
          else EXPECT_EQ(lit, 0) << "edge " << e << " drawn";
        }
      }
    }
    if (path.enable) glDisable(path.enable);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// In feedback the outline's edges come as line tokens, the closing edge only
// when the last vertex's flag is set.
TEST(EdgeFlags, FeedbackGivesTheFlaggedEdges) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  for (bool last : {false, true}) {
    SCOPED_TRACE(last ? "last flag set" : "last flag clear");
    const GLboolean flags[4] = {GL_TRUE, GL_TRUE, GL_TRUE, static_cast<GLboolean>(last)};
    GLfloat buf[64] = {};
    glFeedbackBuffer(64, GL_2D, buf);
    glRenderMode(GL_FEEDBACK);
    immediate(flags);
    const int n = glRenderMode(GL_RENDER);
    int lines = 0;
    bool closing = false;
    for (int i = 0; i + 4 < n + 1; i += 5) {
      ASSERT_TRUE(buf[i] == GL_LINE_TOKEN || buf[i] == GL_LINE_RESET_TOKEN) << "token " << buf[i];
      ++lines;
      const auto at = [&](int k, const GLfloat* v) {
        return std::fabs(buf[k] - v[0]) < 0.01f && std::fabs(buf[k + 1] - v[1]) < 0.01f;
      };
      closing |= at(i + 1, kSquare[3]) && at(i + 3, kSquare[0]);
    }
    EXPECT_EQ(lines, last ? 4 : 3);
    EXPECT_EQ(closing, last);
  }
  glEdgeFlag(GL_TRUE);
}

// Drawn as points and cut by a user plane, the square shows a point at each
// vertex of what is left of it, the two the cut makes included, and nowhere
// else: not where the cut crosses the square's inner diagonals.
TEST(EdgeFlags, PointsOfACutPolygonAreTheVerticesLeft) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glPolygonMode(GL_FRONT_AND_BACK, GL_POINT);
  glPointSize(3);
  const GLdouble plane[4] = {-1, -0.5, 0, 185};  // keeps x + y / 2 <= 185
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  const GLboolean all[4] = {GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE};
  const float cut[2][2] = {{185 - 60.25f / 2, 60.25f}, {185 - 140.25f / 2, 140.25f}};
  const float* expected[4] = {kSquare[0], cut[0], cut[1], kSquare[3]};
  const struct {
    const char* name;
    GLenum enable;
    bool list;
  } cases[] = {{"board", 0, false}, {"host rasterizer", GL_STENCIL_TEST, false}, {"list", 0, true}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.enable) glEnable(c.enable);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor3f(1, 1, 1);
    if (c.list) glNewList(1, GL_COMPILE);
    immediate(all);
    if (c.list) glEndList(), glCallList(1);
    SwapBuffers(w.hdc);
    int stray = 0, found[4] = {};
    for (int y = 50; y < 150; ++y)
      for (int x = 50; x < 170; ++x) {
        if (!PixelWindow::front(x, y)) continue;
        bool near = false;
        for (int k = 0; k < 4; ++k)
          if (std::fabs(x + 0.5f - expected[k][0]) < 2.5f && std::fabs(y + 0.5f - expected[k][1]) < 2.5f)
            near = true, ++found[k];
        stray += !near;
      }
    for (int k = 0; k < 4; ++k) EXPECT_GT(found[k], 0) << "no point at " << expected[k][0] << ", " << expected[k][1];
    EXPECT_EQ(stray, 0) << "pixels away from the vertices";
    if (c.enable) glDisable(c.enable);
  }
  glDisable(GL_CLIP_PLANE0);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
