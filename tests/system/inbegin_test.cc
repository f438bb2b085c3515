// Between glBegin and glEnd only the vertex, attribute, material, evaluator
// point, array element and list call commands are allowed; every other command
// reports GL_INVALID_OPERATION there and does nothing, given by the program or
// replayed there from a display list. Each command in one context, one after
// the other, so that a command that wrongly takes effect shows in the next.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <utility>
#include <vector>
#include "window.h"

namespace {
struct Command {
  const char* name;
  std::function<void()> issue;
};

const GLubyte kTexels[4 * 4] = {255, 0, 0, 255, 0, 255, 0, 255, 0, 0, 255, 255, 255, 255, 255, 255};
const GLfloat kMatrix[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
const GLfloat kFour[4] = {0.5f, 0.5f, 0.5f, 1};
const GLdouble kPlane[4] = {1, 0, 0, 0};
const GLfloat kControl[2 * 3] = {0, 0, 0, 1, 1, 0};
const GLubyte kStipple[128] = {};
const GLfloat kMap[2] = {0, 1};
const GLuint kName = 1;
const GLfloat kPoints[3 * 2] = {5, 5, 30, 5, 5, 30};
const GLubyte kIndices[3] = {0, 1, 2};
const GLfloat kControl2[2 * 2 * 3] = {0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0};
const GLclampf kPriority = 0.5f;

const Command kForbidden[] = {
    {"glTexImage1D", [] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }},
    {"glTexImage2D", [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }},
    {"glTexImage1D without texels", [] { glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
    {"glTexImage2D without texels",
     [] { glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr); }},
    {"glTexSubImage1D", [] { glTexSubImage1D(GL_TEXTURE_1D, 0, 0, 1, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }},
    {"glTexSubImage2D", [] { glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }},
    {"glCopyTexImage1D", [] { glCopyTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 0, 0, 4, 0); }},
    {"glCopyTexImage2D", [] { glCopyTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 0, 0, 2, 2, 0); }},
    {"glCopyTexSubImage1D", [] { glCopyTexSubImage1D(GL_TEXTURE_1D, 0, 0, 0, 0, 1); }},
    {"glCopyTexSubImage2D", [] { glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, 1, 1); }},
    {"glTexParameteri", [] { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }},
    {"glTexEnvi", [] { glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); }},
    {"glTexGeni", [] { glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR); }},
    {"glBindTexture", [] { glBindTexture(GL_TEXTURE_2D, 7); }},
    {"glPrioritizeTextures", [] { glPrioritizeTextures(1, &kName, &kPriority); }},
    {"glEnable", [] { glEnable(GL_CULL_FACE); }},
    {"glDisable", [] { glDisable(GL_DITHER); }},
    {"glShadeModel", [] { glShadeModel(GL_FLAT); }},
    {"glLightfv", [] { glLightfv(GL_LIGHT0, GL_DIFFUSE, kFour); }},
    {"glLightModelfv", [] { glLightModelfv(GL_LIGHT_MODEL_AMBIENT, kFour); }},
    {"glColorMaterial", [] { glColorMaterial(GL_FRONT, GL_EMISSION); }},
    {"glFogf", [] { glFogf(GL_FOG_DENSITY, 0.25f); }},
    {"glPointSize", [] { glPointSize(3); }},
    {"glLineWidth", [] { glLineWidth(3); }},
    {"glLineStipple", [] { glLineStipple(2, 0x0F0F); }},
    {"glPolygonMode", [] { glPolygonMode(GL_FRONT, GL_LINE); }},
    {"glPolygonOffset", [] { glPolygonOffset(1, 1); }},
    {"glPolygonStipple", [] { glPolygonStipple(kStipple); }},
    {"glCullFace", [] { glCullFace(GL_FRONT); }},
    {"glFrontFace", [] { glFrontFace(GL_CW); }},
    {"glClipPlane", [] { glClipPlane(GL_CLIP_PLANE0, kPlane); }},
    {"glMatrixMode", [] { glMatrixMode(GL_TEXTURE); }},
    {"glLoadIdentity", [] { glLoadIdentity(); }},
    {"glLoadMatrixf", [] { glLoadMatrixf(kMatrix); }},
    {"glMultMatrixf", [] { glMultMatrixf(kMatrix); }},
    {"glTranslatef", [] { glTranslatef(1, 0, 0); }},
    {"glRotatef", [] { glRotatef(30, 0, 0, 1); }},
    {"glScalef", [] { glScalef(2, 2, 2); }},
    {"glOrtho", [] { glOrtho(-1, 1, -1, 1, -1, 1); }},
    {"glFrustum", [] { glFrustum(-1, 1, -1, 1, 1, 2); }},
    {"glPushMatrix", [] { glPushMatrix(); }},
    {"glPopMatrix", [] { glPopMatrix(); }},
    {"glViewport", [] { glViewport(0, 0, 10, 10); }},
    {"glDepthRange", [] { glDepthRange(0.25, 0.75); }},
    {"glScissor", [] { glScissor(0, 0, 10, 10); }},
    {"glAlphaFunc", [] { glAlphaFunc(GL_GREATER, 0.5f); }},
    {"glStencilFunc", [] { glStencilFunc(GL_EQUAL, 1, 0xFF); }},
    {"glStencilOp", [] { glStencilOp(GL_KEEP, GL_KEEP, GL_INCR); }},
    {"glStencilMask", [] { glStencilMask(0x0F); }},
    {"glDepthFunc", [] { glDepthFunc(GL_ALWAYS); }},
    {"glDepthMask", [] { glDepthMask(GL_FALSE); }},
    {"glBlendFunc", [] { glBlendFunc(GL_ONE, GL_ONE); }},
    {"glLogicOp", [] { glLogicOp(GL_XOR); }},
    {"glColorMask", [] { glColorMask(GL_TRUE, GL_FALSE, GL_TRUE, GL_TRUE); }},
    {"glIndexMask", [] { glIndexMask(0x0F); }},
    {"glDrawBuffer", [] { glDrawBuffer(GL_FRONT); }},
    {"glReadBuffer", [] { glReadBuffer(GL_FRONT); }},
    {"glClearColor", [] { glClearColor(0.5f, 0, 0, 1); }},
    {"glClearDepth", [] { glClearDepth(0.5); }},
    {"glClearStencil", [] { glClearStencil(3); }},
    {"glClearIndex", [] { glClearIndex(2); }},
    {"glClearAccum", [] { glClearAccum(0.5f, 0, 0, 0); }},
    {"glClear", [] { glClear(GL_COLOR_BUFFER_BIT); }},
    {"glAccum", [] { glAccum(GL_LOAD, 1); }},
    {"glHint", [] { glHint(GL_FOG_HINT, GL_NICEST); }},
    {"glPushAttrib", [] { glPushAttrib(GL_ENABLE_BIT); }},
    {"glPopAttrib", [] { glPopAttrib(); }},
    {"glPixelTransferf", [] { glPixelTransferf(GL_RED_SCALE, 0.5f); }},
    {"glPixelZoom", [] { glPixelZoom(2, 2); }},
    {"glPixelMapfv", [] { glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, kMap); }},
    {"glRasterPos2f", [] { glRasterPos2f(5, 5); }},
    {"glBitmap", [] { glBitmap(8, 1, 0, 0, 1, 0, kTexels); }},
    {"glBitmap without bits", [] { glBitmap(0, 0, 0, 0, 1, 0, nullptr); }},
    {"glDrawPixels", [] { glDrawPixels(1, 1, GL_RGBA, GL_UNSIGNED_BYTE, kTexels); }},
    {"glCopyPixels", [] { glCopyPixels(0, 0, 1, 1, GL_COLOR); }},
    {"glRectf", [] { glRectf(0, 0, 10, 10); }},
    {"glMap1f", [] { glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, kControl); }},
    {"glMapGrid1f", [] { glMapGrid1f(4, 0, 1); }},
    {"glEvalMesh1", [] { glEvalMesh1(GL_POINT, 0, 1); }},
    {"glMap2f", [] { glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 2, 0, 1, 6, 2, kControl2); }},
    {"glMapGrid2f", [] { glMapGrid2f(2, 0, 1, 2, 0, 1); }},
    {"glEvalMesh2", [] { glEvalMesh2(GL_FILL, 0, 1, 0, 1); }},
    {"glDrawArrays", [] { glDrawArrays(GL_TRIANGLES, 0, 3); }},
    {"glDrawElements", [] { glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, kIndices); }},
    {"glInitNames", [] { glInitNames(); }},
    {"glPushName", [] { glPushName(3); }},
    {"glPopName", [] { glPopName(); }},
    {"glLoadName", [] { glLoadName(4); }},
    {"glPassThrough", [] { glPassThrough(1); }},
    {"glListBase", [] { glListBase(100); }},
    {"glBegin", [] { glBegin(GL_POINTS); }},
};

void vertices() {
  glVertex2f(10, 10);
  glVertex2f(20, 10);
}

TEST(InBegin, ForbiddenCommandsFailGivenOrReplayed) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  glVertexPointer(2, GL_FLOAT, 0, kPoints);
  glEnableClientState(GL_VERTEX_ARRAY);
  ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  const GLuint list = glGenLists(1);
  for (const Command& c : kForbidden) {
    for (bool listed : {false, true}) {
      SCOPED_TRACE(std::string(c.name) + (listed ? " replayed from a list" : " given"));
      if (listed) {
        glNewList(list, GL_COMPILE);
        c.issue();
        glEndList();
        ASSERT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << "compiling";
      }
      glBegin(GL_LINES);
      vertices();
      listed ? glCallList(list) : c.issue();
      vertices();
      glEnd();
      // (glGetError itself is forbidden inside.)
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_OPERATION));
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
  glDeleteLists(list, 1);
}
// A listed glTexImage without texels replayed outside glBegin/glEnd defines
// the level's size as the command given outside a list does.
TEST(InBegin, ListedTexImageWithoutTexelsDefinesTheLevel) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 16, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
  glEndList();
  GLint width = 0, height = 0;
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 0) << "compiling executes nothing";
  glCallList(list);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
  glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
  EXPECT_EQ(width, 8);
  EXPECT_EQ(height, 4);
  glGetTexLevelParameteriv(GL_TEXTURE_1D, 0, GL_TEXTURE_WIDTH, &width);
  EXPECT_EQ(width, 16);
  glDeleteLists(list, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glVertex3f, glColor3f and glNormal3f as a program gives them, one state
// after another in one context: a vertex outside glBegin/glEnd draws nothing
// and leaves the next primitive as it was, a vertex inside sends its position
// and colour, a list being compiled (with or without executing) records them,
// and after it the calls go straight to the pipeline again.
TEST(InBegin, VertexCommandsDrawOnlyInsideBeginAndListsRecordThem) {
  BoardTestReset();
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  const auto triangle = [](float x, float c) {
    glBegin(GL_TRIANGLES);
    glColor3f(c, 0.5f, 0.25f), glNormal3f(0, 0, 1), glVertex3f(x, 10, 0);
    glColor3f(0.5f, c, 0.25f), glVertex3f(x + 20, 10, 0);
    glColor3f(0.25f, 0.5f, c), glVertex3f(x, 30, 0);
    glEnd();
  };
  // What the board received since the last look: each triangle's x and its first colour.
  const auto drawn = [] {
    glFlush();
    std::string out;
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      EXPECT_EQ(p.count, 3);
      const BoardVertex* v = p.v;
      out += std::to_string(static_cast<int>(v[0].x)) + ":" + std::to_string(static_cast<int>(v[0].r)) + "," +
             std::to_string(static_cast<int>(v[1].g)) + "," + std::to_string(static_cast<int>(v[2].b)) + ";";
      EXPECT_NEAR(v[1].x - v[0].x, 20, 1e-3);
      EXPECT_NEAR(v[0].y - v[2].y, 20, 1e-3);  // (the board counts y down)
    }
    BoardTestReset();
    return out;
  };
  drawn();
  glVertex3f(100, 100, 0);
  EXPECT_EQ(drawn(), "");
  triangle(10, 0.75f);
  glVertex3f(100, 100, 0);
  glColor3f(1, 1, 1);
  EXPECT_EQ(drawn(), "10:192,192,192;");
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  triangle(40, 1);
  glEndList();
  EXPECT_EQ(drawn(), "");
  glNewList(list + 0, GL_COMPILE_AND_EXECUTE);
  triangle(70, 0.5f);
  glEndList();
  EXPECT_EQ(drawn(), "70:128,128,128;");
  glCallList(list);
  triangle(100, 0.25f);
  EXPECT_EQ(drawn(), "70:128,128,128;100:64,64,64;");
  glDeleteLists(list, 1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The vertex entry's cases in one context, each inheriting what the one before
// left: unlit and lit by one light with colour material, under glOrtho and
// glFrustum.
struct VertexCase {
  const char* name;
  bool persp, lit;
};
const VertexCase kVertexCases[] = {
    {"glOrtho, unlit", false, false},
    {"glOrtho, one light", false, true},
    {"glFrustum, unlit", true, false},
    {"glFrustum, one light", true, true},
    {"glOrtho, unlit again", false, false},
};
void setUp(const VertexCase& c) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (c.persp) glFrustum(0, Window::kWidth, 0, Window::kHeight, 1, 3);
  else glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  if (c.lit) glEnable(GL_LIGHTING), glEnable(GL_LIGHT0), glEnable(GL_COLOR_MATERIAL);
  else glDisable(GL_LIGHTING), glDisable(GL_COLOR_MATERIAL);
}
// A vertex at window (x, y) as a program gives it: colour, normal, position.
// Under the frustum it lies at eye z = -2, where window coordinates are half
// the object's.
void vertexOf(const VertexCase& c, double x, double y) {
  const float scale = c.persp ? 2.0f : 1.0f;
  glColor3f(0.5f, 0.75f, 1), glNormal3f(0, 0, 1);
  glVertex3f(static_cast<float>(x) * scale, static_cast<float>(y) * scale, c.persp ? -2.0f : 0.0f);
}

// The area of the triangle (a, b, c) that lies inside the window, by OpenGL's
// clipping: the triangle cut by each side of the window in turn.
double insideArea(const double (&a)[2], const double (&b)[2], const double (&c)[2]) {
  std::vector<std::array<double, 2>> poly = {{a[0], a[1]}, {b[0], b[1]}, {c[0], c[1]}};
  const double limit[4] = {0, Window::kWidth, 0, Window::kHeight};
  for (int side = 0; side < 4; ++side) {
    const int axis = side / 2;
    const auto in = [&](const std::array<double, 2>& p) { return side % 2 ? p[axis] <= limit[side] : p[axis] >= limit[side]; };
    std::vector<std::array<double, 2>> out;
    for (size_t i = 0; i < poly.size(); ++i) {
      const auto& p = poly[i];
      const auto& q = poly[(i + 1) % poly.size()];
      if (in(p)) out.push_back(p);
      if (in(p) != in(q)) {
        const double t = (limit[side] - p[axis]) / (q[axis] - p[axis]);
        out.push_back({p[0] + t * (q[0] - p[0]), p[1] + t * (q[1] - p[1])});
      }
    }
    poly = out;
  }
  double twice = 0;
  for (size_t i = 0; i < poly.size(); ++i) {
    const auto& p = poly[i];
    const auto& q = poly[(i + 1) % poly.size()];
    twice += p[0] * q[1] - q[0] * p[1];
  }
  return std::fabs(twice) / 2;
}

// glVertex3f inside glBegin/glEnd, unlit and lit, under both projections, in
// one context: a strip whose fourth vertex lies beyond the window's right edge
// and whose fifth lies inside again, then a strip wholly inside. What shows of
// the first is what OpenGL's clipping leaves of its triangles (the area of the
// board's triangles inside the window, which may reach past it, against that
// of the given ones moved by the viewport's nudge), and the strip after it is
// drawn where it is given.
TEST(InBegin, AStripLeavingTheWindowHalfWayThenOneInside) {
  BoardTestReset();
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  const double kLeaving[5][2] = {{250, 20}, {290, 20}, {250, 60}, {400, 60}, {290, 100}};
  const double kInside[4][2] = {{20, 120}, {60, 120}, {20, 160}, {60, 160}};
  for (const VertexCase& c : kVertexCases) {
    SCOPED_TRACE(c.name);
    const auto strip = [&](const auto& vertices) {
      glBegin(GL_TRIANGLE_STRIP);
      for (const auto& v : vertices) vertexOf(c, v[0], v[1]);
      glEnd();
    };
    setUp(c);
    BoardTestReset();
    strip(kLeaving);
    glFlush();
    double expected = 0, drawn = 0;
    double nudged[5][2];
    for (int i = 0; i < 5; ++i) nudged[i][0] = kLeaving[i][0] + 0.063, nudged[i][1] = kLeaving[i][1] + 0.001;
    for (int i = 0; i + 2 < 5; ++i) expected += insideArea(nudged[i], nudged[i + 1], nudged[i + 2]);
    for (const BoardPrimitive& p : BoardTestPrimitives()) {
      ASSERT_EQ(p.count, 3);
      double t[3][2];
      for (int k = 0; k < 3; ++k) t[k][0] = p.v[k].x, t[k][1] = Window::kTop + Window::kHeight - p.v[k].y;
      drawn += insideArea(t[0], t[1], t[2]);
    }
    EXPECT_NEAR(drawn, expected, 0.5);
    BoardTestReset();
    strip(kInside);
    glFlush();
    // Triangles (0, 1, 2) and (1, 2, 3) of the strip, their vertices in any
    // order; the board counts y down from the screen's top.
    const std::vector<BoardPrimitive> inside = BoardTestPrimitives();
    ASSERT_EQ(inside.size(), 2u);
    for (int i = 0; i < 2; ++i)
      for (const BoardVertex& v : inside[i].v) {
        const double x = v.x, y = Window::kTop + Window::kHeight - v.y;
        int match = -1;
        for (int k = i; k < i + 3; ++k)
          if (std::fabs(x - kInside[k][0]) < 0.1 && std::fabs(y - kInside[k][1]) < 0.1) match = k;
        EXPECT_GE(match, 0) << "triangle " << i << " has a vertex at " << x << ", " << y;
      }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Triangles enough to fill the DMA buffers several times over in one
// glBegin/glEnd: each is drawn where it is given, across every flush.
TEST(InBegin, TrianglesFillingTheBuffersManyTimes) {
  BoardTestReset();
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  constexpr int kTriangles = 4000;
  const auto corner = [](int i, int k, double& x, double& y) {
    x = 10 + (i % 29) * 10 + (k == 1 ? 6 : 0), y = 10 + (i / 29 % 21) * 10 + (k == 2 ? 6 : 0);
  };
  for (const VertexCase& c : kVertexCases) {
    SCOPED_TRACE(c.name);
    setUp(c);
    BoardTestReset();
    glBegin(GL_TRIANGLES);
    for (int i = 0; i < kTriangles; ++i)
      for (int k = 0; k < 3; ++k) {
        double x, y;
        corner(i, k, x, y);
        vertexOf(c, x, y);
      }
    glEnd();
    glFinish();
    const std::vector<BoardPrimitive> drawn = BoardTestPrimitives();
    ASSERT_EQ(drawn.size(), size_t{kTriangles});
    int wrong = 0;
    for (int i = 0; i < kTriangles; ++i)
      for (int k = 0; k < 3; ++k) {
        double x, y;
        corner(i, k, x, y);
        const BoardVertex& v = drawn[i].v[k];
        if (std::fabs(v.x - x) > 0.1 || std::fabs(Window::kTop + Window::kHeight - v.y - y) > 0.1) ++wrong;
      }
    EXPECT_EQ(wrong, 0);
    EXPECT_GT(BoardTestCounters().submissions, 3u);
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// Two-component vertices (each form, and glRect) whose records inherit the
// colour and texture coordinates given once before glBegin, against the same
// quad given with glVertex3f and both attributes at every vertex: the same
// packets, filled or outlined, textured or not, under glOrtho and glFrustum;
// outside glBegin/glEnd the forms draw nothing.
struct TwoCase {
  const char* name;
  bool persp, textured, outlined;
};
const TwoCase kTwoCases[] = {
    {"glOrtho", false, false, false},          {"glOrtho, textured", false, true, false},
    {"glFrustum, textured", true, true, false}, {"glFrustum, outlined", true, false, true},
    {"glOrtho, outlined", false, false, true}, {"glFrustum", true, false, false},
};
const std::pair<const char*, std::function<void(float, float)>> kTwoForms[] = {
    {"glVertex2f", [](float x, float y) { glVertex2f(x, y); }},
    {"glVertex2fv", [](float x, float y) { const GLfloat v[2] = {x, y}; glVertex2fv(v); }},
    {"glVertex2i", [](float x, float y) { glVertex2i(static_cast<GLint>(x), static_cast<GLint>(y)); }},
    {"glVertex2d", [](float x, float y) { glVertex2d(x, y); }},
};
std::string packets() {
  glFinish();
  std::string out;
  for (const BoardPrimitive& p : BoardTestPrimitives()) {
    out += std::to_string(p.kind) + "/" + std::to_string(p.command) + ":";
    for (int i = 0; i < p.count; ++i) {
      const BoardVertex& v = p.v[i];
      for (float f : {v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v, v.kt, v.fog}) out += std::to_string(f) + ",";
    }
    out += ";";
  }
  BoardTestReset();
  return out;
}

TEST(InBegin, TwoComponentVerticesInheritAsTheyDrawAndStopOutside) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 2, 2, 0, GL_RGBA, GL_UNSIGNED_BYTE, kTexels);
  const float corners[4][2] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
  for (const TwoCase& c : kTwoCases) {
    SCOPED_TRACE(c.name);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.persp) glFrustum(0, Window::kWidth / 2.0, 0, Window::kHeight / 2.0, 1, 3);
    else glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    if (c.persp) glTranslatef(0, 0, -2);
    c.textured ? glEnable(GL_TEXTURE_2D) : glDisable(GL_TEXTURE_2D);
    glPolygonMode(GL_FRONT_AND_BACK, c.outlined ? GL_LINE : GL_FILL);
    const auto given = [] { glColor3f(0.25f, 0.5f, 0.75f), glTexCoord2f(0.25f, 0.75f); };
    // Other colours and coordinates in every record first, their packets left out.
    const auto overwritten = [&corners] {
      glBegin(GL_QUADS);
      for (int i = 0; i < 4; ++i)
        glColor3f(1, 0, i / 4.0f), glTexCoord2f(0.5f, i / 8.0f), glVertex3f(corners[i][0], corners[i][1], 0);
      glEnd();
      packets();
    };
    packets();
    std::string expected;
    for (int mode : {GL_QUADS, GL_POLYGON}) {
      overwritten();
      glBegin(mode);
      for (const auto& p : corners) given(), glVertex3f(p[0], p[1], 0);
      glEnd();
      expected += packets();
    }
    EXPECT_NE(expected, "");
    for (const auto& [name, form] : kTwoForms) {
      SCOPED_TRACE(name);
      std::string drawn;
      for (int mode : {GL_QUADS, GL_POLYGON}) {
        overwritten();
        given();
        form(70, 70);
        glBegin(mode);
        for (const auto& p : corners) form(p[0], p[1]);
        glEnd();
        form(70, 70);
        drawn += packets();
      }
      EXPECT_EQ(drawn, expected);
    }
    overwritten();
    given();
    glBegin(GL_QUADS);
    for (const auto& p : corners) glVertex2f(p[0], p[1]);
    glEnd();
    std::string drawn = packets();
    overwritten();
    given();
    glRectf(10, 10, 40, 30);
    drawn += packets();
    EXPECT_EQ(drawn, expected) << "glRectf";
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Colour alone given before glRect and before glBegin with two-component
// vertices, each record holding another colour from the primitive before: every
// corner takes the colour given, as with the colour given at each corner.
TEST(InBegin, CornersTakeTheColourGivenBeforeThem) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glViewport(0, 0, Window::kWidth, Window::kHeight);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, Window::kWidth, 0, Window::kHeight, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  const float corners[4][2] = {{10, 10}, {40, 10}, {40, 30}, {10, 30}};
  const auto overwritten = [&corners] {
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) glColor3f(1, 0, i / 4.0f), glVertex2f(corners[i][0], corners[i][1]);
    glEnd();
    packets();
  };
  packets();
  overwritten();
  glBegin(GL_POLYGON);
  for (const auto& p : corners) glColor3f(0.25f, 0.5f, 0.75f), glVertex3f(p[0], p[1], 0);
  glEnd();
  const std::string expected = packets();
  EXPECT_NE(expected, "");
  overwritten();
  glColor3f(0.25f, 0.5f, 0.75f);
  glRectf(10, 10, 40, 30);
  EXPECT_EQ(packets(), expected) << "glRectf";
  overwritten();
  glColor3f(0.25f, 0.5f, 0.75f);
  glBegin(GL_POLYGON);
  for (const auto& p : corners) glVertex2f(p[0], p[1]);
  glEnd();
  EXPECT_EQ(packets(), expected) << "glVertex2f";
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
