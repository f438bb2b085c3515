// A lit draw lights as OpenGL's rules give whatever draw came before it in
// the context: the same primitive drawn twice in a row gets the same colours,
// after a draw the general path took over for a vertex outside the window,
// and after a material change, from a list as well as immediately; a flat
// rectangle takes its first corner's colour.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <string>
#include <vector>
#include "window.h"

namespace {
std::vector<BoardPrimitive> drawnBy(const std::function<void()>& draw) {
  glFlush();
  BoardTestReset();
  draw();
  glFlush();
  return BoardTestPrimitives();
}

void expectSameColours(const std::vector<BoardPrimitive>& a, const std::vector<BoardPrimitive>& b) {
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    ASSERT_EQ(a[i].count, b[i].count);
    for (int k = 0; k < a[i].count; ++k) {
      const BoardVertex &x = a[i].v[k], &y = b[i].v[k];
      const float ax[4] = {x.a, x.r, x.g, x.b}, bx[4] = {y.a, y.r, y.g, y.b};
      for (int c = 0; c < 4; ++c) EXPECT_NEAR(ax[c], bx[c], 0.5f) << "primitive " << i << " vertex " << k << " channel " << c;
    }
  }
}

// A strip of eight vertices with normals turned from the light by steps
// (and colours, for colour material; texture coordinates, for texturing), at
// x0 along the bottom of the window.
struct Strip {
  float x0;
  bool colours, texCoords = false;
  void vertices() const {
    for (int i = 0; i < 8; ++i) {
      const float a = 0.15f * i;
      if (colours) glColor3f(0.2f + 0.1f * i, 0.9f - 0.1f * i, 0.5f);
      if (texCoords) glTexCoord2f(0.25f * i, (i & 1) ? 1.0f : 0.0f);
      glNormal3f(std::sin(a), 0.2f, std::cos(a));
      glVertex3f(x0 + 20.0f * (i / 2), (i & 1) ? 80.0f : 40.0f, 0.0f);
    }
  }
};

// The ways a program draws the strip: immediately, from a list, from arrays.
enum class Way { Immediate, List, Arrays };
const char* nameOf(Way w) { return w == Way::Immediate ? "immediate" : w == Way::List ? "list" : "arrays"; }

void draw(const Strip& s, Way way, GLuint list) {
  switch (way) {
    case Way::Immediate:
      glBegin(GL_TRIANGLE_STRIP);
      s.vertices();
      glEnd();
      break;
    case Way::List: glCallList(list); break;
    case Way::Arrays: {
      float v[8][3], n[8][3], c[8][3], t[8][2];
      for (int i = 0; i < 8; ++i) {
        const float a = 0.15f * i;
        v[i][0] = s.x0 + 20.0f * (i / 2), v[i][1] = (i & 1) ? 80.0f : 40.0f, v[i][2] = 0.0f;
        n[i][0] = std::sin(a), n[i][1] = 0.2f, n[i][2] = std::cos(a);
        c[i][0] = 0.2f + 0.1f * i, c[i][1] = 0.9f - 0.1f * i, c[i][2] = 0.5f;
        t[i][0] = 0.25f * i, t[i][1] = (i & 1) ? 1.0f : 0.0f;
      }
      glEnableClientState(GL_VERTEX_ARRAY), glEnableClientState(GL_NORMAL_ARRAY);
      if (s.colours) glEnableClientState(GL_COLOR_ARRAY);
      if (s.texCoords) glEnableClientState(GL_TEXTURE_COORD_ARRAY);
      glVertexPointer(3, GL_FLOAT, 0, v), glNormalPointer(GL_FLOAT, 0, n), glColorPointer(3, GL_FLOAT, 0, c);
      glTexCoordPointer(2, GL_FLOAT, 0, t);
      glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
      glDisableClientState(GL_VERTEX_ARRAY), glDisableClientState(GL_NORMAL_ARRAY), glDisableClientState(GL_COLOR_ARRAY);
      glDisableClientState(GL_TEXTURE_COORD_ARRAY);
      break;
    }
  }
}

void compile(GLuint list, const Strip& s) {
  glNewList(list, GL_COMPILE);
  draw(s, Way::Immediate, 0);
  glEndList();
}

void light() {
  const float position[4] = {0, 0, 1, 0}, diffuse[4] = {0.8f, 0.6f, 0.4f, 1}, specular[4] = {0.5f, 0.5f, 0.5f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialfv(GL_FRONT, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT, GL_SHININESS, 8);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

// Under glOrtho: a strip with vertices outside the window (its first two
// left of it, or its last two right of it), then a strip inside it twice,
// each drawn every way, with and without colour material, smooth and flat.
TEST(LitDraws, AfterAVertexOutsideTheWindowTheNextDrawLightsAsItsRepeat) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  light();
  for (bool colourMaterial : {false, true}) {
    colourMaterial ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
    const Strip inside{100, colourMaterial};
    compile(2, inside);
    for (float x0 : {-10.0f, 280.0f}) {
      const Strip outside{x0, colourMaterial};
      compile(1, outside);
      for (GLenum shade : {GL_SMOOTH, GL_FLAT})
        for (Way a : {Way::Immediate, Way::List, Way::Arrays})
          for (Way b : {Way::Immediate, Way::List, Way::Arrays}) {
            SCOPED_TRACE(std::string(colourMaterial ? "colour material, " : "") + (shade == GL_SMOOTH ? "smooth, " : "flat, ") +
                         nameOf(a) + " outside at " + std::to_string(x0) + ", then " + nameOf(b));
            glShadeModel(shade);
            drawnBy([&] { draw(outside, a, 1); });
            const std::vector<BoardPrimitive> first = drawnBy([&] { draw(inside, b, 2); });
            const std::vector<BoardPrimitive> again = drawnBy([&] { draw(inside, b, 2); });
            expectSameColours(first, again);
          }
    }
  }
  glDisable(GL_COLOR_MATERIAL);
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A material change, then the strip from a list, immediately, from arrays:
// the same colours from the first vertex on, with colour material on and off.
TEST(LitDraws, AMaterialChangeLightsTheNextDrawFromItsFirstVertex) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  light();
  const float materials[][4] = {{0.2f, 0.9f, 0.5f, 1}, {0.7f, 0.1f, 0.3f, 1}, {1, 1, 1, 1}};
  for (bool colourMaterial : {false, true}) {
    const Strip s{100, colourMaterial};
    compile(3, s);
    colourMaterial ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
    for (GLenum which : {GL_DIFFUSE, GL_SPECULAR, GL_EMISSION, GL_AMBIENT})
      for (const float* m : materials)
        for (Way way : {Way::List, Way::Immediate, Way::Arrays}) {
          SCOPED_TRACE(std::string(colourMaterial ? "colour material, " : "") + "material 0x" + std::to_string(which) +
                       " " + std::to_string(m[0]) + ", " + nameOf(way));
          drawnBy([&] { draw(s, way, 3); });
          glMaterialfv(GL_FRONT, which, m);
          const std::vector<BoardPrimitive> first = drawnBy([&] { draw(s, way, 3); });
          const std::vector<BoardPrimitive> again = drawnBy([&] { draw(s, way, 3); });
          expectSameColours(first, again);
        }
    const float black[4] = {0, 0, 0, 1}, grey[4] = {0.2f, 0.2f, 0.2f, 1};
    glMaterialfv(GL_FRONT, GL_EMISSION, black), glMaterialfv(GL_FRONT, GL_AMBIENT, grey);
  }
  glDisable(GL_COLOR_MATERIAL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
// The strip's vertex colour i (colour material).
std::array<float, 3> stripColour(int i) { return {0.2f + 0.1f * i, 0.9f - 0.1f * i, 0.5f}; }

// The strip's vertex i at window x0 + 20 (i / 2), y 40 or 80 (on the
// screen, rows counted down from the window's top) that the board got as v.
int stripIndex(const BoardVertex& v, float x0) {
  const int column = static_cast<int>(std::lround((v.x - x0) / 20));
  return 2 * column + (v.y < Window::kTop + Window::kHeight - 60 ? 1 : 0);
}

// OpenGL's colour (A, R, G, B on the board's scale of 256) of the strip's
// vertex i under light(): the scene's ambient 0.2 of the material's ambient,
// the diffuse N.L and the specular (N.H)^8 of the light at the infinite
// viewer (L = H = (0, 0, 1)); the material's ambient and diffuse as given or,
// with colour material, the vertex colour.
std::array<float, 4> expectedColour(int i, bool colourMaterial, bool normalize, const std::array<float, 3>& ambient,
                                    const std::array<float, 3>& diffuse) {
  const float a = 0.15f * i;
  float n[3] = {std::sin(a), 0.2f, std::cos(a)};
  if (normalize) {
    const float r = 1 / std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    for (float& c : n) c *= r;
  }
  const float c = std::max(n[2], 0.0f);
  const std::array<float, 3> colour = stripColour(i);
  std::array<float, 4> out = {256, 0, 0, 0};
  for (int k = 0; k < 3; ++k) {
    const float ma = colourMaterial ? colour[k] : ambient[k], md = colourMaterial ? colour[k] : diffuse[k];
    const float lit = 0.2f * ma + md * c + (c > 0 ? 0.25f * std::pow(c, 8.0f) : 0.0f);
    out[1 + k] = 256 * std::min(lit, 1.0f);
  }
  return out;
}

// Texturing takes a lit vertex off the one-light fast path onto the stage
// path (the light routine, then the texture's output): each vertex still gets
// the same colour to the bit, after the untextured draw and before it again,
// drawn every way, with and without colour material, under GL_NORMALIZE too;
// and that colour is OpenGL's, with the material a colour-material draw
// left behind (its last colour as ambient and diffuse).
TEST(LitDraws, ATexturedDrawLightsItsVerticesAsTheUntexturedOne) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  light();
  std::array<float, 3> ambient = {0.2f, 0.2f, 0.2f}, diffuse = {0.8f, 0.6f, 0.4f};
  const unsigned char texel[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  for (bool normalize : {false, true})
    for (bool colourMaterial : {false, true})
      for (Way way : {Way::Immediate, Way::List, Way::Arrays}) {
        SCOPED_TRACE(std::string(normalize ? "normalize, " : "") + (colourMaterial ? "colour material, " : "") + nameOf(way));
        normalize ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);
        colourMaterial ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
        const Strip strip{100, colourMaterial, true};
        compile(3, strip);
        const std::vector<BoardPrimitive> plain = drawnBy([&] { draw(strip, way, 3); });
        glEnable(GL_TEXTURE_2D);
        const std::vector<BoardPrimitive> textured = drawnBy([&] { draw(strip, way, 3); });
        glDisable(GL_TEXTURE_2D);
        ASSERT_EQ(plain.size(), textured.size());
        ASSERT_FALSE(plain.empty());
        for (size_t i = 0; i < plain.size(); ++i)
          for (int k = 0; k < plain[i].count; ++k) {
            const BoardVertex &x = plain[i].v[k], &y = textured[i].v[k];
            EXPECT_EQ(std::vector<float>({x.a, x.r, x.g, x.b}), std::vector<float>({y.a, y.r, y.g, y.b}))
                << "primitive " << i << " vertex " << k;
            const int index = stripIndex(y, 100);
            const std::array<float, 4> want = expectedColour(index, colourMaterial, normalize, ambient, diffuse);
            const float got[4] = {y.a, y.r, y.g, y.b};
            for (int c = 0; c < 4; ++c) EXPECT_NEAR(got[c], want[c], 0.6f) << "vertex " << index << " channel " << c;
          }
        if (colourMaterial) ambient = diffuse = stripColour(7);
      }
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_NORMALIZE);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Lighting turned off after a lit textured draw: the same textured draw,
// every way, takes the current colour (with colour material, each vertex's
// own) and no light; turned on again, it is lit as the first time.
TEST(LitDraws, ATexturedDrawAfterLightingIsTurnedOffTakesTheUnlitColour) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  light();
  const unsigned char texel[4] = {255, 255, 255, 255};
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 1, 1, 0, GL_RGBA, GL_UNSIGNED_BYTE, texel);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
  const std::array<float, 3> current = {0.3f, 0.7f, 0.1f};
  for (bool colourMaterial : {false, true})
    for (Way way : {Way::Immediate, Way::List, Way::Arrays}) {
      SCOPED_TRACE(std::string(colourMaterial ? "colour material, " : "") + nameOf(way));
      colourMaterial ? glEnable(GL_COLOR_MATERIAL) : glDisable(GL_COLOR_MATERIAL);
      const Strip strip{100, colourMaterial, true};
      compile(3, strip);
      glColor3f(current[0], current[1], current[2]);
      glEnable(GL_LIGHTING);
      const std::vector<BoardPrimitive> lit = drawnBy([&] { draw(strip, way, 3); });
      glDisable(GL_LIGHTING);
      const std::vector<BoardPrimitive> unlit = drawnBy([&] { draw(strip, way, 3); });
      glEnable(GL_LIGHTING);
      expectSameColours(lit, drawnBy([&] { draw(strip, way, 3); }));
      ASSERT_EQ(unlit.size(), lit.size());
      ASSERT_FALSE(unlit.empty());
      for (const BoardPrimitive& p : unlit)
        for (int k = 0; k < p.count; ++k) {
          const BoardVertex& v = p.v[k];
          const int index = stripIndex(v, 100);
          const std::array<float, 3> c = colourMaterial ? stripColour(index) : current;
          const float got[4] = {v.a, v.r, v.g, v.b}, want[4] = {256, 256 * c[0], 256 * c[1], 256 * c[2]};
          for (int ch = 0; ch < 4; ++ch) EXPECT_NEAR(got[ch], want[ch], 0.6f) << "vertex " << index << " channel " << ch;
        }
    }
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glRect is a polygon of its corners (x1, y1), (x2, y1), (x2, y2), (x1, y2):
// flat shaded, it takes the first one's colour. An ambient-only light at
// (-0.5, -0.5, 0.1) with quadratic attenuation 4 under identity matrices
// lights corner 1 with 1 / (1 + 4 x 0.01) and corner 4 with 1 / (1 + 4 x
// 1.01). Every feedback vertex, in each polygon mode, and the drawn centre,
// on the board and on the software path (the stencil test on), drawn
// immediately, from a list and while one is compiled, either face in front.
TEST(LitDraws, AFlatRectangleTakesItsFirstCornersColour) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glMatrixMode(GL_PROJECTION), glLoadIdentity();
  glMatrixMode(GL_MODELVIEW), glLoadIdentity();
  const GLfloat one[4] = {1, 1, 1, 1}, zero[4] = {0, 0, 0, 1}, position[4] = {-0.5f, -0.5f, 0.1f, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, zero);
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glLightfv(GL_LIGHT0, GL_AMBIENT, one), glLightfv(GL_LIGHT0, GL_DIFFUSE, zero), glLightfv(GL_LIGHT0, GL_SPECULAR, zero);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, 4);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, one), glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, zero);
  glEnable(GL_LIGHTING), glEnable(GL_LIGHT0);
  glShadeModel(GL_FLAT);
  glNormal3f(0, 0, 1);
  glDisable(GL_DITHER);
  glStencilFunc(GL_ALWAYS, 0, 0xFF);
  const double first = 1 / 1.04;
  const auto rect = [] { glRectf(-0.5f, -0.5f, 0.5f, 0.5f); };
  glNewList(1, GL_COMPILE), rect(), glEndList();
  enum Way { kImmediate, kList, kCompiling };
  for (Way way : {kImmediate, kList, kCompiling})
    for (bool software : {false, true})
      for (GLenum front : {GLenum(GL_CCW), GLenum(GL_CW)})
        for (GLenum mode : {GLenum(GL_FILL), GLenum(GL_LINE), GLenum(GL_POINT)}) {
          SCOPED_TRACE(std::string(way == kImmediate ? "immediate" : way == kList ? "list" : "compiling") +
                       (software ? ", software" : ", board") + (front == GL_CW ? ", clockwise" : "") + ", mode " +
                       std::to_string(mode));
          software ? glEnable(GL_STENCIL_TEST) : glDisable(GL_STENCIL_TEST);
          glFrontFace(front);
          glPolygonMode(GL_FRONT_AND_BACK, mode);
          const auto draw = [&] {
            if (way == kImmediate) rect();
            else if (way == kList) glCallList(1);
            else glNewList(2, GL_COMPILE_AND_EXECUTE), rect(), glEndList();
          };
          GLfloat fb[256];
          glFeedbackBuffer(256, GL_3D_COLOR, fb);
          glRenderMode(GL_FEEDBACK);
          draw();
          const int n = glRenderMode(GL_RENDER);
          ASSERT_GT(n, 0);
          int vertices = 0;
          for (int i = 0; i < n;) {
            const GLenum token = static_cast<GLenum>(fb[i++]);
            const int count = token == GL_POLYGON_TOKEN ? static_cast<int>(fb[i++]) : token == GL_POINT_TOKEN ? 1 : 2;
            for (int k = 0; k < count; ++k, i += 7, ++vertices) EXPECT_NEAR(fb[i + 3], first, 1e-3) << "vertex " << vertices;
          }
          EXPECT_GE(vertices, 4);
          if (mode != GL_FILL) continue;
          glClear(GL_COLOR_BUFFER_BIT);
          draw();
          GLubyte red = 0;
          glReadPixels(Window::kWidth / 2, Window::kHeight / 2, 1, 1, GL_RED, GL_UNSIGNED_BYTE, &red);
          EXPECT_NEAR(red, 255 * first, 1);
        }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_STENCIL_TEST);
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
