// The utility library through the runtime: its matrices against the gl
// calls they stand for, image scaling under the pixel-store state, mipmap
// levels, and quadrics that face the way they say.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <set>
#include <vector>
#include "board/board.h"
#include "board/board_test.h"
#include "window.h"

namespace {
class Glu : public ::testing::Test {
 protected:
  void SetUp() override {
    rc = wglCreateContext(w.hdc);
    ASSERT_TRUE(wglMakeCurrent(w.hdc, rc));
  }
  void TearDown() override {
    wglMakeCurrent(nullptr, nullptr);
    wglDeleteContext(rc);
  }
  static void matrix(GLenum which, GLfloat m[16]) { glGetFloatv(which, m); }
  // The view the quadric tests draw in: 8 x 6 units around the origin.
  static void quadricView() {
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -3, 3, -10, 10);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
  }
  // The front buffer at a window pixel, y counted from the bottom as in GL.
  uint32_t pixel(int x, int y) { return BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + 239 - y) & 0xFFFFFFu; }
  Window w{0};  // 320 x 240 at (0, 40)
  HGLRC rc = nullptr;
};

void expectSame(const GLfloat* a, const GLfloat* b) {
  for (int i = 0; i < 16; ++i) EXPECT_NEAR(a[i], b[i], 1e-5f) << i;
}
}  // namespace

TEST_F(Glu, PerspectiveOrthoAndLookAtAreTheMatricesTheyStandFor) {
  GLfloat got[16], want[16];
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(60, 4.0 / 3.0, 1, 50);
  matrix(GL_PROJECTION_MATRIX, got);
  glLoadIdentity();
  const double h = std::tan(30 * 3.14159265358979323846 / 180);
  glFrustum(-h * 4 / 3, h * 4 / 3, -h, h, 1, 50);
  matrix(GL_PROJECTION_MATRIX, want);
  expectSame(got, want);
  glLoadIdentity();
  gluOrtho2D(0, 320, 0, 240);
  matrix(GL_PROJECTION_MATRIX, got);
  glLoadIdentity();
  glOrtho(0, 320, 0, 240, -1, 1);
  matrix(GL_PROJECTION_MATRIX, want);
  expectSame(got, want);
  // Looking from (0, 0, 5) at the origin with +y up is a move back along z;
  // looking down +x from the origin with +z up turns +x to -z and +z to +y.
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(0, 0, 5, 0, 0, 0, 0, 1, 0);
  matrix(GL_MODELVIEW_MATRIX, got);
  glLoadIdentity();
  glTranslatef(0, 0, -5);
  matrix(GL_MODELVIEW_MATRIX, want);
  expectSame(got, want);
  glLoadIdentity();
  gluLookAt(0, 0, 0, 1, 0, 0, 0, 0, 1);
  matrix(GL_MODELVIEW_MATRIX, got);
  const GLfloat turned[16] = {0, 0, -1, 0, -1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 0, 1};
  expectSame(got, turned);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(Glu, ScaleImageAveragesAndFollowsThePixelStore) {
  // Two RGB texels a row: 6 bytes, padded to 8 under the default alignment.
  const GLubyte in[16] = {10, 20, 30, 30, 40, 50, 0, 0, 50, 60, 70, 70, 80, 90, 0, 0};
  GLubyte out[8] = {};
  ASSERT_EQ(gluScaleImage(GL_RGB, 2, 2, GL_UNSIGNED_BYTE, in, 1, 1, GL_UNSIGNED_BYTE, out), 0);
  EXPECT_EQ(out[0], 40);
  EXPECT_EQ(out[1], 50);
  EXPECT_EQ(out[2], 60);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLubyte grown[12] = {};
  const GLubyte grey[3] = {7, 8, 9};
  ASSERT_EQ(gluScaleImage(GL_RGB, 1, 1, GL_UNSIGNED_BYTE, grey, 2, 2, GL_UNSIGNED_BYTE, grown), 0);
  for (int i = 0; i < 12; ++i) EXPECT_EQ(grown[i], grey[i % 3]) << i;
  EXPECT_EQ(gluScaleImage(GL_RGB, 1, 1, GL_DOUBLE, grey, 2, 2, GL_UNSIGNED_BYTE, grown), GLU_INVALID_ENUM);
  EXPECT_EQ(gluScaleImage(GL_RGB, 1, 1, GL_UNSIGNED_BYTE, grey, 2, 2, GL_BITMAP, grown), GLU_INVALID_ENUM);
  EXPECT_STREQ(reinterpret_cast<const char*>(gluErrorString(GLU_INVALID_ENUM)), "invalid enumerant");
}

TEST_F(Glu, MipmapsStartAtThePowersOfTwoNearestTheImage) {
  std::vector<GLubyte> image(5 * 6 * 4, 200);
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_2D, name);
  ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 4, 5, 6, GL_RGBA, GL_UNSIGNED_BYTE, image.data()), 0);
  const GLint sizes[][2] = {{4, 8}, {2, 4}, {1, 2}, {1, 1}, {0, 0}};  // 5 to 4, 6 to 8
  for (GLint level = 0; level < 5; ++level) {
    GLint width = -1, height = -1;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, sizes[level][0]) << level;
    EXPECT_EQ(height, sizes[level][1]) << level;
  }
  GLint alignment = 0;
  glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
  EXPECT_EQ(alignment, 4);  // the caller's pixel store is left as it was
  glDeleteTextures(1, &name);
}

// With back faces culled, a disk facing the viewer shows only when it faces
// outside, whichever way its angle runs; a sphere and a cylinder lit from
// the viewer are bright at their middle only when their faces and normals
// point outward.
TEST_F(Glu, QuadricsFaceTheWayTheirOrientationSays) {
  GLUquadric* q = gluNewQuadric();
  ASSERT_NE(q, nullptr);
  glViewport(0, 0, 320, 240);
  quadricView();
  glEnable(GL_CULL_FACE);
  glColor3f(1, 1, 1);
  for (GLenum orientation : {GLU_OUTSIDE, GLU_INSIDE}) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    gluQuadricOrientation(q, orientation);
    gluDisk(q, 0.5, 2, 24, 2);
    SwapBuffers(w.hdc);
    EXPECT_EQ(pixel(160 + 50, 120), orientation == GLU_OUTSIDE ? 0xFFFFFFu : 0u);  // on the ring
    EXPECT_EQ(pixel(160, 120), 0u);  // in the hole
    // A quarter swept back from +x to +y faces the same way.
    glClear(GL_COLOR_BUFFER_BIT);
    gluPartialDisk(q, 0.5, 2, 12, 2, 90, -90);
    SwapBuffers(w.hdc);
    EXPECT_EQ(pixel(160 + 35, 120 + 35), orientation == GLU_OUTSIDE ? 0xFFFFFFu : 0u);
    EXPECT_EQ(pixel(160 - 35, 120 + 35), 0u);
  }
  const GLfloat toViewer[4] = {0, 0, 1, 0}, white[4] = {1, 1, 1, 1}, dark[4] = {0, 0, 0, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, toViewer);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, dark);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE, white);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  gluQuadricOrientation(q, GLU_OUTSIDE);
  glClear(GL_COLOR_BUFFER_BIT);
  gluSphere(q, 2, 24, 12);
  SwapBuffers(w.hdc);
  const uint32_t middle = pixel(160, 120);
  EXPECT_GT(middle & 0xFF, 0xE0u);  // facing the light
  EXPECT_LT(pixel(160 + 78, 120) & 0xFF, middle & 0xFF);  // near the rim, turned away
  // A cylinder standing along y shows its wall the same way.
  glClear(GL_COLOR_BUFFER_BIT);
  glPushMatrix();
  glTranslatef(0, -2, 0);
  glRotatef(-90, 1, 0, 0);
  gluCylinder(q, 1.5, 1.5, 4, 24, 2);
  glPopMatrix();
  SwapBuffers(w.hdc);
  EXPECT_GT(pixel(160, 120) & 0xFF, 0xE0u);
  gluDeleteQuadric(q);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {
// The primitives a quadric feeds back: for each polygon whether its vertices
// share one colour, the count of line segments and points, and how many of
// those repeat one before them (the same end points, either way round).
struct Fed {
  int polygons = 0, oneColour = 0, lines = 0, points = 0, repeats = 0;
};
template <typename Draw>
Fed feedBack(Draw draw) {
  static GLfloat buffer[200000];
  glFeedbackBuffer(200000, GL_3D_COLOR, buffer);
  glRenderMode(GL_FEEDBACK);
  draw();
  const int n = glRenderMode(GL_RENDER);
  Fed f;
  std::set<std::array<long, 6>> seen;
  // A vertex's window position, to a thousandth of a pixel.
  const auto at = [&](int i) {
    return std::array<long, 3>{std::lround(buffer[i] * 1000), std::lround(buffer[i + 1] * 1000),
                               std::lround(buffer[i + 2] * 1e6)};
  };
  const auto once = [&](std::array<long, 3> a, std::array<long, 3> b) {
    if (b < a) std::swap(a, b);
    f.repeats += !seen.insert({a[0], a[1], a[2], b[0], b[1], b[2]}).second;
  };
  for (int i = 0; i < n;) {
    const int token = static_cast<int>(buffer[i++]);
    if (token == GL_POLYGON_TOKEN) {
      const int count = static_cast<int>(buffer[i++]);
      bool same = true;
      for (int k = 1; k < count; ++k)
        for (int c = 0; c < 4; ++c) same = same && buffer[i + 7 * k + 3 + c] == buffer[i + 3 + c];
      f.polygons++, f.oneColour += same, i += 7 * count;
    } else if (token == GL_LINE_TOKEN || token == GL_LINE_RESET_TOKEN) {
      once(at(i), at(i + 7));
      f.lines++, i += 14;
    } else if (token == GL_POINT_TOKEN) {
      once(at(i), at(i));
      f.points++, i += 7;
    } else {
      break;
    }
  }
  return f;
}
}  // namespace

// GLU_FLAT gives each facet one normal (lit, all its vertices take one
// colour), GLU_SMOOTH each vertex its own; GLU_SILHOUETTE leaves out the
// edges between facets in one plane: a disk's rim alone, a cylinder's lines
// along its wall and its end rings, a sphere's every line.
TEST_F(Glu, FlatQuadricsHaveOneNormalAFacetAndSilhouettesTheirOutlines) {
  GLUquadric* q = gluNewQuadric();
  ASSERT_NE(q, nullptr);
  quadricView();
  const GLfloat light[4] = {0.3f, 0.5f, 1, 0};
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
  for (const GLenum normals : {GLU_FLAT, GLU_SMOOTH}) {
    SCOPED_TRACE(normals == GLU_FLAT ? "flat" : "smooth");
    gluQuadricNormals(q, normals);
    const Fed sphere = feedBack([&] { gluSphere(q, 2, 12, 6); });
    const Fed cylinder = feedBack([&] { gluCylinder(q, 1.5, 0.5, 2, 12, 3); });
    EXPECT_GT(sphere.polygons, 0);
    EXPECT_GT(cylinder.polygons, 0);
    if (normals == GLU_FLAT) {
      EXPECT_EQ(sphere.oneColour, sphere.polygons);
      EXPECT_EQ(cylinder.oneColour, cylinder.polygons);
    } else {
      EXPECT_LT(sphere.oneColour, sphere.polygons / 2);
      EXPECT_LT(cylinder.oneColour, cylinder.polygons / 2);
    }
  }
  glDisable(GL_LIGHTING);
  gluQuadricDrawStyle(q, GLU_SILHOUETTE);
  EXPECT_EQ(feedBack([&] { gluDisk(q, 0.5, 1.5, 12, 3); }).lines, 24);             // two circles
  EXPECT_EQ(feedBack([&] { gluDisk(q, 0, 1.5, 12, 3); }).lines, 12);               // the outer one
  EXPECT_EQ(feedBack([&] { gluPartialDisk(q, 0.5, 1.5, 12, 3, 0, 90); }).lines, 30);  // two arcs, two radii
  EXPECT_EQ(feedBack([&] { gluCylinder(q, 1.5, 0.5, 2, 12, 3); }).lines, 12 * 3 + 2 * 12);
  gluQuadricDrawStyle(q, GLU_LINE);
  const int sphereLines = feedBack([&] { gluSphere(q, 2, 12, 6); }).lines;
  gluQuadricDrawStyle(q, GLU_SILHOUETTE);
  EXPECT_EQ(feedBack([&] { gluSphere(q, 2, 12, 6); }).lines, sphereLines);
  gluDeleteQuadric(q);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// A point projected to the window and back is where it was; the pick matrix
// puts the picked window point at the middle of the view.
TEST_F(Glu, ProjectUnprojectAndPick) {
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(50, 4.0 / 3.0, 0.5, 30);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  gluLookAt(1, 2, 8, 0, 0, 0, 0, 1, 0);
  glRotatef(20, 0, 1, 0);
  GLdouble model[16], proj[16], wx, wy, wz, x, y, z;
  const GLint viewport[4] = {0, 0, 320, 240};
  glGetDoublev(GL_MODELVIEW_MATRIX, model);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  ASSERT_TRUE(gluProject(0.5, -1, 2, model, proj, viewport, &wx, &wy, &wz));
  EXPECT_GT(wz, 0);
  EXPECT_LT(wz, 1);
  ASSERT_TRUE(gluUnProject(wx, wy, wz, model, proj, viewport, &x, &y, &z));
  EXPECT_NEAR(x, 0.5, 1e-6);
  EXPECT_NEAR(y, -1, 1e-6);
  EXPECT_NEAR(z, 2, 1e-6);
  // The same point under a pick box around its window position lands at the
  // middle of the viewport.
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  GLint pickViewport[4] = {0, 0, 320, 240};
  gluPickMatrix(wx, wy, 4, 4, pickViewport);
  gluPerspective(50, 4.0 / 3.0, 0.5, 30);
  glGetDoublev(GL_PROJECTION_MATRIX, proj);
  ASSERT_TRUE(gluProject(0.5, -1, 2, model, proj, viewport, &x, &y, &z));
  EXPECT_NEAR(x, 160, 1e-3);
  EXPECT_NEAR(y, 120, 1e-3);
  EXPECT_TRUE(gluCheckExtension(reinterpret_cast<const GLubyte*>("GL_B"),
                                reinterpret_cast<const GLubyte*>("GL_A GL_BC GL_B")));
  EXPECT_FALSE(gluCheckExtension(reinterpret_cast<const GLubyte*>("GL_B"),
                                 reinterpret_cast<const GLubyte*>("GL_A GL_BC")));
  // The tessellator objects and NURBS are GLU 1.2's.
  EXPECT_STREQ(reinterpret_cast<const char*>(gluGetString(GLU_VERSION)), "1.2");
}

// GLU_LINE draws every edge of the surface once as a line and GLU_POINT every
// vertex once as a point (a pole, a disk's centre, a cone's apex once too),
// so neither culling nor the polygon mode takes any away.
TEST_F(Glu, WireAndPointQuadricsDrawEachEdgeAndVertexOnce) {
  GLUquadric* q = gluNewQuadric();
  ASSERT_NE(q, nullptr);
  quadricView();
  glRotatef(60, 1, 0, 0);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
  glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
  struct Case {
    const char* shape;
    void (*draw)(GLUquadric*);
    int lines, points;
  };
  const Case cases[] = {
      // 5 latitude rings of 8 and 8 meridians of 6; 5 rings of 8 points and two poles.
      {"sphere", [](GLUquadric* q) { gluSphere(q, 2, 8, 6); }, 5 * 8 + 8 * 6, 5 * 8 + 2},
      {"cylinder", [](GLUquadric* q) { gluCylinder(q, 1.5, 1, 2, 12, 3); }, 4 * 12 + 12 * 3, 4 * 12},
      {"cone", [](GLUquadric* q) { gluCylinder(q, 1.5, 0, 2, 8, 2); }, 2 * 8 + 8 * 2, 2 * 8 + 1},
      {"disk", [](GLUquadric* q) { gluDisk(q, 0, 1.5, 8, 2); }, 2 * 8 + 8 * 2, 2 * 8 + 1},
      {"ring", [](GLUquadric* q) { gluDisk(q, 0.5, 1.5, 8, 2); }, 3 * 8 + 8 * 2, 3 * 8},
      {"part of a ring", [](GLUquadric* q) { gluPartialDisk(q, 0.5, 1.5, 6, 2, 0, 90); }, 3 * 6 + 7 * 2, 3 * 7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.shape);
    gluQuadricDrawStyle(q, GLU_LINE);
    const Fed lines = feedBack([&] { c.draw(q); });
    EXPECT_EQ(lines.lines, c.lines);
    EXPECT_EQ(lines.polygons + lines.points + lines.repeats, 0);
    gluQuadricDrawStyle(q, GLU_POINT);
    const Fed points = feedBack([&] { c.draw(q); });
    EXPECT_EQ(points.points, c.points);
    EXPECT_EQ(points.polygons + points.lines + points.repeats, 0);
  }
  GLint mode[2] = {};
  glGetIntegerv(GL_POLYGON_MODE, mode);
  EXPECT_EQ(mode[0], GL_FILL);
  gluDeleteQuadric(q);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {
template <typename T>
std::vector<GLubyte> bytesOf(std::initializer_list<T> values) {
  std::vector<GLubyte> bytes(values.size() * sizeof(T));
  std::memcpy(bytes.data(), values.begin(), bytes.size());
  return bytes;
}
}  // namespace

// Every pixel type reads as the fractions it stands for (0..1 unsigned,
// -1..1 signed, floats as they are) and writes back from them to the same
// bytes; indices keep their values, bits and the masks of another type.
TEST_F(Glu, ScaleImageAndMipmapsTakeEveryPixelTypeAndFormat) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  const struct {
    const char* name;
    GLenum type;
    std::vector<GLubyte> row;  // two luminance texels
    float fractions[2];
  } cases[] = {
      {"unsigned byte", GL_UNSIGNED_BYTE, bytesOf<GLubyte>({0, 255}), {0, 1}},
      {"byte", GL_BYTE, bytesOf<GLbyte>({-128, 127}), {-1, 1}},
      {"unsigned short", GL_UNSIGNED_SHORT, bytesOf<GLushort>({0, 65535}), {0, 1}},
      {"short", GL_SHORT, bytesOf<GLshort>({-32768, 32767}), {-1, 1}},
      {"unsigned int", GL_UNSIGNED_INT, bytesOf<GLuint>({0, 0xFFFFFFFFu}), {0, 1}},
      {"int", GL_INT, bytesOf<GLint>({INT32_MIN, INT32_MAX}), {-1, 1}},
      {"float", GL_FLOAT, bytesOf<GLfloat>({-0.25f, 0.75f}), {-0.25f, 0.75f}},
  };
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_1D, name);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    GLfloat f[2] = {};
    ASSERT_EQ(gluScaleImage(GL_LUMINANCE, 2, 1, c.type, c.row.data(), 2, 1, GL_FLOAT, f), 0);
    EXPECT_EQ(f[0], c.fractions[0]);
    EXPECT_EQ(f[1], c.fractions[1]);
    std::vector<GLubyte> back(c.row.size());
    ASSERT_EQ(gluScaleImage(GL_LUMINANCE, 2, 1, GL_FLOAT, f, 2, 1, c.type, back.data()), 0);
    EXPECT_EQ(back, c.row);
    // A texture from the row has both levels, its texels the fractions
    // clamped to 0..1.
    ASSERT_EQ(gluBuild1DMipmaps(GL_TEXTURE_1D, GL_LUMINANCE, 2, GL_LUMINANCE, c.type, c.row.data()), 0);
    GLint width = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_1D, 1, GL_TEXTURE_WIDTH, &width);
    EXPECT_EQ(width, 1);
    GLubyte texels[2] = {};
    glGetTexImage(GL_TEXTURE_1D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, texels);
    for (int k = 0; k < 2; ++k) EXPECT_NEAR(texels[k], 255 * std::clamp(c.fractions[k], 0.0f, 1.0f), 1) << k;
  }
  glDeleteTextures(1, &name);
  // Indices: values kept in a float, masked to the bits of a smaller type;
  // a bitmap's bits, most significant first.
  const GLubyte indices[2] = {3, 200};
  GLfloat f[2] = {};
  ASSERT_EQ(gluScaleImage(GL_COLOR_INDEX, 2, 1, GL_UNSIGNED_BYTE, indices, 2, 1, GL_FLOAT, f), 0);
  EXPECT_EQ(f[0], 3);
  EXPECT_EQ(f[1], 200);
  const GLint wide[2] = {-1, 0x1234};
  GLubyte masked[2] = {};
  ASSERT_EQ(gluScaleImage(GL_STENCIL_INDEX, 2, 1, GL_INT, wide, 2, 1, GL_UNSIGNED_BYTE, masked), 0);
  EXPECT_EQ(masked[0], 0xFF);
  EXPECT_EQ(masked[1], 0x34);
  const GLubyte bits = 0xA5;
  GLubyte each[8] = {}, packed = 0;
  ASSERT_EQ(gluScaleImage(GL_STENCIL_INDEX, 8, 1, GL_BITMAP, &bits, 8, 1, GL_UNSIGNED_BYTE, each), 0);
  for (int i = 0; i < 8; ++i) EXPECT_EQ(each[i], (0xA5 >> (7 - i)) & 1) << i;
  ASSERT_EQ(gluScaleImage(GL_COLOR_INDEX, 8, 1, GL_UNSIGNED_BYTE, each, 8, 1, GL_BITMAP, &packed), 0);
  EXPECT_EQ(packed, 0xA5);
  const GLushort depths[2] = {0, 65535};
  ASSERT_EQ(gluScaleImage(GL_DEPTH_COMPONENT, 2, 1, GL_UNSIGNED_SHORT, depths, 2, 1, GL_FLOAT, f), 0);
  EXPECT_EQ(f[0], 0);
  EXPECT_EQ(f[1], 1);
  // The runtime's BGRA images scale and make mipmaps as RGBA ones do.
  const GLubyte bgra[4][4] = {{255, 64, 0, 255}, {255, 64, 0, 255}, {255, 64, 0, 255}, {255, 64, 0, 255}};
  GLubyte one[4] = {};
  ASSERT_EQ(gluScaleImage(GL_BGRA_EXT, 2, 2, GL_UNSIGNED_BYTE, bgra, 1, 1, GL_UNSIGNED_BYTE, one), 0);
  EXPECT_EQ(std::vector<int>(one, one + 4), (std::vector<int>{255, 64, 0, 255}));
  GLuint square;
  glGenTextures(1, &square);
  glBindTexture(GL_TEXTURE_2D, square);
  ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_RGBA8, 2, 2, GL_BGRA_EXT, GL_UNSIGNED_BYTE, bgra), 0);
  GLubyte level1[4] = {};
  glGetTexImage(GL_TEXTURE_2D, 1, GL_RGBA, GL_UNSIGNED_BYTE, level1);
  EXPECT_EQ(std::vector<int>(level1, level1 + 4), (std::vector<int>{0, 64, 255, 255}));
  glDeleteTextures(1, &square);
  // A texture image has no stencil or depth format.
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 2, 1, GL_DEPTH_COMPONENT, GL_UNSIGNED_SHORT, depths), GLU_INVALID_ENUM);
  EXPECT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, 1, 8, 1, GL_STENCIL_INDEX, GL_BITMAP, &bits), GLU_INVALID_ENUM);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The skips, row lengths and byte order of the unpack modes pick the input
// and those of the pack modes place the output; gluBuild2DMipmaps reads the
// same way and gives the caller's modes back.
TEST_F(Glu, ScaleImageAndMipmapsSkipRowsAndPixels) {
  GLubyte image[4 * 5 * 3];
  for (int i = 0; i < 60; ++i) image[i] = static_cast<GLubyte>(i);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  // 3 x 2 RGB texels from 2 rows and 1 texel into a 5-wide image, written
  // 1 row and 2 texels into a 6-wide one.
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 5);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
  glPixelStorei(GL_PACK_ROW_LENGTH, 6);
  glPixelStorei(GL_PACK_SKIP_ROWS, 1);
  glPixelStorei(GL_PACK_SKIP_PIXELS, 2);
  GLubyte out[3 * 6 * 3];
  std::memset(out, 0xCD, sizeof out);
  ASSERT_EQ(gluScaleImage(GL_RGB, 3, 2, GL_UNSIGNED_BYTE, image, 3, 2, GL_UNSIGNED_BYTE, out), 0);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 6 * 3; ++x) {
      const bool inside = y >= 1 && x >= 2 * 3 && x < 5 * 3;
      EXPECT_EQ(out[y * 18 + x], inside ? image[(y + 1) * 15 + 3 + x - 6] : 0xCD) << y << ' ' << x;
    }
  for (const GLenum mode : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_PACK_ROW_LENGTH,
                            GL_PACK_SKIP_ROWS, GL_PACK_SKIP_PIXELS})
    glPixelStorei(mode, 0);
  // Bits counted from the least significant with GL_UNPACK_LSB_FIRST, 3
  // skipped; shorts with their bytes swapped.
  const GLubyte bits[2] = {0xA5, 0x0F};
  GLubyte indices[4] = {};
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_TRUE);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  ASSERT_EQ(gluScaleImage(GL_COLOR_INDEX, 4, 1, GL_BITMAP, bits, 4, 1, GL_UNSIGNED_BYTE, indices), 0);
  EXPECT_EQ(indices[0] * 1000 + indices[1] * 100 + indices[2] * 10 + indices[3], 10);  // bits 3..6 of 0xA5
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  const GLushort swapped = 0x1234;
  GLushort straight = 0;
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_TRUE);
  ASSERT_EQ(gluScaleImage(GL_LUMINANCE, 1, 1, GL_UNSIGNED_SHORT, &swapped, 1, 1, GL_UNSIGNED_SHORT, &straight), 0);
  EXPECT_EQ(straight, 0x3412);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  // A 4 x 4 luminance texture out of a 16-wide image, 2 rows and 3 texels in.
  std::vector<GLubyte> big(16 * 6);
  for (size_t i = 0; i < big.size(); ++i) big[i] = static_cast<GLubyte>(i);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 16);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 3);
  ASSERT_EQ(gluBuild2DMipmaps(GL_TEXTURE_2D, GL_LUMINANCE, 4, 4, GL_LUMINANCE, GL_UNSIGNED_BYTE, big.data()), 0);
  const GLenum modes[] = {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
  const GLint kept[] = {16, 2, 3, 1};
  for (int i = 0; i < 4; ++i) {
    GLint value = -1;
    glGetIntegerv(modes[i], &value);
    EXPECT_EQ(value, kept[i]) << i;
    glPixelStorei(modes[i], i == 3 ? 1 : 0);
  }
  GLubyte level[16] = {};
  glGetTexImage(GL_TEXTURE_2D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, level);
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) EXPECT_EQ(level[y * 4 + x], (y + 2) * 16 + x + 3) << y << ' ' << x;
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

namespace {
// The share of input texel u in output texel i when n texels scale to m:
// output i covers [i n / m, (i + 1) n / m).
double boxShare(int n, int m, int i, int u) {
  const double lo = static_cast<double>(i) * n / m, hi = static_cast<double>(i + 1) * n / m;
  return std::max(0.0, std::min(hi, u + 1.0) - std::max(lo, static_cast<double>(u))) / (hi - lo);
}
}  // namespace

// Each output texel is the mean of the input under it, each input texel
// weighted by the share of it that is covered, along either axis whether it
// shrinks or grows; mipmaps from an image of no power of two begin so.
TEST_F(Glu, ScaleImageBoxFiltersBySharesOfTexels) {
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  GLubyte in[40];
  for (int i = 0; i < 40; ++i) in[i] = static_cast<GLubyte>(i * 53 % 251);
  const int sizes[][4] = {{3, 1, 2, 1}, {5, 1, 4, 1}, {8, 1, 3, 1}, {7, 1, 2, 1},
                          {3, 2, 2, 5}, {2, 5, 3, 2}, {5, 7, 4, 3}};  // in, then out
  for (const auto& s : sizes) {
    SCOPED_TRACE(testing::Message() << s[0] << 'x' << s[1] << " to " << s[2] << 'x' << s[3]);
    GLubyte out[40] = {};
    ASSERT_EQ(gluScaleImage(GL_LUMINANCE, s[0], s[1], GL_UNSIGNED_BYTE, in, s[2], s[3], GL_UNSIGNED_BYTE, out), 0);
    for (int y = 0; y < s[3]; ++y)
      for (int x = 0; x < s[2]; ++x) {
        double mean = 0;
        for (int v = 0; v < s[1]; ++v)
          for (int u = 0; u < s[0]; ++u)
            mean += boxShare(s[0], s[2], x, u) * boxShare(s[1], s[3], y, v) * in[v * s[0] + u];
        EXPECT_NEAR(out[y * s[2] + x], mean, 0.5 + 1e-9) << x << ' ' << y;
      }
  }
  GLuint name;
  glGenTextures(1, &name);
  glBindTexture(GL_TEXTURE_1D, name);
  ASSERT_EQ(gluBuild1DMipmaps(GL_TEXTURE_1D, GL_LUMINANCE, 5, GL_LUMINANCE, GL_UNSIGNED_BYTE, in), 0);
  GLubyte level[4] = {};
  glGetTexImage(GL_TEXTURE_1D, 0, GL_LUMINANCE, GL_UNSIGNED_BYTE, level);
  for (int x = 0; x < 4; ++x) {
    double mean = 0;
    for (int u = 0; u < 5; ++u) mean += boxShare(5, 4, x, u) * in[u];
    EXPECT_NEAR(level[x], mean, 0.5 + 1e-9) << x;
  }
  glDeleteTextures(1, &name);
}

namespace {
std::vector<GLenum> quadricErrors;
void recordQuadricError(GLenum error) { quadricErrors.push_back(error); }
}  // namespace

// A bad mode or shape calls the GLU_ERROR callback once and changes or draws
// nothing; a good one calls nothing.
TEST_F(Glu, QuadricErrorsCallTheErrorCallback) {
  GLUquadric* q = gluNewQuadric();
  ASSERT_NE(q, nullptr);
  gluQuadricCallback(q, GLU_ERROR, reinterpret_cast<_GLUfuncptr>(recordQuadricError));
  gluQuadricDrawStyle(q, GLU_LINE);
  const struct {
    const char* call;
    void (*make)(GLUquadric*);
    GLenum error;  // 0: none
  } cases[] = {
      {"draw style", [](GLUquadric* q) { gluQuadricDrawStyle(q, GLU_SMOOTH); }, GLU_INVALID_ENUM},
      {"normals", [](GLUquadric* q) { gluQuadricNormals(q, GLU_INSIDE); }, GLU_INVALID_ENUM},
      {"orientation", [](GLUquadric* q) { gluQuadricOrientation(q, GLU_FILL); }, GLU_INVALID_ENUM},
      {"callback", [](GLUquadric* q) { gluQuadricCallback(q, GLU_BEGIN, nullptr); }, GLU_INVALID_ENUM},
      {"sphere radius", [](GLUquadric* q) { gluSphere(q, -1, 8, 4); }, GLU_INVALID_VALUE},
      {"sphere slices", [](GLUquadric* q) { gluSphere(q, 1, 1, 4); }, GLU_INVALID_VALUE},
      {"sphere stacks", [](GLUquadric* q) { gluSphere(q, 1, 8, 0); }, GLU_INVALID_VALUE},
      {"cylinder base", [](GLUquadric* q) { gluCylinder(q, -1, 1, 1, 8, 1); }, GLU_INVALID_VALUE},
      {"cylinder top", [](GLUquadric* q) { gluCylinder(q, 1, -1, 1, 8, 1); }, GLU_INVALID_VALUE},
      {"cylinder height", [](GLUquadric* q) { gluCylinder(q, 1, 1, -1, 8, 1); }, GLU_INVALID_VALUE},
      {"cylinder stacks", [](GLUquadric* q) { gluCylinder(q, 1, 1, 1, 8, 0); }, GLU_INVALID_VALUE},
      {"disk inner", [](GLUquadric* q) { gluDisk(q, -0.5, 1, 8, 1); }, GLU_INVALID_VALUE},
      {"disk inner past outer", [](GLUquadric* q) { gluDisk(q, 0.8, 0.4, 8, 1); }, GLU_INVALID_VALUE},
      {"disk loops", [](GLUquadric* q) { gluPartialDisk(q, 0, 1, 8, 0, 0, 90); }, GLU_INVALID_VALUE},
      {"partial disk slices", [](GLUquadric* q) { gluPartialDisk(q, 0, 1, 1, 1, 0, 90); }, GLU_INVALID_VALUE},
      {"good sphere", [](GLUquadric* q) { gluSphere(q, 0, 2, 1); }, 0},
      {"good cylinder", [](GLUquadric* q) { gluCylinder(q, 0, 0, 0, 2, 1); }, 0},
      {"good disk", [](GLUquadric* q) { gluDisk(q, 0.5, 0.5, 2, 1); }, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    quadricErrors.clear();
    const Fed fed = feedBack([&] { c.make(q); });
    EXPECT_EQ(quadricErrors, c.error ? std::vector<GLenum>{c.error} : std::vector<GLenum>{});
    if (c.error) {
      EXPECT_EQ(fed.polygons + fed.lines + fed.points, 0);
    }
  }
  // The draw style is still the one before the bad one; without a callback
  // an error calls nothing.
  EXPECT_GT(feedBack([&] { gluSphere(q, 1, 8, 4); }).lines, 0);
  gluQuadricCallback(q, GLU_ERROR, nullptr);
  quadricErrors.clear();
  gluSphere(q, -1, 8, 4);
  EXPECT_TRUE(quadricErrors.empty());
  gluDeleteQuadric(q);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
