// Drawing, reading and copying pixel rectangles and bitmaps: the entry points
// the dispatch tables do not declare, the list object of a compiled
// glDrawPixels, and helpers the pixel paths share.
#pragma once
#include "oglnt/core/pixrect.h"
#include "oglnt/image/pixel.h"

struct GlContext;

// What a display list keeps for one compiled glDrawPixels.
struct DrawPixelsObject {
  void* image;  // unpacked, tightly packed; null when it could not be stored
  uint32_t imageBytes;
  int32_t width, height;
  GLenum format, type;
  DrawPixelsObject* next;
};

bool __glCheckDrawPixelArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
DrawPixelsObject* CreateQLDrawPixels(GlContext* gc, GLsizei height, GLsizei width, GLenum format, GLenum type,
                                     const void* pixels);
// Draws the stored image; the executor of LISTOP_DrawPixelsObject calls it
// with the object its payload points to.
void UpdateDrawPixels(GlContext* gc, DrawPixelsObject* object);
// Executor of LISTOP_DrawPixelsObject: draws the object the payload points to; returns 4.
int __glleql_DrawPixelsTS(GlContext* gc, const void* payload);
int zanfhw_pixmap_delete_level(GlContext* gc, DrawPixelsObject* object);
void DoZoomedPixels(GlContext* gc, int width, float x, float y, float zoomX, float zoomY, int height,
                    const PixGroup* groups, float clipLeft, float clipRight, float clipTop, float clipBottom);

bool __glCheckReadPixelArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type);
void __glDoReadPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum format, GLenum type,
                      void* destination);
void __glDoCopyPixels(GlContext* gc, GLint x, GLint y, GLsizei width, GLsizei height, GLenum type);
struct GlAccumBufferRec;
void accumReturn(GlAccumBufferRec* accum, float value);
// The 24-byte header of a compiled glBitmap: the six numeric arguments.
struct GlBitmapHeader {
  int32_t width, height;
  float xorig, yorig, xmove, ymove;
};
static_assert(sizeof(GlBitmapHeader) == 24);
GlBitmapHeader* __glAllocBitmap(GlContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig,
                                GLfloat xmove, GLfloat ymove);

// An empty Begin/End pair with the last glBegin's mode: pending state is
// validated and pending geometry delivered.
void __glPixValidate(GlContext* gc);
// The same for drawing: the software path or the board first as the current
// state asks, whatever the last primitive chose (the next glBegin chooses
// again).
void __glPixDrawValidate(GlContext* gc);
// The raster position's screen column and GL row transform (x, y as the
// viewport maps them back), the window clip rectangle truncated and limited to
// the screen (left, right, top, bottom; right and bottom exclusive).
// x and y carry a tolerance of 0.0001, so that a position the transform left
// just below a whole pixel lands on it (text at whole raster positions);
// xExact and yExact are the position without it.
struct PixWindow {
  float x, yGl;  // drawable-relative column plus the drawable's left, GL row
  float y;       // the GL row position before it is rounded down to a row
  int32_t left, right, top, bottom;
  float xExact, yExact;
};
PixWindow __glPixWindow(GlContext* gc);
// Where a pixel rectangle starts on one axis. Unzoomed axes keep the
// tolerance. An axis zoomed by other than +-1 starts the tolerance before the
// position instead: a pixel centre lying on the boundary of two zoomed pixels
// (up to the rounding the transform left in the position) belongs to the one
// that begins there, as OpenGL's half-open pixels give it.
inline float __glPixZoomOrigin(float withTolerance, float exact, float zoom) {
  return zoom == 1.0f || zoom == -1.0f ? withTolerance : exact - 0.0001f;
}
// Texturing of pixel-rectangle and bitmap fragments (after validation):
// while a texture target is on, the one texel every fragment takes at the
// raster position's texture coordinates, with the environment to apply.
struct PixTexturing {
  bool on;
  double texel[4];  // A, R, G, B on 0..1
  GLenum mode;
  float envColor[4];  // A, R, G, B
  GLenum baseFormat;  // of level 0
};
PixTexturing __glPixTexturing(GlContext* gc);
// A fragment's colour word (0xAARRGGBB) textured, or as it is while texturing is off.
uint32_t __glPixTexture(const PixTexturing& texturing, uint32_t argb);
// The raster position's colour as a word of bytes, textured.
uint32_t __glPixRasterColorTextured(GlContext* gc, const PixTexturing& texturing);
// The raster depth as the board takes it.
uint32_t __glPixRasterDepth(GlContext* gc);
// Pixels drawn one point each through the store-pixel procedure take point
// size 1 without smoothing, whatever the application's point state: the
// holder flushes, sets that up and validates; it gives the state back when
// it goes. Where the host blends, the fragments go through its fragment
// stages instead, as a primitive's do; they run by batches, the last when
// the holder goes.
struct PixPointByPoint {
  explicit PixPointByPoint(GlContext* gc);
  ~PixPointByPoint();
  PixPointByPoint(const PixPointByPoint&) = delete;
  PixPointByPoint& operator=(const PixPointByPoint&) = delete;
  // One fragment: to the host's stages, or to the board by `board`.
  void put(const GlFragment& f, void (*board)(GlContext*, const GlFragment*) = __glStorePixel);
  GlContext* gc;
  bool host;        // the fragments go through the host's stages
  float fogWeight;  // of the fragment's colour against the fog colour, on the host
  uint32_t savedPf2;
  float savedSize;
  uint32_t savedTexture;  // the pipeline's texturing bit, off while the points (textured on the host) go out
  UrpVertexRecFn savedFog;  // the fogProc, the raster position's while the points go out
};
