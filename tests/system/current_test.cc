// The current colour, normal and texture coordinates after glEnd are the last
// ones given, whatever primitive took them and however many vertices it had:
// for the queries, for the next primitive's bare vertices, for the raster
// position, for glPushAttrib(GL_CURRENT_BIT)/glPopAttrib and, under colour
// material, for the material. Immediate, compiled into a list and from
// arrays by glArrayElement, inside the window and across its edge (where the
// primitive takes the general path); every case inherits what the one before
// left in the same context.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <string>
#include <vector>
#include "window.h"

namespace {
// The attributes of vertex i of case k: distinct, exact in eighths.
struct Attributes {
  float color[4], normal[3], tex[4];
};
Attributes attributesOf(int k, int i) {
  const float a = static_cast<float>((k * 7 + i * 3) % 8) / 8, b = static_cast<float>((k * 5 + i) % 8) / 8;
  return {{a, b, 1 - a, 1}, {b, -a, 0.5f + a}, {a * 2, b - 1, 0.25f * i, 1}};
}

void expectNear(const float* got, const float* want, int n, const char* what) {
  for (int c = 0; c < n; ++c) EXPECT_NEAR(got[c], want[c], 1.0f / 255) << what << " component " << c;
}

// Five points spread over the window's lower left, one per vertex, or from
// beyond its left edge.
void vertexAt(int i, bool cut = false) {
  glVertex2f((cut ? -1.3f : -0.8f) + 0.1f * static_cast<float>(i % 5), -0.8f + 0.15f * static_cast<float>(i / 5));
}

enum Way { kImmediate, kListed, kArrayElements };
void primitive(GLenum mode, int k, int count, bool cut = false, Way way = kImmediate) {
  Attributes a[7];
  float xy[7][2];
  for (int i = 0; i < count; ++i) {
    a[i] = attributesOf(k, i);
    xy[i][0] = (cut ? -1.3f : -0.8f) + 0.1f * static_cast<float>(i % 5), xy[i][1] = -0.8f + 0.15f * static_cast<float>(i / 5);
  }
  if (way == kArrayElements) {
    glColorPointer(4, GL_FLOAT, sizeof(Attributes), a[0].color);
    glNormalPointer(GL_FLOAT, sizeof(Attributes), a[0].normal);
    glTexCoordPointer(4, GL_FLOAT, sizeof(Attributes), a[0].tex);
    glVertexPointer(2, GL_FLOAT, 0, xy);
    for (GLenum array : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_VERTEX_ARRAY})
      glEnableClientState(array);
  }
  glBegin(mode);
  for (int i = 0; i < count; ++i) {
    if (way == kArrayElements) {
      glArrayElement(i);
    } else {
      glColor4fv(a[i].color), glNormal3fv(a[i].normal), glTexCoord4fv(a[i].tex);
      vertexAt(i, cut);
    }
  }
  glEnd();
  if (way == kArrayElements)
    for (GLenum array : {GL_COLOR_ARRAY, GL_NORMAL_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_VERTEX_ARRAY})
      glDisableClientState(array);
}

// A point of one bare vertex in 3D colour and texture feedback: its colour
// and texture coordinates.
void bareVertexFeedback(float color[4], float tex[4]) {
  GLfloat buf[16] = {};
  glFeedbackBuffer(16, GL_3D_COLOR_TEXTURE, buf);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  glVertex2f(0, 0);
  glEnd();
  ASSERT_EQ(glRenderMode(GL_RENDER), 12);
  ASSERT_EQ(buf[0], static_cast<float>(GL_POINT_TOKEN));
  for (int c = 0; c < 4; ++c) color[c] = buf[4 + c], tex[c] = buf[8 + c];
}

TEST(Current, LastGivenAfterEveryPrimitive) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  const GLenum modes[] = {GL_POINTS,         GL_LINES,        GL_LINE_STRIP, GL_LINE_LOOP,  GL_TRIANGLES,
                          GL_TRIANGLE_STRIP, GL_TRIANGLE_FAN, GL_QUADS,      GL_QUAD_STRIP, GL_POLYGON};
  const GLuint list = glGenLists(2), bare = list + 1;
  glNewList(bare, GL_COMPILE);
  glBegin(GL_TRIANGLES);
  glVertex2f(-0.2f, 0.2f), glVertex2f(-0.6f, 0.2f), glVertex2f(-0.2f, 0.6f);
  glEnd();
  glEndList();
  int k = 0;
  for (const bool cut : {false, true})
  for (const Way way : {kImmediate, kListed, kArrayElements}) {
    for (GLenum mode : modes) {
      for (int count = 1; count <= 7; ++count, ++k) {
        SCOPED_TRACE(std::string(way == kListed ? "listed" : way == kImmediate ? "immediate" : "array elements") +
                     (cut ? " across the window's edge" : "") + " mode " + std::to_string(mode) + " count " +
                     std::to_string(count));
        const Attributes last = attributesOf(k, count - 1);
        if (way == kListed) {
          glNewList(list, GL_COMPILE);
          primitive(mode, k, count, cut, way);
          glEndList();
          glCallList(list);
        } else {
          primitive(mode, k, count, cut, way);
        }
        float got[4];
        glGetFloatv(GL_CURRENT_COLOR, got);
        expectNear(got, last.color, 4, "colour");
        glGetFloatv(GL_CURRENT_NORMAL, got);
        expectNear(got, last.normal, 3, "normal");
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, got);
        expectNear(got, last.tex, 4, "texture coordinates");

        // The next primitive's bare vertex takes them.
        float color[4], tex[4];
        bareVertexFeedback(color, tex);
        expectNear(color, last.color, 4, "next primitive's colour");
        expectNear(tex, last.tex, 4, "next primitive's texture coordinates");

        // So do the board's vertices of a bare triangle, given and listed.
        glFlush();
        BoardTestReset();
        glBegin(GL_TRIANGLES);
        glVertex2f(0.2f, 0.2f), glVertex2f(0.6f, 0.2f), glVertex2f(0.2f, 0.6f);
        glEnd();
        glFlush();
        glCallList(bare);
        glFlush();
        const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
        ASSERT_EQ(prims.size(), 2u);
        for (const BoardPrimitive& p : prims) {
          for (const BoardVertex& b : p.v) {
            const float argb[4] = {b.r / 256, b.g / 256, b.b / 256, b.a / 256};
            expectNear(argb, last.color, 4, &p == &prims[0] ? "board colour" : "listed board colour");
          }
        }

        // The raster position takes them.
        glRasterPos2f(0, 0);
        glGetFloatv(GL_CURRENT_RASTER_COLOR, got);
        expectNear(got, last.color, 4, "raster colour");
        glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, got);
        expectNear(got, last.tex, 4, "raster texture coordinates");

        // A push and pop of the current group brings back the same values.
        glPushAttrib(GL_CURRENT_BIT);
        glColor3f(0.5f, 0.5f, 0.5f), glNormal3f(0, 0, 1), glTexCoord2f(9, 9);
        glPopAttrib();
        glGetFloatv(GL_CURRENT_NORMAL, got);
        expectNear(got, last.normal, 3, "normal after pop");
        glGetFloatv(GL_CURRENT_TEXTURE_COORDS, got);
        expectNear(got, last.tex, 4, "texture coordinates after pop");
        glGetFloatv(GL_CURRENT_COLOR, got);
        expectNear(got, last.color, 4, "colour after pop");

        // Colour material takes the current colour at its enable.
        glEnable(GL_COLOR_MATERIAL);
        glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
        expectNear(got, last.color, 4, "diffuse under colour material");
        glDisable(GL_COLOR_MATERIAL);
      }
    }
  }
  glDeleteLists(list, 2);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Under colour material the primitives' colours go to the material as they
// are given: after glEnd the material holds the last one, and a following
// primitive of bare vertices is lit with it.
TEST(Current, ColourMaterialHoldsTheLastColour) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  int k = 0;
  for (GLenum mode : {GL_TRIANGLES, GL_QUADS, GL_POLYGON, GL_TRIANGLE_FAN, GL_QUAD_STRIP, GL_LINES}) {
    for (int count = 2; count <= 6; ++count, ++k) {
      SCOPED_TRACE("mode " + std::to_string(mode) + " count " + std::to_string(count));
      const Attributes last = attributesOf(k, count - 1);
      primitive(mode, k, count);
      float got[4];
      glGetMaterialfv(GL_FRONT, GL_DIFFUSE, got);
      expectNear(got, last.color, 4, "front diffuse");
      glGetMaterialfv(GL_BACK, GL_AMBIENT, got);
      expectNear(got, last.color, 4, "back ambient");
      // Lit by the scene's ambient light alone (0.2 of the ambient material)
      // with no lights on: the next bare vertex reads 0.2 times the colour.
      glEnable(GL_LIGHTING);
      float color[4], tex[4];
      bareVertexFeedback(color, tex);
      glDisable(GL_LIGHTING);
      for (int c = 0; c < 3; ++c) EXPECT_NEAR(color[c], 0.2f * last.color[c], 1.5f / 255) << "lit component " << c;
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// A material colour given after colour material tracked it keeps the alpha
// given, in every record the next primitive reaches, also when the primitive
// before left vertices over.
TEST(Current, AGivenMaterialKeepsItsAlphaAfterColourMaterial) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glEnable(GL_LIGHT0), glEnable(GL_LIGHTING);
  const struct {
    GLenum tracked, given, mode;
    int count;
  } cases[] = {
      {GL_AMBIENT, GL_AMBIENT, GL_TRIANGLES, 4},
      {GL_AMBIENT_AND_DIFFUSE, GL_AMBIENT, GL_TRIANGLES, 5},
      {GL_SPECULAR, GL_SPECULAR, GL_TRIANGLES, 4},
      {GL_SPECULAR, GL_SPECULAR, GL_QUADS, 6},
      {GL_EMISSION, GL_EMISSION, GL_TRIANGLES, 4},
  };
  const float given[4] = {0.3f, 0.3f, 0.3f, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE("tracked " + std::to_string(c.tracked) + " count " + std::to_string(c.count));
    glColorMaterial(GL_FRONT_AND_BACK, c.tracked);
    glEnable(GL_COLOR_MATERIAL);
    glColor4f(0.5f, 0.6f, 0.7f, 0.25f);
    glBegin(c.mode);
    for (int i = 0; i < c.count; ++i) vertexAt(i);
    glEnd();
    glDisable(GL_COLOR_MATERIAL);
    glMaterialfv(GL_FRONT_AND_BACK, c.given, given);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) vertexAt(i);
    glEnd();
    for (GLenum face : {GL_FRONT, GL_BACK}) {
      float got[4];
      glGetMaterialfv(face, c.given, got);
      expectNear(got, given, 4, face == GL_FRONT ? "front" : "back");
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// After a draw from arrays the current values of the arrays it drew from are
// indeterminate, but every bare vertex of the next primitive takes the same
// ones (not the elements' values the records of the draw were left with), the
// texture coordinates those the query gives: texture coordinates, colours
// and normals from float arrays, lit and unlit, by glDrawArrays,
// glDrawElements and compiled into a list, then a bare textured polygon of
// nine vertices in colour and texture feedback.
TEST(Current, EveryBareVertexAfterAnArrayDrawTakesTheSameValues) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_LIGHT0);
  glEnable(GL_TEXTURE_2D);
  struct Element {
    float tex[2], color[4], normal[3], pos[3];
  } e[6];
  for (int i = 0; i < 6; ++i) {
    const float f = static_cast<float>(i + 1) / 8;
    const float x = -0.8f + 0.2f * static_cast<float>(i % 3), y = -0.8f + 0.3f * static_cast<float>(i / 3);
    e[i] = {{f, 1 - f}, {f, 0.5f, 1 - f, 1}, {0, f, 1}, {x, y, 0}};
  }
  const GLubyte order[6] = {0, 1, 2, 3, 4, 5};
  struct SetUp {
    const char* what;
    bool tex, normal, lit;
    int color;  // components, 0 for none
  } setups[] = {
      {"texture coordinates", true, false, false, 0},  {"texture coordinates and colours", true, false, false, 4},
      {"colours of three", false, false, false, 3},    {"lit normals", false, true, true, 0},
      {"lit normals and colours", false, true, true, 4}, {"lit textured", true, true, true, 0},
  };
  enum { kArrays, kElements, kList } ways[] = {kArrays, kElements, kList};
  const GLuint list = glGenLists(1);
  for (const SetUp& s : setups)
    for (const auto way : ways) {
      SCOPED_TRACE(std::string(s.what) + (way == kArrays ? ", arrays" : way == kElements ? ", elements" : ", list"));
      glTexCoordPointer(2, GL_FLOAT, sizeof(Element), e[0].tex);
      glColorPointer(s.color ? s.color : 4, GL_FLOAT, sizeof(Element), e[0].color);
      glNormalPointer(GL_FLOAT, sizeof(Element), e[0].normal);
      glVertexPointer(3, GL_FLOAT, sizeof(Element), e[0].pos);
      glEnableClientState(GL_VERTEX_ARRAY);
      if (s.tex) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      if (s.color) glEnableClientState(GL_COLOR_ARRAY);
      if (s.normal) glEnableClientState(GL_NORMAL_ARRAY);
      if (s.lit) glEnable(GL_LIGHTING);
      if (way == kList) glNewList(list, GL_COMPILE);
      if (way == kElements) glDrawElements(GL_TRIANGLES, 6, GL_UNSIGNED_BYTE, order);
      else glDrawArrays(GL_TRIANGLES, 0, 6);
      if (way == kList) glEndList(), glCallList(list);
      for (GLenum a : {GL_VERTEX_ARRAY, GL_TEXTURE_COORD_ARRAY, GL_COLOR_ARRAY, GL_NORMAL_ARRAY})
        glDisableClientState(a);
      glDisable(GL_LIGHTING);
      float tex[4];
      glGetFloatv(GL_CURRENT_TEXTURE_COORDS, tex);
      GLfloat buf[512] = {};
      glFeedbackBuffer(512, GL_3D_COLOR_TEXTURE, buf);
      glRenderMode(GL_FEEDBACK);
      glBegin(GL_POLYGON);
      for (int i = 0; i < 9; ++i) glVertex2f(0.5f * std::cos(0.7f * i), 0.5f * std::sin(0.7f * i));
      glEnd();
      const int n = glRenderMode(GL_RENDER);
      int vertices = 0;
      for (int at = 0; at < n; at += 2 + 11 * static_cast<int>(buf[at + 1])) {
        ASSERT_EQ(buf[at], static_cast<float>(GL_POLYGON_TOKEN));
        for (int i = 0; i < static_cast<int>(buf[at + 1]); ++i, ++vertices) {
          const float* v = buf + at + 2 + 11 * i;
          expectNear(v + 3, buf + 2 + 3, 4, "colour");
          expectNear(v + 7, tex, 4, "texture coordinates");
        }
      }
      EXPECT_GE(vertices, 9);
    }
  glDeleteLists(list, 1);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glEvalCoord inside a primitive leaves the current normal, colour and
// texture coordinates as they were: after glEnd they are those last given,
// whichever record the primitive's vertices left them in.
TEST(Current, EvalCoordLeavesTheCurrentValues) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const GLfloat points[2 * 3] = {0, 0, 0, 1, 1, 0}, normals[2 * 3] = {1, 0, 0, 0, 1, 0};
  const GLfloat colours[2 * 4] = {1, 0, 0, 1, 0, 0, 1, 1}, texels[2 * 2] = {0, 0, 1, 1};
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, points);
  glMap1f(GL_MAP1_NORMAL, 0, 1, 3, 2, normals);
  glMap1f(GL_MAP1_COLOR_4, 0, 1, 4, 2, colours);
  glMap1f(GL_MAP1_TEXTURE_COORD_2, 0, 1, 2, 2, texels);
  for (GLenum map : {GL_MAP1_VERTEX_3, GL_MAP1_NORMAL, GL_MAP1_COLOR_4, GL_MAP1_TEXTURE_COORD_2}) glEnable(map);
  for (GLenum mode : {GL_TRIANGLE_STRIP, GL_LINES, GL_QUADS, GL_POLYGON}) {
    for (int before = 1; before <= 5; ++before) {
      SCOPED_TRACE("mode " + std::to_string(mode) + ", " + std::to_string(before) + " vertices before");
      const Attributes a = attributesOf(before, mode);
      glBegin(mode);
      glColor4fv(a.color), glNormal3fv(a.normal), glTexCoord4fv(a.tex);
      for (int i = 0; i < before; ++i) vertexAt(i);
      glEvalCoord1f(0.5f);
      vertexAt(before);
      glEnd();
      float got[4];
      glGetFloatv(GL_CURRENT_NORMAL, got);
      expectNear(got, a.normal, 3, "normal");
      glGetFloatv(GL_CURRENT_COLOR, got);
      expectNear(got, a.color, 4, "colour");
      glGetFloatv(GL_CURRENT_TEXTURE_COORDS, got);
      expectNear(got, a.tex, 4, "texture coordinates");
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
