/* Vertices (or texels) per second of one small OpenGL 1.1 program, built
 * twice: against the OpenGL runtime of this tree (PEER_BENCH_OSMESA undefined,
 * the display driver discarding what it is given) and against an independent
 * implementation through its off-screen interface (PEER_BENCH_OSMESA defined,
 * every face culled so that it does not rasterize either). Both builds draw the
 * same strips with the same calls from the same tables, down every path of
 * OpenGL 1.1: immediate mode, glDrawArrays, glDrawElements, glCallList, unlit
 * and with one light (with and without colour material, textured with and
 * without mipmaps, under either projection, with the default or a specular
 * material, GL_NORMALIZE, a positional light with and without attenuation,
 * a positional light under GL_NORMALIZE, flat shading, from a second
 * context), unlit with colour material left enabled, a sequence of those one
 * after another, two large single draws (an evaluator mesh, a point array) and
 * texture uploads. tools/bench.sh
 * runs both in turn, case by case, and prints the ratio of their bests. Output:
 * one line per case, "<case>: <rate>" (the best of the timed runs); with a case
 * name alone, that case's line only; with --list, the case names. With a case
 * name and a count it runs only that case, that many times, and prints the
 * vertices it sent (tools/bench.sh runs it so under callgrind). */
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>
#ifdef PEER_BENCH_OSMESA
#include <GL/osmesa.h>
#else
#include <windows.h>
#endif
#include <GL/gl.h>
#include <math.h>

enum { kWidth = 640, kHeight = 480, kPerStrip = 300, kStrips = 2000, kRepetitions = 7 };
enum { kTexSide = 256, kUploads = 200 };
enum { kMeshSegments = 1 << 20, kPoints = 1 << 24 };

static double now(void) {
  struct timespec t;
  clock_gettime(CLOCK_MONOTONIC, &t);
  return t.tv_sec + t.tv_nsec * 1e-9;
}

/* What each vertex of a strip is given, computed once before any timing, so
 * that the loop costs both sides the same few instructions beside the calls. */
static float colors[kPerStrip][3], normals[kPerStrip][3], unitNormals[kPerStrip][3], positions[kPerStrip][3];
static GLushort indices[kPerStrip];
static GLuint unlitList, litList, texturedList;
static unsigned char* texels;
static float* points;
static const float meshControl[2][3] = {{-0.9f, -0.5f, 0}, {0.9f, 0.5f, 0}};

static void fillTables(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    const float t = (float)i / kPerStrip;
    const float nx = 0.3f * sinf(9 * t), r = 1.0f / sqrtf(nx * nx + 0.2f * 0.2f + 1.0f);
    colors[i][0] = 0.5f, colors[i][1] = (float)(i & 7) * 0.125f, colors[i][2] = 0.25f;
    normals[i][0] = 0.0f, normals[i][1] = (float)(i & 3) * 0.25f, normals[i][2] = 1.0f;
    unitNormals[i][0] = nx * r, unitNormals[i][1] = 0.2f * r, unitNormals[i][2] = r;
    positions[i][0] = -0.9f + 1.8f * t, positions[i][1] = (i & 1) ? 0.5f : -0.5f, positions[i][2] = 0.0f;
    indices[i] = (GLushort)i;
  }
}

/* Unlit smooth strips, a colour, a normal and a position for every vertex. */
static void unlitStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glColor3f(colors[i][0], colors[i][1], colors[i][2]);
    glNormal3f(normals[i][0], normals[i][1], normals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
}

/* One directional light with specular: a unit normal and a position a vertex. */
static void litStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glNormal3f(unitNormals[i][0], unitNormals[i][1], unitNormals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
}

/* The same light with a colour a vertex too (colour material or not). */
static void colouredLitStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glColor3f(colors[i][0], colors[i][1], colors[i][2]);
    glNormal3f(unitNormals[i][0], unitNormals[i][1], unitNormals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
}

/* A texture coordinate, a normal and a position a vertex: a textured model. */
static void texturedLitStrip(void) {
  int i;
  for (i = 0; i < kPerStrip; ++i) {
    glTexCoord2f(positions[i][0], positions[i][1]);
    glNormal3f(unitNormals[i][0], unitNormals[i][1], unitNormals[i][2]);
    glVertex3f(positions[i][0], positions[i][1], positions[i][2]);
  }
}

static void drawArraysStrip(void) { glDrawArrays(GL_TRIANGLE_STRIP, 0, kPerStrip); }
static void drawElementsStrip(void) { glDrawElements(GL_TRIANGLE_STRIP, kPerStrip, GL_UNSIGNED_SHORT, indices); }
static void unlitListStrip(void) { glCallList(unlitList); }
static void litListStrip(void) { glCallList(litList); }
static void texturedListStrip(void) { glCallList(texturedList); }

static void noArrays(void) {
  glDisableClientState(GL_TEXTURE_COORD_ARRAY);
  glDisableClientState(GL_COLOR_ARRAY);
  glDisableClientState(GL_NORMAL_ARRAY);
  glDisableClientState(GL_VERTEX_ARRAY);
}

static void unlitState(void) {
  noArrays();
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_LIGHTING);
  glDisable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

/* The lit set-ups: the projection, the material's specular, GL_NORMALIZE, a
 * directional or a positional light, its attenuation and the shading, each
 * given explicitly, as the cases run one after another in one context. */
enum { kOrtho = 1, kDefaultMaterial = 2, kNormalize = 4, kPositional = 8, kFlat = 16, kAttenuated = 32 };
static void litSetUp(int set) {
  const float grey[4] = {0.3f, 0.3f, 0.3f, 1}, dir[4] = {0, 0.3f, 2.5f, 0}, point[4] = {0, 0.3f, 2.5f, 1};
  const float specular[4] = {0.8f, 0.8f, 0.8f, 1}, black[4] = {0, 0, 0, 1};
  noArrays();
  glDisable(GL_COLOR_MATERIAL);
  glDisable(GL_TEXTURE_2D);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  if (set & kOrtho) glOrtho(-1, 1, -1, 1, 1, 10);
  else glFrustum(-1, 1, -1, 1, 1, 10);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glTranslatef(0, 0, -2);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, grey);
  glLightfv(GL_LIGHT0, GL_SPECULAR, grey);
  glLightfv(GL_LIGHT0, GL_POSITION, (set & kPositional) ? point : dir);
  glLightf(GL_LIGHT0, GL_LINEAR_ATTENUATION, (set & kAttenuated) ? 0.1f : 0);
  glLightf(GL_LIGHT0, GL_QUADRATIC_ATTENUATION, (set & kAttenuated) ? 0.01f : 0);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, (set & kDefaultMaterial) ? black : specular);
  glMaterialf(GL_FRONT_AND_BACK, GL_SHININESS, (set & kDefaultMaterial) ? 0 : 24);
  if (set & kNormalize) glEnable(GL_NORMALIZE);
  else glDisable(GL_NORMALIZE);
  glShadeModel((set & kFlat) ? GL_FLAT : GL_SMOOTH);
  glEnable(GL_LIGHT0);
  glEnable(GL_LIGHTING);
}
static void litState(void) { litSetUp(0); }

/* GL_COLOR_MATERIAL in its default mode, GL_AMBIENT_AND_DIFFUSE. */
static void colourMaterialSetUp(int set) {
  litSetUp(set);
  glColorMaterial(GL_FRONT_AND_BACK, GL_AMBIENT_AND_DIFFUSE);
  glEnable(GL_COLOR_MATERIAL);
}
static void colourMaterialState(void) { colourMaterialSetUp(0); }
static void orthoColourMaterialState(void) { colourMaterialSetUp(kOrtho); }
static void defaultColourMaterialState(void) { colourMaterialSetUp(kDefaultMaterial); }
static void attenuatedColourMaterialState(void) { colourMaterialSetUp(kPositional | kAttenuated); }

/* The lit set-up with a 64 x 64 RGB texture, linear filters, modulated. */
static void texturedLitState(void) {
  static unsigned char image[64 * 64 * 3];
  int i;
  for (i = 0; i < 64 * 64 * 3; ++i) image[i] = (unsigned char)(i * 7);
  litSetUp(0);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 64, 64, 0, GL_RGB, GL_UNSIGNED_BYTE, image);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
}

static void arrays(void) {
  glColorPointer(3, GL_FLOAT, 0, colors);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glEnableClientState(GL_COLOR_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
}
static void unlitArraysState(void) {
  unlitState();
  glNormalPointer(GL_FLOAT, 0, normals);
  arrays();
}
static void litArraysSetUp(int set) {
  colourMaterialSetUp(set);
  glNormalPointer(GL_FLOAT, 0, unitNormals);
  arrays();
}
static void litArraysState(void) { litArraysSetUp(0); }
/* A textured model: texture coordinates, normals and positions, lit, no colours. */
static void texturedArrays(void) {
  glTexCoordPointer(2, GL_FLOAT, 3 * sizeof(float), positions);
  glNormalPointer(GL_FLOAT, 0, unitNormals);
  glVertexPointer(3, GL_FLOAT, 0, positions);
  glEnableClientState(GL_TEXTURE_COORD_ARRAY);
  glEnableClientState(GL_NORMAL_ARRAY);
  glEnableClientState(GL_VERTEX_ARRAY);
}
static void texturedArraysState(void) {
  texturedLitState();
  texturedArrays();
}
/* Textured and unlit, as a scene's sprites and unlit meshes are drawn. */
static void unlitTexturedState(void) {
  texturedLitState();
  glDisable(GL_LIGHTING);
}
static void unlitTexturedArraysState(void) {
  unlitTexturedState();
  texturedArrays();
}
/* The same with a mipmapped texture, filtered between its levels. */
static void mipmappedArraysState(void) {
  static unsigned char image[32 * 32 * 3];
  int level, side, i;
  texturedLitState();
  for (i = 0; i < 32 * 32 * 3; ++i) image[i] = (unsigned char)(i * 5);
  for (level = 1, side = 32; side >= 1; ++level, side /= 2)
    glTexImage2D(GL_TEXTURE_2D, level, GL_RGB, side, side, 0, GL_RGB, GL_UNSIGNED_BYTE, image);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_LINEAR);
  texturedArrays();
}
static void orthoArraysState(void) { litArraysSetUp(kOrtho); }
static void defaultArraysState(void) { litArraysSetUp(kDefaultMaterial); }
static void orthoDefaultArraysState(void) { litArraysSetUp(kOrtho | kDefaultMaterial); }
static void normalizeArraysState(void) { litArraysSetUp(kNormalize); }
static void positionalArraysState(void) { litArraysSetUp(kPositional); }
static void attenuatedArraysState(void) { litArraysSetUp(kPositional | kAttenuated); }
static void positionalNormalizeArraysState(void) { litArraysSetUp(kPositional | kNormalize); }
static void flatArraysState(void) { litArraysSetUp(kFlat); }
/* Colour material left enabled with lighting off, as an overlay drawn after
 * lit geometry leaves it; otherwise the unlit cases' state. */
static void unlitColourMaterialState(void) {
  colourMaterialSetUp(0);
  glDisable(GL_LIGHTING);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glNormalPointer(GL_FLOAT, 0, normals);
  arrays();
}
/* The same colours as four unsigned bytes, as most programs keep them. */
static unsigned char byteColors[kPerStrip][4];
static void byteColorArray(void) {
  int i, k;
  for (i = 0; i < kPerStrip; ++i)
    for (k = 0; k < 4; ++k) byteColors[i][k] = (unsigned char)(k == 3 ? 255 : colors[i][k] * 255.0f);
  glColorPointer(4, GL_UNSIGNED_BYTE, 0, byteColors);
}
static void litByteArraysState(void) {
  litArraysState();
  byteColorArray();
}
static void unlitByteArraysState(void) {
  unlitArraysState();
  byteColorArray();
}

/* Each list holds one strip, compiled from the immediate calls. */
static void compileLists(void) {
  unlitList = glGenLists(3);
  litList = unlitList + 1;
  texturedList = unlitList + 2;
  glNewList(texturedList, GL_COMPILE);
  glBegin(GL_TRIANGLE_STRIP);
  texturedLitStrip();
  glEnd();
  glEndList();
  glNewList(unlitList, GL_COMPILE);
  glBegin(GL_TRIANGLE_STRIP);
  unlitStrip();
  glEnd();
  glEndList();
  glNewList(litList, GL_COMPILE);
  glBegin(GL_TRIANGLE_STRIP);
  colouredLitStrip();
  glEnd();
  glEndList();
}

/* A program's frame: lit arrays under glOrtho, an unlit overlay with colour
 * material still enabled, a lit list, a lit strip of the default material in
 * immediate mode, one after another without resetting what the one before
 * left. Four strips of vertices a call. */
static void sequenceState(void) { litArraysSetUp(kOrtho); }
static void sequenceStrip(void) {
  const float specular[4] = {0.8f, 0.8f, 0.8f, 1}, black[4] = {0, 0, 0, 1};
  glDrawArrays(GL_TRIANGLE_STRIP, 0, kPerStrip);
  glDisable(GL_LIGHTING);
  glDrawElements(GL_TRIANGLE_STRIP, kPerStrip, GL_UNSIGNED_SHORT, indices);
  glEnable(GL_LIGHTING);
  glCallList(litList);
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, black);
  glBegin(GL_TRIANGLE_STRIP);
  colouredLitStrip();
  glEnd();
  glMaterialfv(GL_FRONT_AND_BACK, GL_SPECULAR, specular);
}

static void strips(int n, void (*strip)(void), int wrapped) {
  int s;
  for (s = 0; s < n; ++s) {
    if (wrapped) glBegin(GL_TRIANGLE_STRIP);
    strip();
    if (wrapped) glEnd();
  }
  glFinish();
}
static void immediateStrips(int n, void (*strip)(void)) { strips(n, strip, 1); }
static void drawStrips(int n, void (*strip)(void)) { strips(n, strip, 0); }

/* One draw of a large count: an evaluator line mesh over n segments, n points from an array. */
static void meshState(void) {
  unlitState();
  glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, &meshControl[0][0]);
  glEnable(GL_MAP1_VERTEX_3);
}
static void mesh(int n, void (*unused)(void)) {
  (void)unused;
  glMapGrid1f(n, 0, 1);
  glEvalMesh1(GL_LINE, 0, n);
  glFinish();
}
static void pointsState(void) {
  size_t i;
  if (!points && (points = malloc((size_t)kPoints * 3 * sizeof(float))) != NULL)
    for (i = 0; i < (size_t)kPoints; ++i) {
      points[3 * i] = -0.9f + 1.8f * (float)(i & 1023) / 1024;
      points[3 * i + 1] = -0.9f + 1.8f * (float)((i >> 10) & 1023) / 1024;
      points[3 * i + 2] = 0;
    }
  unlitState();
  glVertexPointer(3, GL_FLOAT, 0, points);
  glEnableClientState(GL_VERTEX_ARRAY);
}
static void pointArray(int n, void (*unused)(void)) {
  (void)unused;
  glDrawArrays(GL_POINTS, 0, n);
  glFinish();
}

/* Texture uploads: a 256 x 256 image of the given format, then one textured
 * triangle, so that each side has the image where it draws from. */
static GLenum uploadFormat;
static int subImage;
static void textureState(void) {
  unlitState();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glEnable(GL_TEXTURE_2D);
}
static void uploadState(GLenum format, int sub) {
  uploadFormat = format, subImage = sub;
  textureState();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexSide, kTexSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}
static void rgbaUploads(void) { uploadState(GL_RGBA, 0); }
static void rgbUploads(void) { uploadState(GL_RGB, 0); }
static void luminanceUploads(void) { uploadState(GL_LUMINANCE, 0); }
static void rgbaSubUploads(void) { uploadState(GL_RGBA, 1); }
static void uploads(int n, void (*unused)(void)) {
  int i;
  (void)unused;
  for (i = 0; i < n; ++i) {
    if (subImage)
      glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, kTexSide, kTexSide, uploadFormat, GL_UNSIGNED_BYTE, texels);
    else
      glTexImage2D(GL_TEXTURE_2D, 0, uploadFormat == GL_LUMINANCE ? GL_LUMINANCE : GL_RGBA, kTexSide, kTexSide, 0,
                   uploadFormat, GL_UNSIGNED_BYTE, texels);
    glBegin(GL_TRIANGLES);
    glTexCoord2f(0, 0), glVertex2f(-0.5f, -0.5f);
    glTexCoord2f(1, 0), glVertex2f(0.5f, -0.5f);
    glTexCoord2f(0, 1), glVertex2f(0, 0.5f);
    glEnd();
  }
  glFinish();
}

/* The calls programs make around their geometry, each counted by its own
 * unit: raster positions, bitmap characters from font lists, 16x16 texture
 * tiles each drawn at once, a list compiled anew, small draws between state
 * toggles, binds among many textures. */
enum { kGlyphs = 64, kTile = 16, kDrawsAFrame = 100, kBoundTextures = 64 };
static GLuint fontBase, scratchList, boundTextures[kBoundTextures];
static const GLubyte kGlyph[13] = {0x18, 0x3C, 0x66, 0x66, 0x7E, 0x66, 0x66, 0x66, 0x3C, 0x18, 0x00, 0x81, 0xFF};
static void square(void) {
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2f(-0.1f, -0.1f);
  glTexCoord2f(1, 0), glVertex2f(0.1f, -0.1f);
  glTexCoord2f(1, 1), glVertex2f(0.1f, 0.1f);
  glTexCoord2f(0, 1), glVertex2f(-0.1f, 0.1f);
  glEnd();
}
static void rasterPositions(int n, void (*unused)(void)) {
  int s, i;
  (void)unused;
  for (s = 0; s < n; ++s)
    for (i = 0; i < kPerStrip; ++i) glRasterPos3f(positions[i][0], positions[i][1], positions[i][2]);
  glFinish();
}
static void fontState(void) {
  int k;
  unlitState();
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  if (!fontBase) {
    fontBase = glGenLists(kGlyphs);
    for (k = 0; k < kGlyphs; ++k) {
      glNewList(fontBase + k, GL_COMPILE);
      glBitmap(8, 13, 0, 2, 9, 0, kGlyph);
      glEndList();
    }
  }
}
static void text(int n, void (*unused)(void)) {
  GLubyte line[kGlyphs];
  int s, k;
  (void)unused;
  for (k = 0; k < kGlyphs; ++k) line[k] = (GLubyte)k;
  glListBase(fontBase);
  for (s = 0; s < n; ++s) {
    glRasterPos2f(-0.95f, 0.9f - 0.002f * (s % 900));
    glCallLists(kGlyphs, GL_UNSIGNED_BYTE, line);
  }
  glFinish();
}
static void tileState(void) {
  textureState();
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, kTexSide, kTexSide, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
}
static void tiles(int n, void (*unused)(void)) {
  int s;
  (void)unused;
  for (s = 0; s < n; ++s) {
    const int k = s % ((kTexSide / kTile) * (kTexSide / kTile));
    glTexSubImage2D(GL_TEXTURE_2D, 0, (k % (kTexSide / kTile)) * kTile, (k / (kTexSide / kTile)) * kTile, kTile,
                    kTile, GL_RGBA, GL_UNSIGNED_BYTE, texels + 4 * kTile * kTile * (s % 64));
    square();
  }
  glFinish();
}
static void compileState(void) {
  colourMaterialState();
  if (!scratchList) scratchList = glGenLists(1);
}
static void compiles(int n, void (*unused)(void)) {
  int s;
  (void)unused;
  for (s = 0; s < n; ++s) {
    glNewList(scratchList, GL_COMPILE);
    glBegin(GL_TRIANGLE_STRIP);
    colouredLitStrip();
    glEnd();
    glEndList();
  }
  glFinish();
}
static void toggles(int n, void (*unused)(void)) {
  int s, k;
  (void)unused;
  for (s = 0; s < n; ++s)
    for (k = 0; k < kDrawsAFrame; ++k) {
      if (k & 1) glEnable(GL_BLEND), glEnable(GL_DEPTH_TEST);
      else glDisable(GL_BLEND), glDisable(GL_DEPTH_TEST);
      glColor3f(colors[k][0], colors[k][1], colors[k][2]);
      square();
    }
  glFinish();
}
static void bindState(void) {
  int k;
  textureState();
  if (!boundTextures[0]) {
    glGenTextures(kBoundTextures, boundTextures);
    for (k = 0; k < kBoundTextures; ++k) {
      glBindTexture(GL_TEXTURE_2D, boundTextures[k]);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels + 256 * k);
    }
  }
}
static void binds(int n, void (*unused)(void)) {
  int s, k;
  (void)unused;
  for (s = 0; s < n; ++s)
    for (k = 0; k < kBoundTextures; ++k) {
      glBindTexture(GL_TEXTURE_2D, boundTextures[k]);
      square();
    }
  glBindTexture(GL_TEXTURE_2D, 0);
  glFinish();
}

struct Case {
  const char* name;
  void (*state)(void);
  void (*run)(int n, void (*strip)(void));
  void (*strip)(void);
  int count;         /* strips, uploads or the one draw's count */
  double perCount;   /* vertices (texels) of one count */
  int geometry;      /* vertices (1), texels (0) or the calls the name ends in (2) */
  int second;        /* drawn from a second context (1), or the first */
};
static const struct Case kCases[] = {
    {"unlit smooth strip, colour+normal+vertex", unlitState, immediateStrips, unlitStrip, kStrips, kPerStrip, 1},
    {"one directional light, specular", litState, immediateStrips, litStrip, kStrips, kPerStrip, 1},
    {"one light, colour+normal+vertex", litState, immediateStrips, colouredLitStrip, kStrips, kPerStrip, 1},
    {"one light, colour material", colourMaterialState, immediateStrips, colouredLitStrip, kStrips, kPerStrip, 1},
    {"one light, textured", texturedLitState, immediateStrips, texturedLitStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, textured", texturedArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawElements, lit, textured", texturedArraysState, drawStrips, drawElementsStrip, kStrips, kPerStrip, 1},
    {"glCallList, lit, textured", texturedLitState, drawStrips, texturedListStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, unlit, textured", unlitTexturedArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glCallList, unlit, textured", unlitTexturedState, drawStrips, texturedListStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, mipmapped texture", mipmappedArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip,
     1},
    {"glDrawArrays, unlit", unlitArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, one light, colour material", litArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, one light, colour material, byte colours", litByteArraysState, drawStrips, drawArraysStrip,
     kStrips, kPerStrip, 1},
    {"glDrawArrays, unlit, byte colours", unlitByteArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawElements, unlit", unlitArraysState, drawStrips, drawElementsStrip, kStrips, kPerStrip, 1},
    {"glDrawElements, one light, colour material", litArraysState, drawStrips, drawElementsStrip, kStrips, kPerStrip,
     1},
    {"glCallList, unlit", unlitState, drawStrips, unlitListStrip, kStrips, kPerStrip, 1},
    {"glCallList, one light, colour material", colourMaterialState, drawStrips, litListStrip, kStrips, kPerStrip, 1},
    {"one light, colour material, glOrtho", orthoColourMaterialState, immediateStrips, colouredLitStrip, kStrips,
     kPerStrip, 1},
    {"one light, colour material, default material", defaultColourMaterialState, immediateStrips, colouredLitStrip,
     kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, glOrtho", orthoArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, default material", defaultArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, glOrtho, default material", orthoDefaultArraysState, drawStrips, drawArraysStrip, kStrips,
     kPerStrip, 1},
    {"glDrawArrays, lit, GL_NORMALIZE", normalizeArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, positional light", positionalArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip,
     1},
    {"glDrawArrays, lit, attenuated positional light", attenuatedArraysState, drawStrips, drawArraysStrip, kStrips,
     kPerStrip, 1},
    {"glDrawArrays, lit, positional light, GL_NORMALIZE", positionalNormalizeArraysState, drawStrips,
     drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, flat shading", flatArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1},
    {"glDrawArrays, lit, second context", litArraysState, drawStrips, drawArraysStrip, kStrips, kPerStrip, 1, 1},
    {"glDrawElements, lit, glOrtho, default material", orthoDefaultArraysState, drawStrips, drawElementsStrip,
     kStrips, kPerStrip, 1},
    {"glCallList, lit, glOrtho", orthoColourMaterialState, drawStrips, litListStrip, kStrips, kPerStrip, 1},
    {"glCallList, lit, attenuated positional light", attenuatedColourMaterialState, drawStrips, litListStrip,
     kStrips, kPerStrip, 1},
    {"glCallList, lit, default material", defaultColourMaterialState, drawStrips, litListStrip, kStrips, kPerStrip,
     1},
    {"glDrawArrays, unlit, colour material enabled", unlitColourMaterialState, drawStrips, drawArraysStrip, kStrips,
     kPerStrip, 1},
    {"glCallList, unlit, colour material enabled", unlitColourMaterialState, drawStrips, unlitListStrip, kStrips,
     kPerStrip, 1},
    {"a sequence of set-ups, one after another", sequenceState, drawStrips, sequenceStrip, kStrips / 4,
     4 * kPerStrip, 1},
    {"glRasterPos3f calls", unlitState, rasterPositions, NULL, kStrips, kPerStrip, 2},
    {"glBitmap text from font lists, characters", fontState, text, NULL, kStrips / 4, kGlyphs, 2},
    {"glTexSubImage2D 16x16 tiles each drawn, texels", tileState, tiles, NULL, 20 * kStrips, kTile * kTile, 0},
    {"glNewList of a lit strip, compiled vertices", compileState, compiles, NULL, kStrips / 4, kPerStrip, 1},
    {"small draws between glEnable toggles, draws", unlitState, toggles, NULL, kStrips / 4, kDrawsAFrame, 2},
    {"glBindTexture among 64 textures, binds", bindState, binds, NULL, kStrips / 4, kBoundTextures, 2},
    {"glEvalMesh1, 2^20 segments", meshState, mesh, NULL, kMeshSegments, 1, 1},
    {"glDrawArrays, 2^24 points", pointsState, pointArray, NULL, kPoints, 1, 1},
    {"glTexImage2D 256x256 GL_RGBA texels", rgbaUploads, uploads, NULL, kUploads, kTexSide * kTexSide, 0},
    {"glTexImage2D 256x256 GL_RGB texels", rgbUploads, uploads, NULL, kUploads, kTexSide * kTexSide, 0},
    {"glTexImage2D 256x256 GL_LUMINANCE texels", luminanceUploads, uploads, NULL, kUploads, kTexSide * kTexSide, 0},
    {"glTexSubImage2D 256x256 GL_RGBA texels", rgbaSubUploads, uploads, NULL, kUploads, kTexSide * kTexSide, 0},
};

/* The two contexts, both live for the whole program: the first draws every
 * case but one, which draws from the second. */
#ifdef PEER_BENCH_OSMESA
static void* pixels;
static OSMesaContext contexts[2];
#else
static HDC hdc;
static HGLRC contexts[2];
#endif
static int makeCurrent(int k) {
#ifdef PEER_BENCH_OSMESA
  if (!contexts[k]) contexts[k] = OSMesaCreateContextExt(OSMESA_RGBA, 24, 0, 0, NULL);
  if (!contexts[k] || !OSMesaMakeCurrent(contexts[k], pixels, GL_UNSIGNED_BYTE, kWidth, kHeight)) return 0;
  glEnable(GL_CULL_FACE);
  glCullFace(GL_FRONT_AND_BACK);
#else
  if (!contexts[k]) contexts[k] = wglCreateContext(hdc);
  if (!contexts[k] || !wglMakeCurrent(hdc, contexts[k])) return 0;
#endif
  glViewport(0, 0, kWidth, kHeight);
  return 1;
}

/* A first short run warms up what either side builds on first use; then the
 * best of several timed runs, as the machine may be busy with other work. The
 * large single draws are too long to repeat as often. */
static void measure(const struct Case* c) {
  const int repetitions = c->perCount == 1 ? 3 : kRepetitions;
  double best = 0;
  int r;
  makeCurrent(c->second);
  c->state();
  c->run(c->count / 10, c->strip);
  for (r = 0; r < repetitions; ++r) {
    const double start = now();
    double rate;
    c->run(c->count, c->strip);
    rate = c->perCount * c->count / (now() - start);
    if (rate > best) best = rate;
  }
  printf("%s: %.0f\n", c->name, best);
}

int main(int argc, char** argv) {
  const char* only = argc > 1 ? argv[1] : NULL;
  const int count = argc > 2 ? atoi(argv[2]) : 0;
  size_t i;
  if (only && strcmp(only, "--list") == 0) {
    for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) printf("%s\n", kCases[i].name);
    return 0;
  }
#ifdef PEER_BENCH_OSMESA
  pixels = malloc(kWidth * kHeight * 4);
  if (!pixels) return 1;
#else
  PIXELFORMATDESCRIPTOR want = {0};
  HWND hwnd;
  SetEnvironmentVariableA("Q7150_BOARD", "discard");
  hwnd = CreateWindowExA(0, "peer", "peer", WS_OVERLAPPEDWINDOW, 0, 0, kWidth, kHeight, NULL, NULL, NULL, NULL);
  hdc = GetDC(hwnd);
  want.nSize = sizeof want;
  want.nVersion = 1;
  want.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  want.iPixelType = PFD_TYPE_RGBA;
  want.cColorBits = 32;
  want.cDepthBits = 24;
  if (!SetPixelFormat(hdc, ChoosePixelFormat(hdc, &want), &want)) return 1;
#endif
  /* Both contexts live from the start, the first made first; it is current. */
  if (!makeCurrent(0) || !makeCurrent(1) || !makeCurrent(0)) return 1;
  if (argc > 2 && count <= 0) return 1;
  fillTables();
  compileLists();
  texels = malloc((size_t)kTexSide * kTexSide * 4);
  if (!texels) return 1;
  for (i = 0; i < (size_t)kTexSide * kTexSide * 4; ++i) texels[i] = (unsigned char)(i * 7 + (i >> 10));
  for (i = 0; i < sizeof kCases / sizeof kCases[0]; ++i) {
    const struct Case* c = &kCases[i];
    if (only && strcmp(only, c->name) != 0) continue;
    if (!count) {
      measure(c);
      continue;
    }
    makeCurrent(c->second);
    c->state();
    c->run(count, c->strip);
    printf("%s %.0f\n", c->geometry == 1 ? "vertices" : c->geometry ? "units" : "texels", c->perCount * count);
  }
  if (glGetError() != GL_NO_ERROR) fprintf(stderr, "a GL error was recorded\n");
#ifdef PEER_BENCH_OSMESA
  OSMesaDestroyContext(contexts[1]);
  OSMesaDestroyContext(contexts[0]);
  free(pixels);
#else
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(contexts[1]);
  wglDeleteContext(contexts[0]);
  ReleaseDC(hwnd, hdc);
  DestroyWindow(hwnd);
#endif
  free(points);
  free(texels);
  return 0;
}
