/* Text with the system's font: the word drawn three ways from display lists
 * that the runtime builds from the font selected in the window's device
 * context, as bitmaps (wglUseFontBitmaps), as filled glyphs and as their
 * outlines (wglUseFontOutlines, in em units, scaled up here). The program
 * checks what it drew by OpenGL's own rules: bitmaps move the raster position
 * by the glyph's advance and draw the same pattern for the same letter; a
 * filled glyph scaled so that a font pixel is 3 by 3 screen pixels covers
 * exactly the blocks of the bitmap's pixels; an outline stays on the edges of
 * those blocks; the metrics measure the bitmap's glyphs; an extruded glyph
 * seen from its side is a band as deep as the extrusion and as high as the
 * glyph. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>
#include "rgba_format.h"

#define W 320
#define H 200
#define SCALE 3
static const char text[] = "HELLO";
#define LEN 5

static GLubyte image[H][W][3];
static GLYPHMETRICSFLOAT metrics[256];
static int failures;

static void check(int ok, const char* what) {
  if (!ok) {
    printf("failed: %s\n", what);
    failures++;
  }
}

static int lit(int x, int y) { return x >= 0 && x < W && y >= 0 && y < H && image[y][x][0] > 128; }

/* Whether the bitmap text's pixel under a point of the scaled glyphs (whose
 * origin is (10, 60) against the bitmaps' (10, 150)) is lit. */
static int floorDiv(int a, int b) { return a >= 0 ? a / b : -((b - 1 - a) / b); }
static int litBelow(int x, int y) { return lit(10 + floorDiv(x - 10, SCALE), 150 + floorDiv(y - 60, SCALE)); }

static void readBack(void) {
  glFinish();
  glReadBuffer(GL_BACK);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glReadPixels(0, 0, W, H, GL_RGB, GL_UNSIGNED_BYTE, image);
}

int main(void) {
  HWND window = CreateWindow("static", "Font", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, W, H, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(window);
  HGLRC rc;
  HFONT font, previous;
  GLuint bitmaps, filled, outlines, extruded;
  GLint raster[4];
  GLfloat matrix[16];
  int advance, i, x, y, ox, oy, px_per_em;

  setRgbaFormat(dc, 24, 0);
  rc = wglCreateContext(dc);
  check(!wglUseFontBitmaps(dc, 0, 1, 1), "lists made without a current context");
  wglMakeCurrent(dc, rc);

  font = CreateFont(-24, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                    ANTIALIASED_QUALITY, FF_SWISS | VARIABLE_PITCH, "Sans");
  previous = (HFONT)SelectObject(dc, font);
  check(previous == (HFONT)GetStockObject(SYSTEM_FONT), "the first font is the system font");
  bitmaps = glGenLists(256);
  filled = glGenLists(256);
  outlines = glGenLists(128);
  check(wglUseFontBitmaps(dc, 0, 256, bitmaps), "wglUseFontBitmaps");
  check(wglUseFontOutlines(dc, 0, 256, filled, 0.0f, 0.0f, WGL_FONT_POLYGONS, metrics), "polygon outlines");
  check(wglUseFontOutlines(dc, 0, 128, outlines, 0.0f, 0.0f, WGL_FONT_LINES, NULL), "line outlines");
  check(!wglUseFontOutlines(dc, 0, 1, outlines, 0.0f, 0.0f, 7, NULL), "an unknown outline format refused");
  extruded = glGenLists(1);
  check(wglUseFontOutlines(dc, 'I', 1, extruded, 0.0f, 1.0f, WGL_FONT_POLYGONS, NULL), "an extruded glyph");
  check(glIsList(bitmaps + 'H') && glIsList(filled + 255) && glIsList(outlines + 127), "a list per character");
  SelectObject(dc, previous);
  check(DeleteObject(font), "DeleteObject");

  glViewport(0, 0, W, H);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, W, 0, H, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 1);

  /* Bitmaps: the raster position moves by one advance a character. */
  glRasterPos2i(10, 150);
  glListBase(bitmaps);
  glCallLists(LEN, GL_UNSIGNED_BYTE, text);
  glGetIntegerv(GL_CURRENT_RASTER_POSITION, raster);
  advance = (raster[0] - 10) / LEN;
  check(advance > 0 && raster[0] == 10 + LEN * advance && raster[1] == 150, "bitmaps advance the raster position");
  px_per_em = (int)(advance / metrics['H'].gmfCellIncX + 0.5f);
  check(px_per_em > 0 && px_per_em * metrics['H'].gmfCellIncX == advance, "bitmap advance = the metric's");

  /* Filled glyphs, one font pixel a SCALE by SCALE block, origin (10, 60). */
  glPushMatrix();
  glTranslatef(10, 60, 0);
  glScalef((GLfloat)(px_per_em * SCALE), (GLfloat)(px_per_em * SCALE), 1);
  glListBase(filled);
  glCallLists(LEN, GL_UNSIGNED_BYTE, text);
  glGetFloatv(GL_MODELVIEW_MATRIX, matrix);
  check(matrix[12] == 10 + LEN * advance * SCALE, "filled glyphs advance by their cell");
  glPopMatrix();

  /* Outlines at (170, 60). */
  glPushMatrix();
  glTranslatef(170, 60, 0);
  glScalef((GLfloat)(px_per_em * SCALE), (GLfloat)(px_per_em * SCALE), 1);
  glListBase(outlines);
  glCallLists(LEN, GL_UNSIGNED_BYTE, text);
  glPopMatrix();

  /* The extruded I from its right side: rotated a quarter turn about y, its
   * walls span x' = z from -1 em to 0 and the glyph's seven rows above the
   * base line at (280, 150); its faces are edge on. */
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, W, 0, H, -100, 100);
  glMatrixMode(GL_MODELVIEW);
  glPushMatrix();
  glTranslatef(280, 150, 0);
  glRotatef(90, 0, 1, 0);
  glScalef((GLfloat)(px_per_em * SCALE), (GLfloat)(px_per_em * SCALE), (GLfloat)(px_per_em * SCALE));
  glCallList(extruded);
  glPopMatrix();
  readBack();
  {
    int inside = 0, outside = 0;
    const int depth = px_per_em * SCALE, high = 7 * SCALE;
    for (y = 140; y < 190; y++)
      for (x = 240; x < 300; x++) {
        const int in = x >= 280 - depth && x < 280 && y >= 150 && y < 150 + high;
        if (in) inside += lit(x, y);
        else outside += lit(x, y);
      }
    check(inside == depth * high && outside == 0, "an extruded glyph's side");
  }

  for (i = 0; i < LEN; i++) {
    const GLYPHMETRICSFLOAT* m = &metrics[(unsigned char)text[i]];
    int left = W, right = -1, top = -1, bottom = H, count = 0, lines = 0, stray = 0;
    const int cell = 10 + i * advance;
    /* The bitmap glyph, in rows 150 - 4 .. 150 + 16 of its cell. */
    for (y = 150 - 4; y < 150 + 16; y++)
      for (x = cell; x < cell + advance; x++)
        if (lit(x, y)) {
          count++;
          if (x < left) left = x;
          if (x > right) right = x;
          if (y > top) top = y;
          if (y < bottom) bottom = y;
          /* ... and the filled block of the same pixel, nothing outside it. */
          for (oy = 0; oy < SCALE; oy++)
            for (ox = 0; ox < SCALE; ox++)
              if (!lit(10 + (x - 10) * SCALE + ox, 60 + (y - 150) * SCALE + oy)) stray++;
        }
    check(count > 0, "each letter of the bitmap text drawn");
    check(stray == 0, "a filled glyph covers its bitmap's blocks");
    check(right - left + 1 == (int)(m->gmfBlackBoxX * px_per_em + 0.5f) &&
              top - bottom + 1 == (int)(m->gmfBlackBoxY * px_per_em + 0.5f),
          "the black box is the bitmap's");
    check(left - cell == (int)(m->gmfptGlyphOrigin.x * px_per_em + 0.5f) &&
              top + 1 - 150 == (int)(m->gmfptGlyphOrigin.y * px_per_em + 0.5f),
          "the glyph origin is the bitmap's top left above the base line");
    /* Filled pixels in the scaled cell: exactly the bitmap's blocks. */
    for (y = 60 - 4 * SCALE; y < 60 + 16 * SCALE; y++)
      for (x = 10 + i * advance * SCALE; x < 10 + (i + 1) * advance * SCALE; x++) {
        if (lit(x, y) != litBelow(x, y)) stray++;
        /* An outline pixel lies at the edge of its block, next to a block of
         * the other kind. */
        if (lit(x + 160, y)) {
          const int inside = ((x - 10) % SCALE + SCALE) % SCALE == 1 && ((y - 60) % SCALE + SCALE) % SCALE == 1;
          int edge = 0, dx, dy;
          for (dy = -1; dy <= 1; dy++)
            for (dx = -1; dx <= 1; dx++)
              if (litBelow(x + dx, y + dy) != litBelow(x, y)) edge = 1;
          lines++;
          if (!edge || inside) stray++;
        }
      }
    check(stray == 0, "filled and outlined glyphs follow the bitmap's pixels");
    check(lines > 0, "each letter outlined");
  }
  /* The two L's of the bitmap text are one pattern. */
  for (y = 146; y < 166; y++)
    for (x = 0; x < advance; x++)
      if (lit(10 + 2 * advance + x, y) != lit(10 + 3 * advance + x, y)) {
        check(0, "one letter, one pattern");
        y = 166;
        break;
      }
  SwapBuffers(dc);
  check(glGetError() == GL_NO_ERROR, "no GL error");
  glDeleteLists(bitmaps, 256);
  glDeleteLists(filled, 256);
  glDeleteLists(outlines, 128);
  glDeleteLists(extruded, 1);
  check(!glIsList(bitmaps + 'H'), "lists deleted");
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  printf(failures ? "font: %d checks failed\n" : "font: all checks passed\n", failures);
  return failures ? 1 : 0;
}
