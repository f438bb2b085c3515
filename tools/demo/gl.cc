// The OpenGL side of the demo: an ordinary OpenGL 1.1 program on the runtime.
// It draws every primitive mode with smooth colours in the upper part of the
// window, a row of lit cubes in perspective with the depth test below them
// (one display list called three times, textured with a checkerboard that the
// driver keeps resident in board texture memory) standing on a floor with the
// same mipmapped checkerboard into the distance, with an octahedron from
// glDrawElements and a glEvalMesh2 surface between them, an image and a line of bitmap text
// (a display list per character, called with glCallLists) in the bottom-left
// corner, and leaves the frame as a PNG (the board writes its front buffer at
// each swap).
#include <string>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include "demo.h"
#include "opengl32_test.h"
#include "program_window.h"

namespace {
constexpr int kWidth = 640, kHeight = 480;
GLuint cubeList, fontBase;  // display lists: the cube, and one per character code
GLuint checker;             // the cubes' texture

// One cell of a 5 x 2 grid in normalised device coordinates.
struct Cell {
  float x, y, w, h;
  float px(float u) const { return x + u * w; }
  float py(float v) const { return y + v * h; }
};
Cell cell(int i) {
  float w = 2.0f / 5, h = 1.0f;
  return Cell{-1.0f + (i % 5) * w + 0.1f * w, (i < 5 ? 0.0f : -1.0f) + 0.1f * h, 0.8f * w, 0.8f * h};
}

void hue(float t) {
  glColor3f(0.5f + 0.5f * std::cos(6.2832f * t), 0.5f + 0.5f * std::cos(6.2832f * (t - 0.333f)),
            0.5f + 0.5f * std::cos(6.2832f * (t - 0.667f)));
}

// A ring of n points in the cell, each with its own colour.
void ring(const Cell& c, int n, float phase = 0) {
  for (int i = 0; i < n; ++i) {
    float a = phase + 6.2832f * i / n;
    hue(static_cast<float>(i) / n);
    glVertex2f(c.px(0.5f + 0.45f * std::cos(a)), c.py(0.5f + 0.45f * std::sin(a)));
  }
}

// A unit cube about the origin, each face in its own colour.
void cube() {
  static const float kFaces[6][4][3] = {
      {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}},
      {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
      {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
  };
  static const float kNormals[6][3] = {{0, 0, 1}, {0, 0, -1}, {1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}};
  static const float kCorners[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  glBegin(GL_QUADS);
  for (int f = 0; f < 6; ++f) {
    hue(f / 6.0f);
    glNormal3fv(kNormals[f]);
    for (int k = 0; k < 4; ++k) glTexCoord2fv(kCorners[k]), glVertex3fv(kFaces[f][k]);
  }
  glEnd();
}

// A 64 x 64 checkerboard of 8 x 8 squares, white and dark grey, that the lit
// colour of each face modulates (the default environment), with its mipmap
// levels down to 1 x 1, each the mean of 2 x 2 texels of the one above, and
// trilinear filtering (linear within and between levels).
void makeChecker() {
  static uint8_t texels[64 * 64 * 3], half[32 * 32 * 3];
  glGenTextures(1, &checker);
  glBindTexture(GL_TEXTURE_2D, checker);
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) {
      uint8_t* t = &texels[(y * 64 + x) * 3];
      t[0] = t[1] = t[2] = ((x / 8 + y / 8) % 2) ? 255 : 64;
    }
  for (int level = 0, side = 64; side; ++level, side /= 2) {
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
    const int next = side / 2;
    for (int y = 0; y < next; ++y)
      for (int x = 0; x < next; ++x)
        for (int k = 0; k < 3; ++k) {
          const auto at = [&](int i, int j) { return texels[((2 * y + j) * side + 2 * x + i) * 3 + k]; };
          half[(y * next + x) * 3 + k] = static_cast<uint8_t>((at(0, 0) + at(1, 0) + at(0, 1) + at(1, 1) + 2) / 4);
        }
    std::memcpy(texels, half, size_t(next) * next * 3);
  }
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
}

// The floor the cubes stand on, the checkerboard repeated over it into the
// distance: near squares magnified and smoothed, far ones minified through the
// mipmap levels to grey, the squares narrowing with depth as perspective
// narrows them.
void floorPlane() {
  glDisable(GL_LIGHTING);
  glColor3f(0.85f, 0.8f, 0.7f);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex3f(-14, -1.6f, 3.5f);
  glTexCoord2f(14, 0), glVertex3f(14, -1.6f, 3.5f);
  glTexCoord2f(14, 8), glVertex3f(14, -1.6f, -13);
  glTexCoord2f(0, 8), glVertex3f(-14, -1.6f, -13);
  glEnd();
  glEnable(GL_LIGHTING);
}

// An octahedron from one index array (glDrawElements with unsigned shorts),
// its colours and smooth normals from arrays too.
void octahedron() {
  static const float kVertices[6][3] = {{1, 0, 0}, {-1, 0, 0}, {0, 1, 0}, {0, -1, 0}, {0, 0, 1}, {0, 0, -1}};
  static const unsigned char kColors[6][3] = {{255, 80, 80}, {80, 255, 80}, {80, 80, 255},
                                              {255, 255, 80}, {80, 255, 255}, {255, 80, 255}};
  static const GLushort kFaces[8][3] = {{0, 2, 4}, {2, 1, 4}, {1, 3, 4}, {3, 0, 4},
                                        {2, 0, 5}, {1, 2, 5}, {3, 1, 5}, {0, 3, 5}};
  glVertexPointer(3, GL_FLOAT, 0, kVertices);
  glNormalPointer(GL_FLOAT, 0, kVertices);
  glColorPointer(3, GL_UNSIGNED_BYTE, 0, kColors);
  glEnableClientState(GL_VERTEX_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_COLOR_ARRAY);
  glDrawElements(GL_TRIANGLES, 24, GL_UNSIGNED_SHORT, kFaces);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

// A bicubic patch like a saddle, evaluated on an 8 x 8 grid with automatic
// normals.
void surface() {
  float points[4][4][3];
  for (int i = 0; i < 4; ++i)
    for (int j = 0; j < 4; ++j) {
      const float u = -1.5f + i, v = -1.5f + j;
      points[j][i][0] = u, points[j][i][1] = v, points[j][i][2] = 0.35f * (u * u - v * v);
    }
  glMap2f(GL_MAP2_VERTEX_3, 0, 1, 3, 4, 0, 1, 12, 4, &points[0][0][0]);
  glEnable(GL_MAP2_VERTEX_3);
  glEnable(GL_AUTO_NORMAL);
  glEnable(GL_NORMALIZE);  // automatic normals are not of unit length
  glMapGrid2f(8, 0, 1, 8, 0, 1);
  glColor3f(0.3f, 0.7f, 0.9f);
  // (the mesh's quads wind clockwise with u along x and v along y, the side
  // the automatic normals point to)
  glFrontFace(GL_CW);
  glEvalMesh2(GL_FILL, 0, 8, 0, 8);
  glFrontFace(GL_CCW);
  glDisable(GL_NORMALIZE);
  glDisable(GL_AUTO_NORMAL);
  glDisable(GL_MAP2_VERTEX_3);
}

// The cubes' light: a directional light with a highlight, a positional spot
// light, two-sided lighting, and the colours tracked by colour material.
void lights() {
  const float sun[4] = {0.4f, 0.6f, 1, 0}, white[4] = {0.9f, 0.9f, 0.9f, 1}, spotAt[4] = {0, 3, 2, 1},
              down[3] = {0, -1, -0.6f}, warm[4] = {1, 0.6f, 0.3f, 1}, shine[4] = {0.6f, 0.6f, 0.6f, 1};
  glLightfv(GL_LIGHT0, GL_POSITION, sun);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glLightfv(GL_LIGHT1, GL_POSITION, spotAt);
  glLightfv(GL_LIGHT1, GL_SPOT_DIRECTION, down);
  glLightf(GL_LIGHT1, GL_SPOT_CUTOFF, 35);
  glLightf(GL_LIGHT1, GL_SPOT_EXPONENT, 6);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, warm);
  glLightModeli(GL_LIGHT_MODEL_TWO_SIDE, 1);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, shine);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, 32);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHTING);
}

// The lower third of the window: three cubes in perspective, each placed and
// turned on its own level of the modelview stack, with an octahedron from
// vertex arrays and an evaluated patch between them.
void drawCubes() {
  glViewport(0, 0, kWidth - kWidth / 3, kHeight / 3);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  const double aspect = 2.0 * kWidth / kHeight;
  glFrustum(-0.5 * aspect, 0.5 * aspect, -0.5, 0.5, 1, 20);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  lights();
  glBindTexture(GL_TEXTURE_2D, checker);
  glEnable(GL_TEXTURE_2D);
  glTranslatef(0, 0, -5);
  floorPlane();
  for (int i = 0; i < 3; ++i) {
    glPushMatrix();
    glTranslatef(-6.0f + 6.0f * i, 0, -1.0f * i);
    glRotatef(25.0f + 20 * i, 1, 0, 0);
    glRotatef(30.0f + 25 * i, 0, 1, 0);
    glScalef(0.9f, 0.9f, 0.9f);
    glCallList(cubeList);
    glPopMatrix();
  }
  glDisable(GL_TEXTURE_2D);
  // Between the cubes: the octahedron and the evaluated surface.
  glPushMatrix();
  glTranslatef(-3, 0, -0.5f);
  glRotatef(35, 1, 1, 0);
  glScalef(1.3f, 1.3f, 1.3f);
  octahedron();
  glPopMatrix();
  glPushMatrix();
  glTranslatef(2.6f, 0, -1);
  glRotatef(-50, 1, 0, 0);
  glScalef(0.5f, 0.5f, 0.5f);
  surface();
  glPopMatrix();
  glDisable(GL_LIGHTING);
}

// A 5 x 7 font for the caption, rows top first, glyph bits in 7..3.
struct Glyph {
  char c;
  unsigned char rows[7];
};
constexpr Glyph kFont[] = {
    {'Q', {0x70, 0x88, 0x88, 0x88, 0xA8, 0x90, 0x68}}, {'7', {0xF8, 0x08, 0x10, 0x20, 0x40, 0x40, 0x40}},
    {'1', {0x20, 0x60, 0x20, 0x20, 0x20, 0x20, 0x70}}, {'5', {0xF8, 0x80, 0xF0, 0x08, 0x08, 0x88, 0x70}},
    {'0', {0x70, 0x88, 0x98, 0xA8, 0xC8, 0x88, 0x70}}, {'P', {0xF0, 0x88, 0x88, 0xF0, 0x80, 0x80, 0x80}},
    {'I', {0x70, 0x20, 0x20, 0x20, 0x20, 0x20, 0x70}}, {'X', {0x88, 0x88, 0x50, 0x20, 0x50, 0x88, 0x88}},
    {'E', {0xF8, 0x80, 0x80, 0xF0, 0x80, 0x80, 0xF8}}, {'L', {0x80, 0x80, 0x80, 0x80, 0x80, 0x80, 0xF8}},
    {'S', {0x78, 0x80, 0x80, 0x70, 0x08, 0x08, 0xF0}},
};

// The display lists of the scene: the cube, and one glyph bitmap per
// character code from the space to 'Z' (unknown characters stay blank).
void compileLists() {
  cubeList = glGenLists(1);
  glNewList(cubeList, GL_COMPILE);
  cube();
  glEndList();
  fontBase = glGenLists(128);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);  // one byte a glyph row
  for (char c = ' '; c <= 'Z'; ++c) {
    unsigned char bits[7] = {};
    for (const Glyph& g : kFont)
      if (g.c == c)
        for (int r = 0; r < 7; ++r) bits[r] = g.rows[6 - r];  // bottom row first
    glNewList(fontBase + static_cast<GLuint>(c), GL_COMPILE);
    glBitmap(8, 7, 0, 0, 7, 0, bits);
    glEndList();
  }
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// One line of bitmap text from the raster position; each glyph moves it on.
void text(const char* s) {
  glListBase(fontBase);
  glCallLists(static_cast<GLsizei>(std::strlen(s)), GL_UNSIGNED_BYTE, s);
  glListBase(0);
}

// An image (a colour gradient, drawn at zoom 2) and a caption in bitmap text
// in the window's bottom-left corner.
void drawPixelsAndText() {
  glViewport(0, 0, kWidth, kHeight);
  glDisable(GL_DEPTH_TEST);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 1);     // the caption's colour, taken with the raster position
  glRasterPos2f(-1, -1);  // window (0, 0)
  if (glGetError() != GL_NO_ERROR) glBitmap(0, 0, 0, 0, -kWidth / 2, -kHeight / 2, nullptr);  // from the centre
  static unsigned char image[24][48][3];
  for (int y = 0; y < 24; ++y)
    for (int x = 0; x < 48; ++x) {
      image[y][x][0] = static_cast<unsigned char>(x * 255 / 47);
      image[y][x][1] = static_cast<unsigned char>(y * 255 / 23);
      image[y][x][2] = static_cast<unsigned char>(255 - x * 255 / 47);
    }
  glBitmap(0, 0, 0, 0, 8, 8, nullptr);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelZoom(2, 2);
  glDrawPixels(48, 24, GL_RGB, GL_UNSIGNED_BYTE, image);
  glPixelZoom(1, 1);
  glBitmap(0, 0, 0, 0, 104, 20, nullptr);
  text("Q7150 PIXELS");
  glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
}

// The lower right: eight small cells of the pipeline's host-side work, each in
// its own viewport: geometry crossing the cell's edges and passing behind the
// eye, back faces culled from a strip that turns, a user clip plane, stippled
// lines (host-split and board-stippled), a stippled polygon, wide lines,
// large points and GL_EXP fog.
void effectCell(int i) {
  const int w = kWidth / 3 / 4, h = kHeight / 3 / 2;
  glViewport(kWidth - kWidth / 3 + (i % 4) * w, (i < 4 ? h : 0), w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

// Crossing the edges and passing behind the eye: a fan in perspective whose
// rim reaches past the cell and one of whose vertices lies behind the eye.
void fanPastTheEye() {
  effectCell(0);
  glMatrixMode(GL_PROJECTION);
  glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glBegin(GL_TRIANGLE_FAN);
  glColor3f(1, 1, 1), glVertex3f(0, 0, -2);
  for (int k = 0; k <= 6; ++k) {
    const float a = 6.2832f * k / 6;
    hue(k / 6.0f);
    glVertex3f(3 * std::cos(a), 3 * std::sin(a), k == 2 ? 1.0f : -2.5f);
  }
  glEnd();
}

// Back-face culling: a strip folded back on itself; the turned half is culled.
void culledStrip() {
  effectCell(1);
  glEnable(GL_CULL_FACE);
  glCullFace(GL_BACK);
  glBegin(GL_TRIANGLE_STRIP);
  const float xs[] = {-0.8f, -0.8f, -0.2f, -0.2f, 0.4f, 0.4f, 0.0f, 0.0f};  // the last triangles turn back
  for (int k = 0; k < 8; ++k) {
    hue(k / 8.0f);
    glVertex2f(xs[k], k % 2 ? -0.7f : 0.7f);
  }
  glEnd();
  glDisable(GL_CULL_FACE);
}

// A user clip plane cuts a disc.
void clippedDisc() {
  effectCell(2);
  const GLdouble plane[4] = {1, 1, 0, 0.2};
  glClipPlane(GL_CLIP_PLANE0, plane);
  glEnable(GL_CLIP_PLANE0);
  glBegin(GL_POLYGON);
  for (int k = 0; k < 24; ++k) {
    const float a = 6.2832f * k / 24;
    hue(k / 24.0f);
    glVertex2f(0.85f * std::cos(a), 0.85f * std::sin(a));
  }
  glEnd();
  glDisable(GL_CLIP_PLANE0);
}

// Stippled lines: factor 3 is split on the host, factor 2 stippled by the board.
void stippledLines() {
  effectCell(3);
  glEnable(GL_LINE_STIPPLE);
  for (int k = 0; k < 6; ++k) {
    glLineStipple(k < 3 ? 3 : 2, k % 2 ? 0x0F0F : 0x33FF);
    hue(k / 6.0f);
    glBegin(GL_LINE_STRIP);
    glVertex2f(-0.9f, -0.8f + 0.3f * k);
    glVertex2f(0.0f, -0.7f + 0.3f * k);
    glVertex2f(0.9f, -0.8f + 0.3f * k);
    glEnd();
  }
  glDisable(GL_LINE_STIPPLE);
}

// A stippled polygon: a checker of 4 x 4 squares.
void stippledPolygon() {
  effectCell(4);
  GLubyte checker[128];
  for (int r = 0; r < 32; ++r)
    for (int b = 0; b < 4; ++b) checker[4 * r + b] = ((r / 4) % 2) ? 0xF0 : 0x0F;
  glPolygonStipple(checker);
  glEnable(GL_POLYGON_STIPPLE);
  glColor3f(1, 0.8f, 0.2f);
  glBegin(GL_QUADS);
  glVertex2f(-0.8f, -0.8f), glVertex2f(0.8f, -0.8f), glVertex2f(0.8f, 0.8f), glVertex2f(-0.8f, 0.8f);
  glEnd();
  glDisable(GL_POLYGON_STIPPLE);
}

// Wide lines.
void wideLines() {
  effectCell(5);
  glLineWidth(4);
  glBegin(GL_LINES);
  for (int k = 0; k < 4; ++k) {
    hue(k / 4.0f);
    glVertex2f(-0.8f, -0.7f + 0.45f * k), glVertex2f(0.8f, -0.5f + 0.45f * k);
  }
  glEnd();
  glLineWidth(1);
}

// Large points.
void largePoints() {
  effectCell(6);
  glPointSize(6);
  glBegin(GL_POINTS);
  for (int k = 0; k < 9; ++k) {
    hue(k / 9.0f);
    glVertex2f(-0.6f + 0.6f * (k % 3), -0.6f + 0.6f * (k / 3));
  }
  glEnd();
  glPointSize(1);
}

// GL_EXP fog: a strip running away from the eye fades into grey.
void fogStrip() {
  effectCell(7);
  glMatrixMode(GL_PROJECTION);
  glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 20);
  glMatrixMode(GL_MODELVIEW);
  const GLfloat grey[4] = {0.5f, 0.5f, 0.5f, 1};
  glFogi(GL_FOG_MODE, GL_EXP);
  glFogf(GL_FOG_DENSITY, 0.25f);
  glFogfv(GL_FOG_COLOR, grey);
  glEnable(GL_FOG);
  glBegin(GL_QUAD_STRIP);
  for (int k = 0; k <= 8; ++k) {
    glColor3f(0.2f, 0.4f, 1);
    glVertex3f(-0.4f, -0.4f, -1.2f - 1.5f * k);
    glVertex3f(0.4f, -0.4f, -1.2f - 1.5f * k);
  }
  glEnd();
  glDisable(GL_FOG);
}

void drawEffects() {
  glDisable(GL_DEPTH_TEST);
  fanPastTheEye();
  culledStrip();
  clippedDisc();
  stippledLines();
  stippledPolygon();
  wideLines();
  largePoints();
  fogStrip();
}

// A picking pass: GL_SELECT with a pick matrix of 5 x 5 pixels around a point
// of the grid, one name per cell; then one triangle printed from feedback.
void pickAndFeedback() {
  const int vx = 0, vy = kHeight / 3, vw = kWidth, vh = kHeight - kHeight / 3;
  glViewport(vx, vy, vw, vh);
  const float px = vx + vw * 0.3f, py = vy + vh * 0.75f, box = 5;  // inside cell 1
  GLuint hits[64];
  glSelectBuffer(64, hits);
  glRenderMode(GL_SELECT);
  glInitNames();
  glPushName(0);
  glMatrixMode(GL_PROJECTION);
  glPushMatrix();
  glLoadIdentity();
  glTranslatef((vw - 2 * (px - vx)) / box, (vh - 2 * (py - vy)) / box, 0);
  glScalef(vw / box, vh / box, 1);
  glMatrixMode(GL_MODELVIEW);
  for (int i = 0; i < 10; ++i) {
    const Cell c = cell(i);
    glLoadName(static_cast<GLuint>(i));
    glRectf(c.px(0), c.py(0), c.px(1), c.py(1));
  }
  glMatrixMode(GL_PROJECTION);
  glPopMatrix();
  glMatrixMode(GL_MODELVIEW);
  const GLint count = glRenderMode(GL_RENDER);
  std::string names;
  for (GLint h = 0, at = 0; h < count; ++h) {
    const GLuint n = hits[at];
    for (GLuint k = 0; k < n; ++k) names += " " + std::to_string(hits[at + 3 + k]);
    at += 3 + static_cast<GLint>(n);
  }
  DEMO_SAY("gl: picking at window (%.0f, %.0f): %d hit(s), names%s", px, py, count, names.c_str());
  GLfloat fb[32];
  glFeedbackBuffer(32, GL_3D_COLOR, fb);
  glRenderMode(GL_FEEDBACK);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0), glVertex2f(-0.5f, -0.5f);
  glColor3f(0, 1, 0), glVertex2f(0.5f, -0.5f);
  glColor3f(0, 0, 1), glVertex2f(0, 0.5f);
  glEnd();
  const GLint floats = glRenderMode(GL_RENDER);
  std::string text;
  for (GLint k = 0; k < floats; ++k) text += " " + std::to_string(static_cast<double>(fb[k])).substr(0, 6);
  DEMO_SAY("gl: feedback of one triangle (%d floats):%s", floats, text.c_str());
}

void drawScene() {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  // The primitive grid in the upper two thirds, with identity matrices.
  glViewport(0, kHeight / 3, kWidth, kHeight - kHeight / 3);
  // Top row: points, lines, line strip, line loop, triangles.
  Cell c = cell(0);
  glBegin(GL_POINTS);
  for (int i = 0; i < 8; ++i)
    for (int j = 0; j < 8; ++j) {
      hue((i + j) / 16.0f);
      glVertex2f(c.px(i / 7.0f), c.py(j / 7.0f));
    }
  glEnd();
  glBegin(GL_LINES);
  ring(cell(1), 12);
  glEnd();
  c = cell(2);
  glBegin(GL_LINE_STRIP);
  for (int i = 0; i <= 16; ++i) {
    hue(i / 16.0f);
    glVertex2f(c.px(i / 16.0f), c.py(0.5f + 0.45f * std::sin(i * 0.8f)));
  }
  glEnd();
  glBegin(GL_LINE_LOOP);
  ring(cell(3), 7);
  glEnd();
  c = cell(4);
  glBegin(GL_TRIANGLES);
  glColor3f(1, 0, 0), glVertex2f(c.px(0), c.py(0));
  glColor3f(0, 1, 0), glVertex2f(c.px(1), c.py(0));
  glColor3f(0, 0, 1), glVertex2f(c.px(0.5f), c.py(1));
  glEnd();
  // Bottom row: triangle strip, fan, quads, quad strip, polygon.
  c = cell(5);
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i <= 6; ++i) {
    hue(i / 6.0f);
    glVertex2f(c.px(i / 6.0f), c.py(i % 2 ? 0.9f : 0.1f));
  }
  glEnd();
  c = cell(6);
  glBegin(GL_TRIANGLE_FAN);
  glColor3f(1, 1, 1), glVertex2f(c.px(0.5f), c.py(0.5f));
  for (int i = 0; i <= 10; ++i) {
    float a = 6.2832f * i / 10;
    hue(i / 10.0f);
    glVertex2f(c.px(0.5f + 0.45f * std::cos(a)), c.py(0.5f + 0.45f * std::sin(a)));
  }
  glEnd();
  c = cell(7);
  glBegin(GL_QUADS);
  for (int q = 0; q < 2; ++q) {
    float y0 = q * 0.5f + 0.05f, y1 = y0 + 0.4f;
    glColor3f(1, 0.5f * q, 0), glVertex2f(c.px(0.1f), c.py(y0));
    glColor3f(0, 1, 0.5f * q), glVertex2f(c.px(0.9f), c.py(y0));
    glColor3f(0.5f * q, 0, 1), glVertex2f(c.px(0.9f), c.py(y1));
    glColor3f(1, 1, 0), glVertex2f(c.px(0.1f), c.py(y1));
  }
  glEnd();
  c = cell(8);
  glBegin(GL_QUAD_STRIP);
  for (int i = 0; i <= 4; ++i) {
    hue(i / 4.0f);
    glVertex2f(c.px(0.1f), c.py(i / 4.0f));
    glColor3f(1, 1, 1);
    glVertex2f(c.px(0.9f), c.py(i / 4.0f));
  }
  glEnd();
  glBegin(GL_POLYGON);
  ring(cell(9), 6, 0.5f);
  glEnd();
  drawCubes();
  drawEffects();
  drawPixelsAndText();
}
}  // namespace

bool DemoRunOpenGL() {
  // The board leaves the front buffer in this file at each swap.
  if (!std::getenv("Q7150_FRAME")) SetEnvironmentVariableA("Q7150_FRAME", "q7150demo.png");
  ProgramWindow window(100, 80, kWidth, kHeight, {}, "Q7150 demo");
  const HDC hdc = window.hdc;
  const int format = window.format;
  if (!format) {
    DEMO_SAY("gl: no pixel format");
    return false;
  }
  PIXELFORMATDESCRIPTOR pfd;
  DescribePixelFormat(hdc, format, sizeof pfd, &pfd);
  DEMO_SAY("gl: window %dx%d at (100,80), pixel format %d: %d-bit RGBA, depth %d, %s", kWidth, kHeight, format,
           pfd.cColorBits, pfd.cDepthBits, pfd.dwFlags & PFD_DOUBLEBUFFER ? "double-buffered" : "single-buffered");

  LAYERPLANEDESCRIPTOR lpd{};
  BOOL described = wglDescribeLayerPlane(hdc, format, 0, sizeof lpd, &lpd);
  if (const char* log = OglTestLoadLog()) std::printf("%s", log);
  if (!described) {
    DEMO_SAY("gl: the driver did not describe the main plane");
    return false;
  }
  DEMO_SAY("gl: main plane through the escape channel: %s, %d colour bits, depth %d, stencil %d",
           lpd.iPixelType == LPD_TYPE_RGBA ? "RGBA" : "colour index", lpd.cColorBits, lpd.cDepthBits,
           lpd.cStencilBits);

  HGLRC rc = wglCreateContext(hdc);
  if (!rc || !wglMakeCurrent(hdc, rc)) {
    DEMO_SAY("gl: context creation or make-current failed");
    return false;
  }
  DEMO_SAY("gl: context created and current on the window: %s, %s, %s", glGetString(GL_VENDOR),
           glGetString(GL_RENDERER), glGetString(GL_VERSION));
  makeChecker();
  compileLists();
  drawScene();
  GLenum error = glGetError();
  SwapBuffers(hdc);
  DEMO_SAY("gl: drew points, lines, strips, loops, triangles, fans, quads, a polygon and three lit, textured cubes in "
           "perspective with the depth test from one display list on a floor with the mipmapped checkerboard "
           "(trilinear filtering, perspective-correct), an octahedron from glDrawElements and an evaluated "
           "surface from glEvalMesh2, clipped, culled, stippled, wide, large and "
           "fogged cells, an image and a line of bitmap text from a display list per character; error 0x%x; "
           "frame in %s",
           error, std::getenv("Q7150_FRAME"));
  GLboolean resident = GL_FALSE;
  const GLboolean all = glAreTexturesResident(1, &checker, &resident);
  DEMO_SAY("gl: the cubes' checkerboard is %s in board texture memory", all ? "resident" : "not resident");
  pickAndFeedback();
  if (!error) error = glGetError();
  glDeleteLists(cubeList, 1);
  glDeleteLists(fontBase, 128);
  glDeleteTextures(1, &checker);
  wglMakeCurrent(nullptr, nullptr);
  bool deleted = wglDeleteContext(rc);
  DEMO_SAY(deleted ? "gl: context deleted" : "gl: context deletion refused");
  return deleted && error == GL_NO_ERROR;
}
