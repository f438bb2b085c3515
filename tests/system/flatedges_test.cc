// Flat-shaded loops and polygon outlines: each edge takes the lit colour of
// its provoking vertex, the closing edge of a line loop the first vertex's
// and every edge of a polygon the polygon's first vertex's, whatever the
// modelview, the way the primitive is given, and however long it runs.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <string>
#include <vector>
#include "window.h"

namespace {
enum class Way { Immediate, List, Arrays };
const char* nameOf(Way w) { return w == Way::Immediate ? "immediate" : w == Way::List ? "list" : "arrays"; }

// Vertex positions, colours and normals of one primitive, given each way.
struct Figure {
  std::vector<float> xy, rgb, normal;
  void add(float x, float y, const float c[3], const float n[3]) {
    xy.insert(xy.end(), {x, y});
    rgb.insert(rgb.end(), c, c + 3);
    normal.insert(normal.end(), n, n + 3);
  }
  int count() const { return static_cast<int>(xy.size() / 2); }
  void immediate(GLenum mode) const {
    glBegin(mode);
    for (int i = 0; i < count(); ++i) glColor3fv(&rgb[3 * i]), glNormal3fv(&normal[3 * i]), glVertex2fv(&xy[2 * i]);
    glEnd();
  }
  void draw(GLenum mode, Way way) const {
    if (way == Way::Immediate) return immediate(mode);
    if (way == Way::List) {
      glNewList(1, GL_COMPILE);
      immediate(mode);
      glEndList();
      glCallList(1);
      glDeleteLists(1, 1);
      return;
    }
    glVertexPointer(2, GL_FLOAT, 0, xy.data()), glColorPointer(3, GL_FLOAT, 0, rgb.data());
    glNormalPointer(GL_FLOAT, 0, normal.data());
    glEnableClientState(GL_VERTEX_ARRAY), glEnableClientState(GL_COLOR_ARRAY), glEnableClientState(GL_NORMAL_ARRAY);
    glDrawArrays(mode, 0, count());
    glDisableClientState(GL_VERTEX_ARRAY), glDisableClientState(GL_COLOR_ARRAY), glDisableClientState(GL_NORMAL_ARRAY);
  }
};

bool near(uint32_t got, uint32_t want) {
  for (int shift : {0, 8, 16})
    if (std::abs(static_cast<int>((got >> shift) & 0xFF) - static_cast<int>((want >> shift) & 0xFF)) > 2) return false;
  return true;
}

std::string hex(uint32_t c) {
  char s[16];
  std::snprintf(s, sizeof s, "%06X", c);
  return s;
}

// The light along +z, a red material that also shines red, the lighting on.
void light() {
  const float position[4] = {0, 0, 1, 0}, red[4] = {1, 0, 0, 1}, emission[4] = {0.4f, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
  glMaterialfv(GL_FRONT_AND_BACK, GL_EMISSION, emission);
  glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}

// A square loop, its first vertex green and the others blue, every normal
// along +z, under modelviews that leave z = 0 where it is or scale the
// square about the origin. No modelview shortens the normal (the scaled ones
// lengthen it), so the light's diffuse term is the whole diffuse colour
// (clamped): with the red material every vertex lights (1, 0.04, 0.04), with
// colour material on the diffuse colour the first vertex lights
// (0.44, 1, 0.04) and the others (0.44, 0.04, 1); the colours as given are
// neither. The closing edge (the left side) takes the first vertex's lit
// colour, the first edge (the bottom) the second vertex's.
TEST(FlatEdges, ALoopsClosingEdgeTakesTheFirstVertexsLitColour) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  light();
  glShadeModel(GL_FLAT);
  glLineWidth(3);
  const float green[3] = {0, 1, 0}, blue[3] = {0, 0, 1}, z[3] = {0, 0, 1};
  Figure square;
  const float corners[4][2] = {{100.5f, 60.5f}, {220.5f, 60.5f}, {220.5f, 180.5f}, {100.5f, 180.5f}};
  for (int i = 0; i < 4; ++i) square.add(corners[i][0], corners[i][1], i ? blue : green, z);
  struct Modelview {
    const char* name;
    float scale[3];
    bool normalize;
  } modelviews[] = {
      {"identity", {1, 1, 1}, false},
      {"z scaled by 0.5", {1, 1, 0.5f}, false},
      {"scaled by 0.8", {0.8f, 0.8f, 0.8f}, false},
      {"z scaled by 0.5, normalized", {1, 1, 0.5f}, true},
  };
  for (const Modelview& m : modelviews)
    for (bool colourMaterial : {false, true})
      for (bool fog : {false, true})
        for (Way way : {Way::Immediate, Way::List, Way::Arrays}) {
          SCOPED_TRACE(std::string(m.name) + (colourMaterial ? ", colour material" : "") + (fog ? ", fog" : "") + ", " +
                       nameOf(way));
          glLoadIdentity();
          glScalef(m.scale[0], m.scale[1], m.scale[2]);
          m.normalize ? glEnable(GL_NORMALIZE) : glDisable(GL_NORMALIZE);
          glDisable(GL_COLOR_MATERIAL);
          light();  // (the diffuse colour red again after colour material)
          if (colourMaterial) glEnable(GL_COLOR_MATERIAL);
          // (linear fog ending far beyond the square: its factor is 1)
          glFogi(GL_FOG_MODE, GL_LINEAR), glFogf(GL_FOG_START, 10), glFogf(GL_FOG_END, 20);
          fog ? glEnable(GL_FOG) : glDisable(GL_FOG);
          glClear(GL_COLOR_BUFFER_BIT);
          square.draw(GL_LINE_LOOP, way);
          SwapBuffers(w.hdc);
          const uint32_t first = colourMaterial ? 0x70FF0A : 0xFF0A0A, others = colourMaterial ? 0x700AFF : 0xFF0A0A;
          const float s = m.scale[0];
          const uint32_t closing = PixelWindow::front(int(100.5f * s), int(120 * s));
          const uint32_t bottom = PixelWindow::front(int(160 * s), int(60.5f * s));
          EXPECT_TRUE(near(closing, first)) << "closing edge " << hex(closing) << ", want " << hex(first);
          EXPECT_TRUE(near(bottom, others)) << "first edge " << hex(bottom) << ", want " << hex(others);
        }
  glLoadIdentity();
  glDisable(GL_FOG), glDisable(GL_NORMALIZE), glDisable(GL_COLOR_MATERIAL), glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  glLineWidth(1);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A red point, then green current and a loop given no colour of its own:
// every segment of the loop is green, the closing one too, in feedback and on
// screen, plain or stippled (the stipple runs on into the closing segment, so
// that a loop of two's closing segment lights pixels its first one left). The
// loop of two leaves the current record outside the loop's vertices, holding
// the point's colour; the loop of three is the control.
TEST(FlatEdges, ALoopsClosingEdgeTakesTheCurrentColourAfterAnotherPrimitive) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  glShadeModel(GL_FLAT);
  const float corners[3][2] = {{60.5f, 60.5f}, {200.5f, 60.5f}, {200.5f, 180.5f}};
  const auto draw = [&](int n) {
    glColor3f(1, 0, 0);
    glBegin(GL_POINTS);
    glVertex2f(280.5f, 220.5f);
    glEnd();
    glColor3f(0, 1, 0);
    glBegin(GL_LINE_LOOP);
    for (int i = 0; i < n; ++i) glVertex2fv(corners[i]);
    glEnd();
  };
  for (int n : {2, 3}) {
    SCOPED_TRACE(std::to_string(n) + " vertices");
    float buffer[256];
    glFeedbackBuffer(256, GL_3D_COLOR, buffer);
    glRenderMode(GL_FEEDBACK);
    draw(n);
    const int size = glRenderMode(GL_RENDER);
    int lines = 0;
    for (int i = 0; i < size;) {
      const int token = static_cast<int>(buffer[i++]);
      const int ends = token == GL_POINT_TOKEN ? 1 : 2;
      if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
        ++lines;
        for (int e = 0; e < 2; ++e) {
          const float* c = &buffer[i + 7 * e + 3];
          EXPECT_TRUE(c[0] == 0 && c[1] == 1 && c[2] == 0) << "segment " << lines << " end " << e << ": " << c[0] << " "
                                                          << c[1] << " " << c[2];
        }
      }
      i += 7 * ends;
    }
    EXPECT_EQ(lines, n);
    for (bool stippled : {false, true}) {
      SCOPED_TRACE(stippled ? "stippled" : "plain");
      glLineStipple(1, 0x00FF);
      stippled ? glEnable(GL_LINE_STIPPLE) : glDisable(GL_LINE_STIPPLE);
      glClear(GL_COLOR_BUFFER_BIT);
      draw(n);
      SwapBuffers(w.hdc);
      int green = 0, other = 0;
      for (int y = 40; y < 200; ++y)
        for (int x = 40; x < 220; ++x) {
          const uint32_t c = PixelWindow::front(x, y);
          if (c == 0x00FF00) ++green;
          else if (c) ++other;
        }
      EXPECT_EQ(other, 0);
      EXPECT_GT(green, 0);
    }
  }
  glDisable(GL_LINE_STIPPLE);
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A circle of many vertices as a flat polygon in line mode, long enough that
// the driver's buffer flushes inside it more than once: every pixel of its
// outline has the first vertex's colour. Unlit, the first vertex is red and
// the others green; lit (the red material), the first vertex's normal points
// at the light and the others' away from it by 45 degrees, so that they
// light darker.
TEST(FlatEdges, ALongPolygonOutlineTakesTheFirstVertexsColourThroughout) {
  PixelWindow w;
  ASSERT_TRUE(w.current());
  const float position[4] = {0, 0, 1, 0}, red[4] = {1, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, position);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, red);
  glEnable(GL_LIGHT0);
  glShadeModel(GL_FLAT);
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  const float redColour[3] = {1, 0, 0}, green[3] = {0, 1, 0}, z[3] = {0, 0, 1}, slanted[3] = {0.7071f, 0, 0.7071f};
  for (int n : {8000, 20001}) {
    Figure circle;
    for (int i = 0; i < n; ++i) {
      const double a = 2 * M_PI * i / n;
      circle.add(float(160.5 + 100 * std::cos(a)), float(120.5 + 100 * std::sin(a)), i ? green : redColour, i ? slanted : z);
    }
    for (bool lit : {false, true})
      for (Way way : {Way::Immediate, Way::List, Way::Arrays}) {
        SCOPED_TRACE(std::to_string(n) + " vertices" + (lit ? ", lit, " : ", ") + nameOf(way));
        lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
        glClear(GL_COLOR_BUFFER_BIT);
        circle.draw(GL_POLYGON, way);
        SwapBuffers(w.hdc);
        const uint32_t want = lit ? 0xFF0A0A : 0xFF0000;  // lit: the diffuse red and the ambient 0.04
        int drawn = 0, wrong = 0;
        uint32_t example = 0;
        for (int y = 10; y < 232; ++y)
          for (int x = 50; x < 272; ++x) {
            const uint32_t c = PixelWindow::front(x, y);
            if (!c) continue;
            ++drawn;
            if (!near(c, want)) ++wrong, example = c;
          }
        EXPECT_GT(drawn, 500);  // (about 4 x 200 / sqrt 2 pixels of a 1-pixel circle)
        EXPECT_EQ(wrong, 0) << "e.g. " << hex(example) << ", want " << hex(want);
      }
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  glDisable(GL_LIGHTING);
  glShadeModel(GL_SMOOTH);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
