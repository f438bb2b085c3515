// Lit colours of a program on the runtime, as the board model decodes them,
// against a double-precision reference of the OpenGL 1.1 lighting equation.
// The reference keeps the driver's conventions: the specular power from a
// 256-entry table with linear interpolation, no highlight below the
// material's specular epsilon, the strict spot test, and no division of the
// normal by a model scale within (0.99, 1.01).
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <random>
#include <vector>
#include "board/board_test.h"
#include "display/display_test.h"
#include "window.h"

namespace {
using V3 = std::array<double, 3>;
double dot(const V3& a, const V3& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
V3 unit(V3 v) {
  double l = std::sqrt(dot(v, v));
  return l > 0 ? V3{v[0] / l, v[1] / l, v[2] / l} : v;
}

struct Light {
  float position[4];
  float ambient[4], diffuse[4], specular[4];
  float spotDirection[3];
  float cutoff, exponent;
  float kc, kl, kq;
};
struct Material {
  float ambient[4], diffuse[4], specular[4], emission[4];
  float shininess;
  float indexes[3];
};

const Light kDirectional = {{0.3f, 0.5f, 1, 0}, {0.1f, 0.1f, 0.1f, 1}, {0.9f, 0.8f, 0.7f, 1}, {1, 1, 1, 1}, {0, 0, -1}, 180, 0, 1, 0, 0};
const Light kPoint = {{1, 2, 4, 1}, {0.05f, 0.1f, 0.05f, 1}, {0.7f, 0.9f, 0.6f, 1}, {0.8f, 0.6f, 1, 1}, {0, 0, -1}, 180, 0, 1, 0, 0};
const Light kSpot = {{0.2f, -0.3f, 5, 1}, {0.2f, 0.1f, 0.1f, 1}, {1, 0.9f, 0.8f, 1}, {1, 1, 1, 1}, {0, 0, -1}, 40, 8, 1, 0, 0};
const Light kAttenuated = {{0.5f, 1, 3, 1}, {0.3f, 0.2f, 0.1f, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.6f, 0.7f, 0.8f, 1}, {0, 0, -1}, 180, 0, 0.5f, 0.2f, 0.05f};
// (the default ambient, black: no ambient term at any vertex)
const Light kAttenuatedDark = {{0.5f, 1, 3, 1}, {0, 0, 0, 1}, {0.9f, 0.9f, 0.9f, 1}, {0.6f, 0.7f, 0.8f, 1}, {0, 0, -1}, 180, 0, 0.5f, 0.2f, 0.05f};
const Light kAttenuatedSpot = {{-1, 0.5f, 4, 2}, {0.2f, 0.2f, 0.3f, 1}, {0.8f, 0.7f, 0.9f, 1}, {0.5f, 0.5f, 0.5f, 1}, {0.1f, -0.1f, -1}, 60, 2, 0.8f, 0.1f, 0.02f};

const Material kFront = {{0.2f, 0.3f, 0.1f, 1}, {0.6f, 0.5f, 0.4f, 0.8f}, {0.7f, 0.7f, 0.7f, 1}, {0.05f, 0, 0.02f, 1}, 20, {0, 8, 15}};
const Material kBack = {{0.1f, 0.1f, 0.4f, 1}, {0.2f, 0.7f, 0.3f, 0.6f}, {0.4f, 0.5f, 0.6f, 1}, {0, 0.05f, 0, 1}, 35, {2, 6, 12}};

struct Config {
  const char* name;
  int modelview;  // 0 non-uniform (eye space), 1 rotation, 2 x1.005, 3 x1.02, 4 x2
  bool normalize, local, back, index;
  std::vector<Light> lights;
};

// The modelview of a configuration, column-major, as glRotate and glScale build it.
void modelviewOf(int kind, double m[16]) {
  const double a = 30 * 3.14159265358979 / 180, c = std::cos(a), s = std::sin(a);
  V3 k = unit({1, 1, 0.5});
  double r[9];
  for (int i = 0; i < 3; ++i)
    for (int j = 0; j < 3; ++j)
      r[3 * j + i] = k[i] * k[j] * (1 - c) + (i == j ? c : 0) +
                     (i == j ? 0 : ((i + 1) % 3 == j ? -1 : 1) * s * k[3 - i - j]);
  const double uniform[5] = {1, 1, 1.005, 1.02, 2};
  const double sx = kind == 0 ? 1.0 : uniform[kind], sy = kind == 0 ? 2.0 : uniform[kind], sz = kind == 0 ? 0.5 : uniform[kind];
  const double sc[3] = {sx, sy, sz};
  for (int i = 0; i < 16; ++i) m[i] = 0;
  for (int col = 0; col < 3; ++col)
    for (int row = 0; row < 3; ++row) m[4 * col + row] = r[3 * col + row] * sc[col];
  m[15] = 1;
}

float epsilonOf(float shininess) {
  return std::bit_cast<float>(static_cast<uint32_t>(0x3F800000 + static_cast<int32_t>(-75498546.0f / shininess)));
}
double tablePower(double x, double s) {
  if (x > 1) return std::pow(x, s);
  int i = static_cast<int>(std::nearbyint(x * 255 - 0.5));
  i = i < 0 ? 0 : i > 254 ? 254 : i;
  const double e0 = std::pow(i / 255.0, s), e1 = std::pow((i + 1) / 255.0, s);
  return e0 + (e1 - e0) * (x - i / 255.0) * 255;
}

struct Lit {
  double argb[4];
};

Lit reference(const Config& c, const double m[16], const V3& pos, V3 n) {
  const Material& mat = c.back ? kBack : kFront;
  // Eye position, and the normal by the inverse transpose of the upper 3x3.
  V3 pe{}, ne{};
  for (int i = 0; i < 3; ++i) pe[i] = m[i] * pos[0] + m[4 + i] * pos[1] + m[8 + i] * pos[2] + m[12 + i];
  double sc[3];
  for (int col = 0; col < 3; ++col) sc[col] = std::sqrt(m[4 * col] * m[4 * col] + m[4 * col + 1] * m[4 * col + 1] + m[4 * col + 2] * m[4 * col + 2]);
  // M = R S: the inverse transpose is R S^-1.
  for (int i = 0; i < 3; ++i) {
    ne[i] = 0;
    for (int col = 0; col < 3; ++col) ne[i] += m[4 * col + i] / (sc[col] * sc[col]) * n[col];
  }
  if (c.normalize) ne = unit(ne);
  else if (c.modelview >= 1 && sc[0] > 0.99 && sc[0] < 1.01)
    for (double& x : ne) x *= sc[0];  // the model-space stage skips this division
  if (c.back)
    for (double& x : ne) x = -x;
  const double eps = epsilonOf(mat.shininess);
  double amb[3] = {}, dif[3] = {}, spe[3] = {}, dsum = 0, ssum = 0;
  for (const Light& L : c.lights) {
    V3 vp;
    double att = 1;
    if (L.position[3] == 0) {
      vp = unit({L.position[0], L.position[1], L.position[2]});
    } else {
      V3 lp{L.position[0] / L.position[3], L.position[1] / L.position[3], L.position[2] / L.position[3]};
      V3 d{lp[0] - pe[0], lp[1] - pe[1], lp[2] - pe[2]};
      const double dist = std::sqrt(dot(d, d));
      vp = unit(d);
      att = 1 / (L.kc + L.kl * dist + L.kq * dist * dist);
    }
    if (L.cutoff != 180) {
      const double s = -dot(vp, unit({L.spotDirection[0], L.spotDirection[1], L.spotDirection[2]}));
      if (!(s > std::cos(L.cutoff * 3.14159265358979 / 180))) continue;
      att *= std::pow(s, L.exponent);
    }
    for (int i = 0; i < 3; ++i) amb[i] += att * L.ambient[i] * mat.ambient[i];
    const double cosine = dot(ne, vp);
    if (!(cosine > 0)) continue;
    for (int i = 0; i < 3; ++i) dif[i] += att * cosine * L.diffuse[i] * mat.diffuse[i];
    dsum += att * cosine * (0.3 * L.diffuse[0] + 0.59 * L.diffuse[1] + 0.11 * L.diffuse[2]);
    V3 e = c.local ? unit({-pe[0], -pe[1], -pe[2]}) : V3{0, 0, 1};
    V3 h = unit({vp[0] + e[0], vp[1] + e[1], vp[2] + e[2]});
    const double x = dot(ne, h);
    if (!(x > eps * (c.normalize ? 1.0 : 1.0))) continue;
    const double p = tablePower(x, mat.shininess);
    for (int i = 0; i < 3; ++i) spe[i] += att * p * L.specular[i] * mat.specular[i];
    ssum += att * p * (0.3 * L.specular[0] + 0.59 * L.specular[1] + 0.11 * L.specular[2]);
  }
  Lit out{};
  if (c.index) {
    const double am = mat.indexes[0], dm = mat.indexes[1], sm = mat.indexes[2];
    const double s = ssum < 1 ? ssum : 1;
    double ci = am + (dm - am) * (1 - s) * dsum + (sm - am) * s;
    out.argb[1] = ci >= sm ? sm : ci;
    return out;
  }
  const double model[3] = {0.2, 0.2, 0.2};
  out.argb[0] = mat.diffuse[3];
  for (int i = 0; i < 3; ++i) {
    double v = mat.emission[i] + model[i] * mat.ambient[i] + amb[i] + dif[i] + spe[i];
    out.argb[1 + i] = v < 0 ? 0 : v > 1 ? 1 : v;
  }
  return out;
}

void setLight(int i, const Light& L) {
  const GLenum l = GL_LIGHT0 + i;
  glLightfv(l, GL_POSITION, L.position);
  glLightfv(l, GL_AMBIENT, L.ambient);
  glLightfv(l, GL_DIFFUSE, L.diffuse);
  glLightfv(l, GL_SPECULAR, L.specular);
  glLightfv(l, GL_SPOT_DIRECTION, L.spotDirection);
  glLightf(l, GL_SPOT_CUTOFF, L.cutoff);
  glLightf(l, GL_SPOT_EXPONENT, L.exponent);
  glLightf(l, GL_CONSTANT_ATTENUATION, L.kc);
  glLightf(l, GL_LINEAR_ATTENUATION, L.kl);
  glLightf(l, GL_QUADRATIC_ATTENUATION, L.kq);
  glEnable(l);
}
void setMaterial(GLenum face, const Material& m) {
  glMaterialfv(face, GL_AMBIENT, m.ambient);
  glMaterialfv(face, GL_DIFFUSE, m.diffuse);
  glMaterialfv(face, GL_SPECULAR, m.specular);
  glMaterialfv(face, GL_EMISSION, m.emission);
  glMaterialf(face, GL_SHININESS, m.shininess);
  glMaterialfv(face, GL_COLOR_INDEXES, m.indexes);
}

// A window whose pixel format is colour-index (offered to tests only).
struct IndexFormats {
  IndexFormats() { DispTestOfferIndexFormats(TRUE); }
  ~IndexFormats() { DispTestOfferIndexFormats(FALSE); }
};
struct IndexWindow : IndexFormats, ProgramWindow {
  IndexWindow() : ProgramWindow(0, 40, 320, 240, {PFD_DOUBLEBUFFER, PFD_TYPE_COLORINDEX, 8, 24}) {}
};

// Light 0 on a white material of shininess 1 with no ambient, no scene
// ambient, the viewer local or not: a vertex's lit red is then the light's
// diffuse and specular terms alone.
void lightWhiteMaterial(bool localViewer) {
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
  glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, localViewer);
  glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, white);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 1);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
}

// The lit red of one vertex with its normal, through feedback.
double litRedOf(const GLfloat normal[3], const GLfloat vertex[3]) {
  GLfloat fb[16];
  glFeedbackBuffer(16, GL_3D_COLOR, fb);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_POINTS);
  glNormal3fv(normal);
  glVertex3fv(vertex);
  glEnd();
  EXPECT_EQ(glRenderMode(GL_RENDER), 8) << "one point, x y z and RGBA";
  return fb[4];
}

void run(const Config& c) {
  SCOPED_TRACE(c.name);
  Window rgba(0);
  IndexWindow index;
  HDC hdc = c.index ? index.hdc : rgba.hdc;
  HGLRC rc = wglCreateContext(hdc);
  ASSERT_TRUE(wglMakeCurrent(hdc, rc));
  BoardTestReset();
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  for (size_t i = 0; i < c.lights.size(); ++i) setLight(static_cast<int>(i), c.lights[i]);
  setMaterial(GL_FRONT, kFront);
  setMaterial(GL_BACK, kBack);
  if (c.local) glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
  if (c.back) glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  if (c.normalize) glEnable(GL_NORMALIZE);
  glEnable(GL_LIGHTING);
  double m[16];
  modelviewOf(c.modelview, m);
  glLoadMatrixd(m);
  std::mt19937 rng(7);
  std::uniform_real_distribution<double> u(-1, 1);
  struct In {
    V3 pos, n;
  };
  std::vector<In> in;
  const int kTriangles = 40;
  // Counter-clockwise triangles face the viewer; two-sided cases draw them
  // clockwise, after one triangle that turns the facing.
  glBegin(GL_TRIANGLES);
  const int first = c.back ? 1 : 0;
  for (int t = 0; t < kTriangles + first; ++t) {
    const double cx = u(rng) * 1.2, cy = u(rng) * 1.2, cz = u(rng) * 0.5;
    const double dx[3] = {0, 0.3, 0}, dy[3] = {0, 0, 0.3};
    for (int k = 0; k < 3; ++k) {
      const int kk = c.back ? (k == 1 ? 2 : k == 2 ? 1 : 0) : k;
      V3 n = unit({u(rng), u(rng), u(rng)});
      if (!c.normalize) n = {n[0] * 1.5, n[1] * 1.5, n[2] * 1.5};
      V3 pos{cx + dx[kk], cy + dy[kk], cz};
      glNormal3d(n[0], n[1], n[2]);
      glVertex3d(pos[0], pos[1], pos[2]);
      if (t >= first) in.push_back({pos, n});
    }
  }
  glEnd();
  glFlush();
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_TRUE(BoardTestErrors().empty());
  const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), static_cast<size_t>(kTriangles + first));
  int bad = 0;
  for (int t = 0; t < kTriangles; ++t) {
    for (int k = 0; k < 3; ++k) {
      const BoardVertex& b = prims[t + first].v[k];
      const In& v = in[3 * t + k];
      const Lit want = reference(c, m, v.pos, v.n);
      const double got[4] = {b.a / 256.0, b.r / 256.0, b.g / 256.0, b.b / 256.0};
      const int components = c.index ? 2 : 4;
      for (int i = c.index ? 1 : 0; i < components; ++i) {
        const double g = c.index ? b.r : got[i];
        const double tol = 1e-3 * std::max(std::fabs(want.argb[i]), c.index ? 1.0 : 0.1);
        if (std::fabs(g - want.argb[i]) > tol && bad++ < 5)
          ADD_FAILURE() << "triangle " << t << " vertex " << k << " component " << i << ": " << g << " want "
                        << want.argb[i];
      }
    }
  }
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(rc);
}

TEST(LitColours, EqualTheReferenceForEveryLightKindSpaceAndViewer) {
  const Config configs[] = {
      {"eye space, directional, infinite viewer", 0, false, false, false, false, {kDirectional}},
      {"eye space, positional, local viewer", 0, true, true, false, false, {kPoint}},
      {"eye space, spot", 0, false, false, false, false, {kSpot}},
      {"eye space, attenuated spot, local", 0, true, true, false, false, {kAttenuatedSpot}},
      {"model space rotation, directional", 1, false, false, false, false, {kDirectional}},
      {"model space rotation, positional, local", 1, false, true, false, false, {kPoint}},
      {"model space rotation, three lights", 1, true, false, false, false, {kDirectional, kAttenuated, kSpot}},
      {"model space rotation, positional, infinite viewer", 1, true, false, false, false, {kPoint}},
      {"model space rotation, attenuated, infinite viewer", 1, false, false, false, false, {kAttenuatedDark}},
      {"model space 1.005, attenuated, normalized", 2, true, false, false, false, {kAttenuatedDark}},
      {"model space 1.005, directional", 2, false, false, false, false, {kDirectional}},
      {"model space 1.02, positional", 3, false, false, false, false, {kPoint}},
      {"model space 1.02, attenuated", 3, false, true, false, false, {kAttenuated}},
      {"glScale 2 with attenuation", 4, true, false, false, false, {kAttenuated, kAttenuatedSpot}},
      {"two-sided, back faces, positional", 1, true, false, true, false, {kPoint, kDirectional}},
      {"two-sided, back faces, eye space", 0, false, true, true, false, {kAttenuated}},
      {"two-sided, back faces, attenuated, infinite viewer", 1, true, false, true, false, {kAttenuatedDark}},
      {"colour index, directional", 0, false, false, false, true, {kDirectional}},
      {"colour index, model space, two lights", 1, true, true, false, true, {kPoint, kAttenuated}},
  };
  for (const Config& c : configs) run(c);
}

// Enabling GL_COLOR_MATERIAL copies the current colour into the material,
// also after lit drawing has left lit colours in the pipeline's vertex
// records: in glGetMaterialfv and in what the next lit triangle draws. One
// directional light along the normal (N.L = 1), no specular material:
// colour = emission + 0.2 x ambient (the model's ambient) + diffuse.
TEST(LitColours, EnablingColourMaterialAfterLitDrawingTakesTheCurrentColour) {
  struct Case {
    GLenum face, mode;
  } cases[] = {{GL_FRONT, GL_DIFFUSE},
               {GL_FRONT, GL_AMBIENT_AND_DIFFUSE},
               {GL_FRONT_AND_BACK, GL_DIFFUSE},
               {GL_FRONT, GL_EMISSION},
               {GL_FRONT_AND_BACK, GL_AMBIENT}};
  const double c[3] = {0.2, 0.4, 0.6};
  for (const Case& k : cases) {
    SCOPED_TRACE(::testing::Message() << std::hex << k.face << " " << k.mode);
    CurrentWindow w(0);
    ASSERT_TRUE(w.current());
    BoardTestReset();
    glViewport(0, 0, 320, 240);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-4, 4, -4, 4, -20, 20);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    const float half[4] = {0.5f, 0.5f, 0.5f, 1};
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, half);
    glColor3f(0.2f, 0.4f, 0.6f);
    glNormal3f(0, 0, 1);
    auto triangle = [] {
      glBegin(GL_TRIANGLES);
      glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(0, 1);
      glEnd();
    };
    triangle();
    glColorMaterial(k.face, k.mode);
    glEnable(GL_COLOR_MATERIAL);
    triangle();
    glFlush();
    // Each property as OpenGL has it now.
    double ambient[3], diffuse[3], emission[3];
    for (int i = 0; i < 3; ++i) {
      const bool amb = k.mode == GL_AMBIENT || k.mode == GL_AMBIENT_AND_DIFFUSE;
      const bool dif = k.mode == GL_DIFFUSE || k.mode == GL_AMBIENT_AND_DIFFUSE;
      ambient[i] = amb ? c[i] : 0.2, diffuse[i] = dif ? c[i] : 0.5, emission[i] = k.mode == GL_EMISSION ? c[i] : 0;
    }
    GLfloat got[4];
    const GLenum query = k.mode == GL_AMBIENT_AND_DIFFUSE ? GL_DIFFUSE : k.mode;
    glGetMaterialfv(GL_FRONT, query, got);
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], c[i], 1e-6) << i;
    EXPECT_EQ(got[3], 1.0f);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
    ASSERT_EQ(prims.size(), 2u);
    for (int v = 0; v < 3; ++v) {
      const BoardVertex& b = prims[1].v[v];
      const double rgb[3] = {b.r / 256.0, b.g / 256.0, b.b / 256.0};
      for (int i = 0; i < 3; ++i) {
        const double want = std::min(1.0, emission[i] + 0.2 * ambient[i] + diffuse[i]);
        EXPECT_NEAR(rgb[i], want, 2e-3) << "vertex " << v << " component " << i;
      }
      EXPECT_NEAR(prims[0].v[v].r / 256.0, 0.54, 2e-3);  // the first triangle, diffuse 0.5
    }
  }
}
// A position is kept as the whole modelview makes it, bottom row too, and
// lights as what it has become: a direction given under w_e = w + x/4 is a
// point in eye space. Diffuse only, white: a vertex reads N.L, worked by hand
// from the eye position of the light and of the vertex.
TEST(LitColours, APositionLightsAsTheWholeModelviewMakesIt) {
  const struct {
    const char* what;
    GLfloat m[16];
    bool normalize;
    GLfloat position[4], eye[4];
    GLfloat vertex[3];
    double lit;
  } cases[] = {
      // Light at eye (4, 0, 2), vertex at eye (0, 0, 0.5): 4 / |(4, 0, 1.5)|.
      {"direction under w following x", {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, {2, 0, 1, 0},
       {2, 0, 1, 0.5f}, {0, 0, 0.5f}, 4 / std::sqrt(18.25)},
      // Light at eye (4/3, 0, 2/3): (4/3) / |(4/3, 0, 1/6)|.
      {"point under w following x", {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1}, false, {2, 0, 1, 1},
       {2, 0, 1, 1.5f}, {0, 0, 0.5f}, (4 / 3.0) / std::sqrt(16 / 9.0 + 1 / 36.0)},
      // Light at eye (1, 0, 0), vertex at eye (0, 0, 0.75): 1 / |(1, 0, -0.75)|.
      {"point under w doubled", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, true, {2, 0, 0, 1}, {2, 0, 0, 2},
       {0, 0, 1.5f}, 0.8},
  };
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentWindow w(0);
    ASSERT_TRUE(w.current());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, black);
    glLightModelfv(GL_LIGHT_MODEL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_AMBIENT, black);
    glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, white);
    glEnable(GL_LIGHTING);
    glEnable(GL_LIGHT0);
    if (c.normalize) glEnable(GL_NORMALIZE);
    glLoadMatrixf(c.m);
    glLightfv(GL_LIGHT0, GL_POSITION, c.position);
    GLfloat got[4];
    glGetLightfv(GL_LIGHT0, GL_POSITION, got);
    for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(got[i], c.eye[i]) << i;
    const GLfloat alongX[3] = {1, 0, 0};
    EXPECT_NEAR(litRedOf(alongX, c.vertex), c.lit, 2e-3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Lighting takes the vertex at its eye point, (x, y, z) / w, and the normal
// by the inverse transpose of the modelview's upper 3x3 alone, whatever the
// modelview's last row. The light is given at eye (1, 0, 0) (or along +z)
// under the identity; every vertex lands at eye (0, 0, -0.5) or (0.5, 0,
// -0.5), where a projection of clip w -2 z, negated with a negative eye w,
// gives clip w 1. The light's diffuse or specular is 0.5, the material white
// with shininess 1.
TEST(LitColours, VerticesLightAtTheirEyePointWhateverTheModelviewsLastRow) {
  const struct {
    const char* what;
    GLfloat m[16];
    GLfloat position[4];
    float linear;  // attenuation; 0: none
    float diffuse, specular;
    bool local, normalize;
    GLfloat vertex[3], normal[3];
    double lit;
  } cases[] = {
      // 0.5 x 1 / |(1, 0, 0.5)| for the light at eye (1, 0, 0) from (0, 0, -0.5).
      {"eye w 2 under a y scale", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {1, 0, 0, 1}, 0, 0.5f, 0, false,
       false, {0, 0, -1}, {1, 0, 0}, 0.5 / std::sqrt(1.25)},
      {"eye w 2 under a y scale, normalised", {1, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {1, 0, 0, 1}, 0, 0.5f,
       0, false, true, {0, 0, -1}, {1, 0, 0}, 0.5 / std::sqrt(1.25)},
      // The upper 3x3 is the identity: the normal keeps its unit length.
      {"eye w 2", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {1, 0, 0, 1}, 0, 0.5f, 0, false, false, {0, 0, -1},
       {1, 0, 0}, 0.5 / std::sqrt(1.25)},
      // Attenuation by the eye distance sqrt(1.25).
      {"eye w 2, attenuated", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 2}, {1, 0, 0, 1}, 1, 0.5f, 0, false, false,
       {0, 0, -1}, {1, 0, 0}, 0.5 / 1.25},
      // The normal by the inverse of a scale by 2: half its length.
      {"eye w 2 under a scale by 2", {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2}, {1, 0, 0, 1}, 0, 0.5f, 0, false,
       false, {0, 0, -0.5f}, {1, 0, 0}, 0.25 / std::sqrt(1.25)},
      {"eye w -1", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}, {1, 0, 0, 1}, 0, 0.5f, 0, false, false,
       {0, 0, 0.5f}, {1, 0, 0}, 0.5 / std::sqrt(1.25)},
      // The viewer from (0.5, 0, -0.5), the light along +z: N.H = Hz / |H| with
      // H = (-0.7071, 0, 1.7071).
      {"eye w -1, local viewer", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1}, {0, 0, 1, 0}, 0, 0, 0.5f, true,
       false, {-0.5f, 0, 0.5f}, {0, 0, 1}, 0.5 * (1 + std::sqrt(0.5)) / std::sqrt(2 + std::sqrt(2.0))},
      // However small the w row: eye w 1 - 0.05 puts the vertex at eye (0, 0,
      // -10 / 0.95), the light at eye (10, 0, 0).
      {"w row of 0.005", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0.005f, 0, 0, 0, 1}, {10, 0, 0, 1}, 0, 0.5f, 0, false,
       false, {0, 0, -10}, {1, 0, 0}, 0.5 * 10 / std::sqrt(100 + (10 / 0.95) * (10 / 0.95))},
      // Eye w 0 (w_e = w + z at z = -1): the eye point at infinity along its
      // (0, 0, -1), seen from which the light at eye (1, 0, 0) and the viewer
      // both lie along +z.
      {"eye w 0", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}, {1, 0, 0, 1}, 0, 0.5f, 0, false, false, {0, 0, -1},
       {0, 0, 1}, 0.5},
      {"eye w 0, local viewer", {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 1, 0, 0, 0, 1}, {0, 0, 1, 0}, 0, 0, 0.5f, true,
       false, {0, 0, -1}, {0, 0, 1}, 0.5},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentWindow w(0);
    ASSERT_TRUE(w.current());
    const GLfloat diffuse[4] = {c.diffuse, c.diffuse, c.diffuse, 1}, specular[4] = {c.specular, c.specular, c.specular, 1};
    glLightfv(GL_LIGHT0, GL_DIFFUSE, diffuse);
    glLightfv(GL_LIGHT0, GL_SPECULAR, specular);
    glLightfv(GL_LIGHT0, GL_POSITION, c.position);
    if (c.linear) glLightf(GL_LIGHT0, GL_CONSTANT_ATTENUATION, 0), glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, c.linear);
    lightWhiteMaterial(c.local);
    if (c.normalize) glEnable(GL_NORMALIZE);
    const float k = c.m[15] < 0 ? -1.0f : 1.0f;
    const GLfloat project[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, -2 * k, 0, 0, 0, 0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(project);
    glMatrixMode(GL_MODELVIEW);
    glLoadMatrixf(c.m);
    EXPECT_NEAR(litRedOf(c.normal, c.vertex), c.lit, 2e-3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// The raster position is lit as a vertex at its eye point (x, y, z) / w:
// glRasterPos4f(x, y, z, w) and glRasterPos3f(x / w, y / w, z / w) give the
// same colour, also for a negative w (under a projection of clip w -2 z,
// negated for a negative w, so that the position is valid). White material of shininess 1, normal +z, one
// light; identity modelview. Texture generation takes the position as given
// (object-linear) and its eye coordinates (eye-linear), and the raster
// distance is |eye z / eye w|.
TEST(LitColours, ARasterPositionLightsAtItsEyePointWhateverItsW) {
  const struct {
    const char* what;
    GLfloat position[4];
    float kq, cutoff, exponent;
    bool local, specular;
    GLfloat at[4];  // x, y, z, w
    double lit;
  } cases[] = {
      // 1 / (1 + 1.5^2) from eye (0, 0, -0.5) to the light at (0, 0, 1).
      {"attenuated", {0, 0, 1, 1}, 1, 180, 0, false, false, {0, 0, -1, 2}, 1 / 3.25},
      {"attenuated, negative w", {0, 0, 1, 1}, 1, 180, 0, false, false, {0, 0, 1, -2}, 1 / 3.25},
      // From eye (0.25, 0, -0.5): N.L = 1.5 / |(-0.25, 0, 1.5)|, the spot factor its square.
      {"spot", {0, 0, 1, 1}, 0, 45, 2, false, false, {0.5f, 0, -1, 2}, std::pow(1.5 / std::sqrt(2.3125), 3)},
      // The viewer from eye (0.25, 0, -0.5) along (-1, 0, 2) / sqrt(5), the
      // light along +z: N.H = Hz / |H|.
      {"local viewer", {0, 0, 1, 0}, 0, 180, 0, true, true, {-0.5f, 0, 1, -2},
       (1 + 2 / std::sqrt(5.0)) / std::sqrt(1 / 5.0 + std::pow(1 + 2 / std::sqrt(5.0), 2))},
  };
  const GLfloat white[4] = {1, 1, 1, 1}, black[4] = {0, 0, 0, 1};
  const auto rasterRed = [](bool four, const GLfloat* p) {
    const GLfloat k = four && p[3] < 0 ? -1.0f : 1.0f, project[16] = {k, 0, 0, 0, 0, k, 0, 0, 0, 0, k, -2 * k, 0, 0, 0, 0};
    glMatrixMode(GL_PROJECTION);
    glLoadMatrixf(project);
    glMatrixMode(GL_MODELVIEW);
    if (four) glRasterPos4fv(p);
    else glRasterPos3f(p[0] / p[3], p[1] / p[3], p[2] / p[3]);
    GLint valid = 0;
    glGetIntegerv(GL_CURRENT_RASTER_POSITION_VALID, &valid);
    EXPECT_TRUE(valid) << (four ? "glRasterPos4f" : "glRasterPos3f");
    GLfloat c[4] = {};
    glGetFloatv(GL_CURRENT_RASTER_COLOR, c);
    return double(c[0]);
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    CurrentWindow w(0);
    ASSERT_TRUE(w.current());
    glLightfv(GL_LIGHT0, GL_DIFFUSE, c.specular ? black : white);
    glLightfv(GL_LIGHT0, GL_SPECULAR, c.specular ? white : black);
    glLightfv(GL_LIGHT0, GL_POSITION, c.position);
    glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, c.kq);
    const GLfloat down[3] = {0, 0, -1};
    glLightfv(GL_LIGHT0, GL_SPOT_DIRECTION, down);
    glLightf(GL_LIGHT0, GL_SPOT_CUTOFF, c.cutoff), glLightf(GL_LIGHT0, GL_SPOT_EXPONENT, c.exponent);
    lightWhiteMaterial(c.local);
    glNormal3f(0, 0, 1);
    EXPECT_NEAR(rasterRed(false, c.at), c.lit, 2e-3);
    EXPECT_NEAR(rasterRed(true, c.at), c.lit, 2e-3);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  }
  // s = x + w / 4 of the object position as given; t = eye y + eye w / 4,
  // eye y being y + w / 2 under the translation; the distance |-1 / 2|.
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  const GLfloat sPlane[4] = {1, 0, 0, 0.25f}, tPlane[4] = {0, 1, 0, 0.25f};
  glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR), glTexGenfv(GL_S, GL_OBJECT_PLANE, sPlane);
  glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR), glTexGenfv(GL_T, GL_EYE_PLANE, tPlane);
  glEnable(GL_TEXTURE_GEN_S), glEnable(GL_TEXTURE_GEN_T);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glTranslatef(0, 0.5f, 0);
  glRasterPos4f(0.5f, 0, -1, 2);
  GLfloat st[4] = {}, distance = 0;
  glGetFloatv(GL_CURRENT_RASTER_TEXTURE_COORDS, st);
  glGetFloatv(GL_CURRENT_RASTER_DISTANCE, &distance);
  EXPECT_NEAR(st[0], 1.0f, 1e-5f);
  EXPECT_NEAR(st[1], 1.5f, 1e-5f);
  EXPECT_NEAR(distance, 0.5f, 1e-5f);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// glMaterial(GL_SPECULAR) between glBegin and glEnd lights the vertices after
// it, also when the specular was black at glBegin. One directional light
// along the normal and the viewer (N.L = N.H = 1), diffuse 0.2: a vertex
// reads 0.2 x 0.2 (the model's ambient) + 0.2 + the specular material. The
// specular is given before vertex 5 of 10 and taken back before vertex 8 in
// the last row; the next primitive keeps what was given last.
TEST(LitColours, SpecularGivenInsideAPrimitiveLightsTheVerticesAfterIt) {
  struct Case {
    GLenum mode;
    float before, after, later;  // the specular at glBegin, before vertex 5, before vertex 8
    bool listed;
  } cases[] = {{GL_TRIANGLE_STRIP, 0, 0.6f, 0.6f, false}, {GL_TRIANGLES, 0, 0.6f, 0.6f, false},
               {GL_POLYGON, 0, 0.5f, 0.5f, false},        {GL_QUAD_STRIP, 0, 0.6f, 0.6f, true},
               {GL_TRIANGLE_STRIP, 0.3f, 0, 0, false},    {GL_TRIANGLE_FAN, 0, 0.6f, 0, false}};
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  const float diffuse[4] = {0.2f, 0.2f, 0.2f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 10);
  glNormal3f(0, 0, 1);
  const auto specular = [](float s) {
    const float v[4] = {s, s, s, 1};
    glMaterialfv(GL_FRONT, GL_SPECULAR, v);
  };
  const auto xOf = [](int i) { return -0.9f + 0.2f * static_cast<float>(i); };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "mode " << c.mode << " specular " << c.before << ", " << c.after << ", "
                                      << c.later << (c.listed ? " listed" : ""));
    specular(c.before);
    BoardTestReset();
    const auto primitive = [&] {
      glBegin(c.mode);
      for (int i = 0; i < 10; ++i) {
        if (i == 5) specular(c.after);
        if (i == 8) specular(c.later);
        glVertex2f(xOf(i), (i & 1) ? 0.5f : -0.5f);
      }
      glEnd();
    };
    if (c.listed) {
      glNewList(1, GL_COMPILE);
      primitive();
      glEndList();
      glCallList(1);
    } else {
      primitive();
    }
    // The next primitive, of one triangle, keeps the last specular.
    glBegin(GL_TRIANGLES);
    glVertex2f(-0.5f, 0.8f), glVertex2f(0.5f, 0.8f), glVertex2f(0, 0.9f);
    glEnd();
    glFlush();
    const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
    ASSERT_GE(prims.size(), 2u);
    int bad = 0;
    for (size_t p = 0; p + 1 < prims.size(); ++p) {
      for (int k = 0; k < prims[p].count; ++k) {
        const BoardVertex& b = prims[p].v[k];
        const int i = static_cast<int>(std::lround((b.x / 160.0 - 1 + 0.9) / 0.2));
        const double s = i < 5 ? c.before : i < 8 ? c.after : c.later;
        if (std::fabs(b.r / 256.0 - (0.24 + s)) > 2e-3 && bad++ < 5)
          ADD_FAILURE() << "vertex " << i << ": " << b.r / 256.0 << " want " << 0.24 + s;
      }
    }
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(prims.back().v[k].r / 256.0, 0.24 + c.later, 2e-3) << "next primitive";
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// With lighting off, colour material still has the material follow the
// current colour, whichever way the colours come (glColor, the colour array
// of glDrawArrays and glDrawElements, glArrayElement): glGetMaterialfv sees
// the last one, so does the next lit triangle, and so does the material that
// glDisable(GL_COLOR_MATERIAL) or a new glColorMaterial mode leaves. Steps in
// one context, each inheriting what the one before left; the same light as
// above (colour = 0.2 x ambient + diffuse with both tracked).
TEST(LitColours, ColourMaterialWithLightingOffTracksTheLastColour) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  BoardTestReset();
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHT0);
  glNormal3f(0, 0, 1);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  static const float positions[3][3] = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
  static const float colours[3][4] = {{0.9f, 0.9f, 0.9f, 1}, {0.7f, 0.1f, 0.3f, 1}, {0.2f, 0.3f, 0.4f, 1}};
  static const GLubyte byLast[3] = {1, 2, 0}, toLast[3] = {0, 2, 1};
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glColorPointer(4, GL_FLOAT, 0, colours);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  struct Step {
    const char* name;
    void (*draw)();
    const float* want;  // the material's ambient and diffuse after it
  } steps[] = {
      {"glColor, lit", [] { glEnable(GL_LIGHTING), glColor3f(0.5f, 0.6f, 0.7f), glRectf(0, 0, 1, 1); }, nullptr},
      {"glColor, unlit", [] { glDisable(GL_LIGHTING), glColor3f(0.1f, 0.8f, 0.6f), glRectf(0, 0, 1, 1); }, nullptr},
      {"glDrawArrays", [] { glDrawArrays(GL_TRIANGLES, 0, 3); }, colours[2]},
      {"glDrawElements", [] { glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, byLast); }, colours[0]},
      {"glArrayElement", [] { glBegin(GL_TRIANGLES), glArrayElement(0), glArrayElement(2), glArrayElement(1), glEnd(); },
       colours[1]},
      {"glDrawElements, then lit", [] {
         glDrawElements(GL_TRIANGLES, 3, GL_UNSIGNED_BYTE, toLast);
         glEnable(GL_LIGHTING);
       }, colours[1]},
      {"unlit glColor, then glDisable(GL_COLOR_MATERIAL)", [] {
         glDisable(GL_LIGHTING), glColor3f(0.3f, 0.2f, 0.1f), glDisable(GL_COLOR_MATERIAL);
       }, nullptr},
  };
  const float fromColour[3][4] = {{0.5f, 0.6f, 0.7f, 1}, {0.1f, 0.8f, 0.6f, 1}, {0.3f, 0.2f, 0.1f, 1}};
  int fromColourStep = 0;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.name);
    s.draw();
    const float* want = s.want ? s.want : fromColour[fromColourStep++];
    for (GLenum face : {GL_FRONT, GL_BACK})
      for (GLenum property : {GL_AMBIENT, GL_DIFFUSE}) {
        GLfloat got[4];
        glGetMaterialfv(face, property, got);
        for (int i = 0; i < 4; ++i) EXPECT_NEAR(got[i], want[i], 1e-6) << face << " " << property << " " << i;
      }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  // Lit, no colour given: the material glDisable(GL_COLOR_MATERIAL) left.
  glEnable(GL_LIGHTING);
  glDisableClientState(GL_COLOR_ARRAY);
  glFlush();
  BoardTestReset();
  glDrawArrays(GL_TRIANGLES, 0, 3);
  glFlush();
  const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
  ASSERT_EQ(prims.size(), 1u);
  for (int v = 0; v < 3; ++v) {
    const BoardVertex& b = prims[0].v[v];
    const double rgb[3] = {b.r / 256.0, b.g / 256.0, b.b / 256.0};
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(rgb[i], 1.2 * fromColour[2][i], 2e-3) << "vertex " << v << " " << i;
  }
}

// A normal of length 4 (GL_NORMALIZE off) and shininess 128 take (N.H)^128
// past the float range (4^128 is about 1e77). The specular term is still
// s_cm x s_cl x (N.H)^s: 0 in a component where the material's or the
// light's specular is 0, a saturated 1 where both are not. Lights with black
// ambient and diffuse, so the rest is the model's 0.2 x the default ambient
// 0.2; alpha is the material's diffuse alpha. Each setup lights a strip
// drawn in immediate mode, from arrays and from a list; vertices at z = -2
// under the positional lights at z = 10, which lie well within N.H > 0.5. A
// modelview that stretches x alone keeps the normals (0, 0, 4) and has the
// lighting done in eye space. A constant attenuation of 0 (the others 0 too)
// makes the attenuation 1 / 0: the terms it scales saturate as the power's
// do. Two lights of opposite specular colours (legal, and past 1, so that
// each term is past the range) cancel: s_cm x (s_l1 + s_l2) x (N.H)^s is 0.
TEST(LitColours, APowerBeyondTheFloatRangeGivesZeroUnderABlackSpecularAndSaturatesOtherwise) {
  const float black[4] = {0, 0, 0, 1}, lightSpecular[4] = {0.625f, 0.75f, 0, 1}, down[3] = {0, 0, -1};
  const float pastOne[4] = {2.5f, 3, 0, 1}, minusPastOne[4] = {-2.5f, -3, 0, 1};
  // (second: the specular of a second light like the first, or none; two
  // highlights past the range overflow their sum too. first: the first
  // light's specular, if not lightSpecular; cancels: the two lights' sum to 0)
  struct Setup {
    const char* name;
    float position[4];
    float kc, cutoff;
    bool local, stretched;  // the local viewer; x scaled by 2
    const float* second;
    const float* first = nullptr;
    bool cancels = false;
  } setups[] = {{"directional", {0, 0, 1, 0}, 1, 180, false, false, nullptr},
                {"directional, stretched", {0, 0, 1, 0}, 1, 180, false, true, nullptr},
                {"positional", {0, 0, 10, 1}, 1, 180, false, false, nullptr},
                {"positional, attenuation 4", {0, 0, 10, 1}, 0.25f, 180, false, false, nullptr},
                {"positional, local viewer", {0, 0, 10, 1}, 1, 180, true, false, nullptr},
                {"positional, local viewer, stretched", {0, 0, 10, 1}, 1, 180, true, true, nullptr},
                {"spot, local viewer", {0, 0, 10, 1}, 1, 30, true, false, nullptr},
                {"two spots, local viewer", {0, 0, 10, 1}, 1, 30, true, false, lightSpecular},
                {"two directional, one without specular", {0, 0, 1, 0}, 1, 180, false, false, black},
                {"positional, attenuation 1 / 0", {0, 0, 10, 1}, 0, 180, false, false, nullptr},
                {"positional, attenuation 1 / 0, stretched", {0, 0, 10, 1}, 0, 180, false, true, nullptr},
                {"two positional, opposite speculars", {0, 0, 10, 1}, 1, 180, false, false, minusPastOne, pastOne, true},
                {"two positional, opposite speculars, stretched", {0, 0, 10, 1}, 1, 180, false, true, minusPastOne,
                 pastOne, true}};
  const float defaultSpecular[4] = {0, 0, 0, 1}, someSpecular[4] = {0.5f, 0, 0.25f, 1};
  const float diffuse[4] = {0.8f, 0.8f, 0.8f, 0.25f};
  struct Material {
    const float* specular;
    double rgb[3];
  } materials[] = {{defaultSpecular, {0.04, 0.04, 0.04}}, {someSpecular, {1, 0.04, 0.04}}};
  float positions[8][3], normals[8][3];
  for (int i = 0; i < 8; ++i) {
    positions[i][0] = -0.7f + 0.2f * static_cast<float>(i), positions[i][1] = (i & 1) ? 0.3f : -0.3f;
    positions[i][2] = -2;
    normals[i][0] = 0, normals[i][1] = 0, normals[i][2] = 4;
  }
  const auto strip = [&] {
    glBegin(GL_TRIANGLE_STRIP);
    for (int i = 0; i < 8; ++i) glNormal3fv(normals[i]), glVertex3fv(positions[i]);
    glEnd();
  };
  enum Way { kImmediate, kArrays, kList };
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  glViewport(0, 0, 320, 240);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-4, 4, -4, 4, -20, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glNormalPointer(GL_FLOAT, 0, normals);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glNewList(1, GL_COMPILE);
  strip();
  glEndList();
  glEnable(GL_LIGHTING);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, diffuse);
  glMaterialf(GL_FRONT, GL_SHININESS, 128);
  for (const Setup& s : setups) {
    glLoadIdentity();
    for (GLenum l : {GL_LIGHT1, GL_LIGHT2}) {
      glLightfv(l, GL_AMBIENT, black), glLightfv(l, GL_DIFFUSE, black);
      glLightfv(l, GL_SPECULAR, l == GL_LIGHT1 ? (s.first ? s.first : lightSpecular) : s.second ? s.second : black);
      glLightfv(l, GL_POSITION, s.position);
      glLightfv(l, GL_SPOT_DIRECTION, down);
      glLightf(l, GL_SPOT_CUTOFF, s.cutoff);
      glLightf(l, GL_CONSTANT_ATTENUATION, s.kc);
    }
    glEnable(GL_LIGHT1);
    if (s.second) glEnable(GL_LIGHT2);
    else glDisable(GL_LIGHT2);
    glLightModeli(GL_LIGHT_MODEL_LOCAL_VIEWER, s.local);
    if (s.stretched) glScalef(2, 1, 1);
    for (const Material& m : materials) {
      glMaterialfv(GL_FRONT, GL_SPECULAR, m.specular);
      for (Way way : {kImmediate, kArrays, kList}) {
        SCOPED_TRACE(::testing::Message() << s.name << ", material specular " << m.specular[0] << " " << m.specular[1]
                                          << " " << m.specular[2] << ", way " << way);
        BoardTestReset();
        if (way == kImmediate) strip();
        else if (way == kArrays) glDrawArrays(GL_TRIANGLE_STRIP, 0, 8);
        else glCallList(1);
        glFlush();
        const std::vector<BoardPrimitive> prims = BoardTestPrimitives();
        ASSERT_FALSE(prims.empty());
        int bad = 0;
        for (const BoardPrimitive& p : prims)
          for (int k = 0; k < p.count; ++k) {
            const BoardVertex& b = p.v[k];
            const double got[4] = {b.a / 256.0, b.r / 256.0, b.g / 256.0, b.b / 256.0};
            const double* rgb = s.cancels ? materials[0].rgb : m.rgb;  // (the default specular's)
            const double want[4] = {0.25, rgb[0], rgb[1], rgb[2]};
            for (int i = 0; i < 4; ++i)
              if (std::fabs(got[i] - want[i]) > 2e-3 && bad++ < 4)
                ADD_FAILURE() << "vertex " << k << " component " << i << ": " << got[i] << " want " << want[i];
          }
      }
    }
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
