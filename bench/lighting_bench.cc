// Lit vertices per second of immediate-mode triangle strips, as an application
// draws them through the OpenGL runtime: one directional light with specular
// and the infinite viewer (a fused routine), eight directional lights (the
// unrolled routine on the first context, the many-light routine elsewhere)
// and eight attenuated spot lights (the stage path), on the first context of
// the process and on a second one; then textured lit strips with an identity,
// a translating and a projective texture matrix, and with eye-linear and
// sphere-map generation. The display driver checks and discards
// what it is given, so the driver's own cost is measured. With a case name and
// a primitive count it runs only that case on the first context, that many
// times, and prints the vertices it sent (tools/bench.sh runs it so under
// callgrind).
#include <windows.h>
#include <GL/gl.h>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include "display/display_test.h"
#include "bench_dma.h"
#include "frustum_view.h"
#include "program_window.h"
#include "oglnt/glescape.h"

namespace {
enum Lights { ONE_DIRECTIONAL, EIGHT_DIRECTIONAL, EIGHT_SPOTS };

void setLights(Lights kind) {
  for (int i = 0; i < 8; ++i) glDisable(GL_LIGHT0 + i);
  const int n = kind == ONE_DIRECTIONAL ? 1 : 8;
  const float white[4] = {0.3f, 0.3f, 0.3f, 1};
  for (int i = 0; i < n; ++i) {
    const GLenum l = GL_LIGHT0 + i;
    const float a = 0.7f * static_cast<float>(i);
    const float dir[4] = {std::sin(a), 0.3f, std::cos(a) + 1.5f, 0}, pos[4] = {std::sin(a), 0.5f, 3, 1},
                down[3] = {0, 0, -1};
    glLightfv(l, GL_DIFFUSE, white);
    glLightfv(l, GL_SPECULAR, white);
    if (kind == EIGHT_SPOTS) {
      glLightfv(l, GL_POSITION, pos);
      glLightfv(l, GL_SPOT_DIRECTION, down);
      glLightf(l, GL_SPOT_CUTOFF, 60);
      glLightf(l, GL_SPOT_EXPONENT, 4);
      glLightf(l, GL_LINEAR_ATTENUATION, 0.1f);
    } else {
      glLightfv(l, GL_POSITION, dir);
      glLightf(l, GL_SPOT_CUTOFF, 180);
      glLightf(l, GL_LINEAR_ATTENUATION, 0);
    }
    glEnable(l);
  }
}

// Texturing of the strip: none, a texture coordinate per vertex through one
// of three classes of texture matrix, or generated coordinates.
enum Texturing { UNTEXTURED, TEX_IDENTITY, TEX_TRANSLATE, TEX_PROJECTIVE, GEN_EYE_LINEAR, GEN_SPHERE_MAP };

// A 64 x 64 RGB texture with equal filters, the texture matrix and the
// generation of the case; reports what the driver refused.
void setTexturing(const char* name, Texturing kind) {
  const float identity[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const float translate[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0.25f, 0.5f, 0, 1};
  const float projective[16] = {1, 0, 0, 0.1f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  glGetError();
  if (kind == UNTEXTURED) {
    glDisable(GL_TEXTURE_2D);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    return;
  }
  static unsigned char texels[64 * 64 * 3];
  for (int i = 0; i < 64 * 64 * 3; ++i) texels[i] = static_cast<unsigned char>(i * 7);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glEnable(GL_TEXTURE_2D);
  glMatrixMode(GL_TEXTURE);
  glLoadMatrixf(kind == TEX_TRANSLATE ? translate : kind == TEX_PROJECTIVE ? projective : identity);
  glMatrixMode(GL_MODELVIEW);
  const bool generated = kind == GEN_EYE_LINEAR || kind == GEN_SPHERE_MAP;
  if (generated) {
    const GLint mode = kind == GEN_EYE_LINEAR ? GL_EYE_LINEAR : GL_SPHERE_MAP;
    glTexGeni(GL_S, GL_TEXTURE_GEN_MODE, mode);
    glTexGeni(GL_T, GL_TEXTURE_GEN_MODE, mode);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
  } else {
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
  }
  if (glGetError() != GL_NO_ERROR) std::printf("%-16s %-38s part of the texture state is refused: measured as it stands\n", "", name);
}

constexpr int kPerPrimitive = 300;
const char* only;        // the one case to run, or null for all
int primitives = 4000;   // primitives of each case

void measure(const char* context, const char* name, Lights kind, Texturing texturing = UNTEXTURED) {
  if (only && std::strcmp(only, name) != 0) return;
  setLights(kind);
  setTexturing(name, texturing);
  const bool texCoords = texturing == TEX_IDENTITY || texturing == TEX_TRANSLATE || texturing == TEX_PROJECTIVE;
  // The strip's unit normals and its positions, computed once.
  static float strip[kPerPrimitive][5];
  for (int i = 0; i < kPerPrimitive; ++i) {
    const float t = static_cast<float>(i) / kPerPrimitive;
    const float nx = 0.3f * std::sin(9 * t), r = 1.0f / std::sqrt(nx * nx + 0.2f * 0.2f + 1.0f);
    float* s = strip[i];
    s[0] = nx * r, s[1] = 0.2f * r, s[2] = r, s[3] = -0.9f + 1.8f * t, s[4] = (i & 1) ? 0.5f : -0.5f;
  }
  glFlush();
  submittedBytes();
  auto start = std::chrono::steady_clock::now();
  for (int p = 0; p < primitives; ++p) {
    glBegin(GL_TRIANGLE_STRIP);
    for (const float* s : strip) {
      if (texCoords) glTexCoord2f(s[3], s[4]);
      glNormal3f(s[0], s[1], s[2]);
      glVertex3f(s[3], s[4], 0.0f);
    }
    glEnd();
  }
  glFinish();
  const double seconds = secondsSince(start);
  const double vertices = static_cast<double>(kPerPrimitive) * primitives;
  std::printf("%-16s %-38s %12.0f vertices/s %8.1f ns/vertex %8.2f DMA bytes/vertex\n", context, name,
              vertices / seconds, 1e9 * seconds / vertices, static_cast<double>(submittedBytes()) / vertices);
  if (only) std::printf("vertices %d\n", kPerPrimitive * primitives);
}

void scene() {
  glViewport(0, 0, 640, 480);
  setFrustumView({-1, 1, -1, 1, 1, 10, 0, 0, -2});
  const float specular[4] = {0.8f, 0.8f, 0.8f, 1};
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 24);
  glEnable(GL_LIGHTING);
}

void runAll(const char* context) {
  scene();
  measure(context, "one directional, specular (fused)", ONE_DIRECTIONAL);
  measure(context, "eight directional", EIGHT_DIRECTIONAL);
  measure(context, "eight attenuated spots (stages)", EIGHT_SPOTS);
  measure(context, "textured, identity texture matrix", ONE_DIRECTIONAL, TEX_IDENTITY);
  measure(context, "textured, translating texture matrix", ONE_DIRECTIONAL, TEX_TRANSLATE);
  measure(context, "textured, projective texture matrix", ONE_DIRECTIONAL, TEX_PROJECTIVE);
  measure(context, "textured, eye-linear generation", ONE_DIRECTIONAL, GEN_EYE_LINEAR);
  measure(context, "textured, sphere-map generation", ONE_DIRECTIONAL, GEN_SPHERE_MAP);
  setTexturing("", UNTEXTURED);
}
}  // namespace

int main(int argc, char** argv) {
  if (argc > 2) {
    only = argv[1];
    primitives = std::atoi(argv[2]);
    if (primitives <= 0) return 1;
  }
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  const ProgramWindow window(0, 0, 640, 480, kBenchFormat, "bench");
  if (!window.format) return 1;
  const HDC hdc = window.hdc;
  HGLRC first = wglCreateContext(hdc);   // the static first context
  HGLRC second = wglCreateContext(hdc);  // an allocated one
  if (!first || !second) return 1;
  DispTestRecord(TRUE);
  if (!wglMakeCurrent(hdc, first)) return 1;
  runAll("first context");
  if (!only) {
    if (!wglMakeCurrent(hdc, second)) return 1;
    runAll("second context");
  }
  DispTestRecord(FALSE);
  wglMakeCurrent(nullptr, nullptr);
  wglDeleteContext(second);
  wglDeleteContext(first);
  return 0;
}
