// Records of the commands that carry client data: what they capture at
// compile time, how they replay, and what a list owns through them. Images
// are stored unpacked (tightly packed) and replayed with packed store modes,
// so the application's unpack modes and memory at execution time do not
// matter.
#include <algorithm>
#include "listrec.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/core/zanstate.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/image/texlevel.h"

namespace {
using dl::getPayload;
using dl::kHeadBytes;
using dl::putRecord;

inline bool executing(const GlContext* gc) { return gc->list.mode == GL_COMPILE_AND_EXECUTE; }

// The argument check of a command that is compiled from its checked
// arguments: the error it finds is the list's, raised whenever the list runs,
// and at once only where the command is executed as it is compiled. True
// when the arguments are good.
template <class Check>
bool listCheck(GlContext* gc, Check check) {
  // The context's error is set aside and cleared so that an error found by the check can be told
  // from one that was already pending.
  const GLenum before = gc->glError;
  gc->glError = GL_NO_ERROR;
  const bool ok = check();
  const GLenum found = gc->glError;
  // An earlier error is put back and wins, since GL keeps the first error until it is read. Under
  // GL_COMPILE the found error is dropped from the context and lives on only in the error record
  // made below.
  gc->glError = before != GL_NO_ERROR || !executing(gc) ? before : found;
  // A check that fails without raising an error leaves no error record; the command is just not
  // compiled.
  if (!ok && found != GL_NO_ERROR) __gllc_ErrorTS(gc, found);
  return ok;
}
ListBody* openBody(GlContext* gc) { return gc->list.openList->body; }

// The store modes of an image already unpacked into a record.
constexpr PixStoreModes kPacked = {0, 0, 0, 0, 0, 1};

// Runs f with the unpack modes of a packed image, then puts the
// application's modes back.
template <class F>
void withPackedUnpack(GlContext* gc, F&& f) {
  PixStoreModes& m = gc->fe.mirror.pixel.unpack;
  // This has to be a copy, since m refers to the live modes in the mirror and the next line
  // overwrites them.
  const PixStoreModes saved = m;
  m = kPacked;
  f();
  m = saved;
}

// Unpacks a client image into a record; zeros when there is none.
void fillImage(GlContext* gc, GLint w, GLint h, GLenum format, GLenum type, const void* client, uint8_t* to,
               uint64_t bytes) {
  // The zeros keep the record's contents defined when the application passes no image.
  if (!client) return static_cast<void>(std::memset(to, 0, bytes));
  if (bytes) __glFillImage(gc, w, h, format, type, client, to);
}

uint8_t* reserveImage(GlContext* gc, uint64_t size, uint64_t room) {
  // The limit lies 255 below the largest int32_t, so the callers' later cast of the size to
  // uint32_t loses nothing. Running out of room is an error of the compile call itself: it is
  // raised at once and not recorded in the list.
  if (size > 0x7FFFFF00u) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  return __glListReserve(gc, size, room);
}
}  // namespace

// Components of an evaluator target; -1 for an unknown target.
int32_t __QL_EvalComputeKTS(GLenum target) {
  // The answer is the number of values in one control point. It fixes the smallest legal stride
  // when a map is compiled, the size of its record and the tight strides used on replay.
  switch (target) {
    case GL_MAP1_INDEX:
    case GL_MAP2_INDEX:
    case GL_MAP1_TEXTURE_COORD_1:
    case GL_MAP2_TEXTURE_COORD_1: return 1;
    case GL_MAP1_TEXTURE_COORD_2:
    case GL_MAP2_TEXTURE_COORD_2: return 2;
    case GL_MAP1_NORMAL:
    case GL_MAP2_NORMAL:
    case GL_MAP1_TEXTURE_COORD_3:
    case GL_MAP2_TEXTURE_COORD_3:
    case GL_MAP1_VERTEX_3:
    case GL_MAP2_VERTEX_3: return 3;
    case GL_MAP1_COLOR_4:
    case GL_MAP2_COLOR_4:
    case GL_MAP1_TEXTURE_COORD_4:
    case GL_MAP2_TEXTURE_COORD_4:
    case GL_MAP1_VERTEX_4:
    case GL_MAP2_VERTEX_4: return 4;
    default: return -1;
  }
}

namespace {
// Stored control values of a map record: k of its target times its orders.
uint32_t mapValues(GLenum target, uint32_t uorder, uint32_t vorder) {
  // The size functions, and with them the step from a map record to the next, rest on this
  // product, so it must match what recordMap commits. GL_MAP2_VERTEX_3 with orders 4 and 4 gives 3
  // * 4 * 4 = 48 values, or 192 bytes.
  const int32_t k = __QL_EvalComputeKTS(target);
  return k > 0 ? static_cast<uint32_t>(k) * uorder * vorder : 0;
}
}  // namespace

// ---- Bitmap ---------------------------------------------------------------------
uint32_t __glleSize_Bitmap(const uint8_t* p) {
  const auto h = getPayload<dl::BitmapPayload>(p);
  const uint64_t width = h.width > 0 ? static_cast<uint64_t>(h.width) : 0;
  const uint64_t rows = h.height > 0 ? static_cast<uint64_t>(h.height) : 0;
  // The record stores no byte count, so the size is worked out again from the dimensions and must
  // equal what __gllc_BitmapTS reserved. A bitmap 10 wide and 3 high takes 2 bytes a row, 6 in
  // all, rounded up to 8.
  return sizeof h + static_cast<uint32_t>(dl::round4((width + 7) / 8 * rows));
}

void __gllc_BitmapTS(GlContext* gc, GLsizei width, GLsizei height, GLfloat xorig, GLfloat yorig, GLfloat xmove,
                     GLfloat ymove, const GLubyte* bitmap, GLboolean) {
  // The command runs from the application's own image before its arguments are checked for the
  // list, so a bad size is seen by the immediate call as well as recorded as an error.
  if (executing(gc)) dl::immed(gc)->Bitmap(gc, width, height, xorig, yorig, xmove, ymove, bitmap, GL_FALSE);
  if (width < 0 || height < 0) return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  const uint64_t bytes = __glImageSize(width, height, GL_COLOR_INDEX, GL_BITMAP);
  const uint64_t size = kHeadBytes<dl::BitmapPayload> + dl::round4(bytes);
  uint8_t* r = reserveImage(gc, size, size + 4);
  if (!r) return;
  // putRecord returns the address just past the payload, which is where the image goes and where
  // the replay looks for it.
  uint8_t* image = putRecord(r, LISTOP_Bitmap, dl::BitmapPayload{width, height, xorig, yorig, xmove, ymove});
  fillImage(gc, width, height, GL_COLOR_INDEX, GL_BITMAP, bitmap, image, bytes);
  __glListCommit(gc, static_cast<uint32_t>(size));
}

uint32_t __glle_BitmapTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::BitmapPayload>(p);
  // GL_TRUE goes with the record's packed image, GL_FALSE with the application's image at compile
  // time. Unlike the sub-image replays, this one does not swap the unpack modes.
  dl::immed(gc)->Bitmap(gc, h.width, h.height, h.xorig, h.yorig, h.xmove, h.ymove, p + sizeof h, GL_TRUE);
  return __glleSize_Bitmap(p);
}
// Nothing writes a bitmap object record.
uint32_t __glleql_BitmapTS(GlContext*, const uint8_t* p) { return __glleSize_Bitmap(p); }

// ---- Polygon stipple -------------------------------------------------------------------
uint32_t __glleSize_PolygonStipple(const uint8_t*) { return sizeof(dl::PolygonStipplePayload); }

void __gllc_PolygonStippleTS(GlContext* gc, const GLubyte* pattern) {
  if (executing(gc)) dl::immed(gc)->PolygonStipple(gc, pattern);
  constexpr uint32_t size = kHeadBytes<dl::PolygonStipplePayload>;
  uint8_t* r = __glListReserve(gc, size);
  if (!r) return;
  dl::PolygonStipplePayload s{};
  // The pattern is unpacked now, under the modes in force at compile time, into the same 32 rows
  // of four bytes that the mirror uses. The replay can therefore copy it without unpacking.
  fillImage(gc, 32, 32, GL_COLOR_INDEX, GL_BITMAP, pattern, s.pattern, sizeof s.pattern);
  putRecord(r, LISTOP_PolygonStipple, s);
  __glListCommit(gc, size);
}

// The stored pattern is the stipple as it is after unpacking.
uint32_t __glle_PolygonStippleTS(GlContext* gc, const uint8_t* p) {
  constexpr uint32_t size = sizeof(dl::PolygonStipplePayload);
  // The replay does not go through __glim_PolygonStippleTS, so it makes its own test for glBegin.
  // It returns the size even then, so that the interpreter still steps over the record.
  if (__glInBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return size;
  }
  std::memcpy(gc->fe.mirror.polygonStipple, p + offsetof(dl::PolygonStipplePayload, pattern),
              sizeof(dl::PolygonStipplePayload::pattern));
  // The conversion reads the mirror, so it must follow the copy above, and the board and the
  // software side take its result.
  __glConvertStipple(gc);
  ZanSetPolyStipple(gc->board.fb, gc->fe.convertedStipple);
  gc->urp.UrpChangedMask |= URP_CHG_HW_RASTER;
  ffSetStippleBuffer(gc, gc->fe.convertedStipple);
  return size;
}

// ---- Evaluator maps ---------------------------------------------------------------------
uint32_t __glleSize_Map1d(const uint8_t* p) {
  const auto h = getPayload<dl::Map1dPayload>(p);
  // A one-dimensional map counts as one with a second order of 1: GL_MAP1_VERTEX_3 of order 4 has
  // 12 floats, 48 bytes, after the payload. The values are floats even though the command took
  // doubles.
  return sizeof h + sizeof(float) * mapValues(h.target, h.order, 1);
}
uint32_t __glleSize_Map1f(const uint8_t* p) {
  const auto h = getPayload<dl::Map1fPayload>(p);
  return sizeof h + sizeof(float) * mapValues(h.target, h.order, 1);
}
uint32_t __glleSize_Map2d(const uint8_t* p) {
  const auto h = getPayload<dl::Map2dPayload>(p);
  return sizeof h + sizeof(float) * mapValues(h.target, h.uorder, h.vorder);
}
uint32_t __glleSize_Map2f(const uint8_t* p) {
  const auto h = getPayload<dl::Map2fPayload>(p);
  return sizeof h + sizeof(float) * mapValues(h.target, h.uorder, h.vorder);
}

namespace {
// The limit for either order also bounds the record: four components at 30 by 30 points are 3600
// floats, 14400 bytes, so the size products in recordMap cannot overflow.
constexpr int32_t kMaxOrder = 30;

// The control points tightly, each point's k values in order, u-major.
template <class T>
void copyPoints(float* to, const T* from, int32_t k, int32_t ustride, int32_t uorder, int32_t vstride,
                int32_t vorder) {
  // Strides count values of T, not bytes. With k 3, ustride 12 and vstride 3, point (1, 2) is read
  // from values 18 to 20. Doubles are narrowed to float here.
  for (int32_t i = 0; i < uorder; ++i)
    for (int32_t j = 0; j < vorder; ++j)
      for (int32_t c = 0; c < k; ++c) *to++ = static_cast<float>(from[i * ustride + j * vstride + c]);
}

// Validates a map and records it: the payload, then the control points
// tightly; an error record instead when the map is bad.
template <class P, class T>
void recordMap(GlContext* gc, ListOpcode op, const P& payload, const T* points, int32_t k, double u1, double u2,
               int32_t ustride, int32_t uorder, double v1, double v2, int32_t vstride, int32_t vorder, bool twoD) {
  if (k < 0) return __gllc_ErrorTS(gc, GL_INVALID_ENUM);
  // The second direction is checked only for two-dimensional maps; the others pass a vstride of 0,
  // which would fail the test against k. Equal range ends are refused because they leave an empty
  // domain, and a stride below k would make the points overlap.
  const bool badV = twoD && (vorder < 1 || vorder > kMaxOrder || vstride < k || v1 == v2);
  if (uorder < 1 || uorder > kMaxOrder || ustride < k || u1 == u2 || badV)
    return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  constexpr uint32_t head = kHeadBytes<P>;
  // The uint64_t makes the product 64 bits wide. The size committed at the end is the same sum,
  // and the matching size function has to arrive at it again from the payload.
  uint8_t* r = __glListReserve(gc, head + sizeof(float) * uint64_t{static_cast<uint32_t>(k)} * uorder * vorder);
  if (!r) return;
  copyPoints(reinterpret_cast<float*>(putRecord(r, op, payload)), points, k, ustride, uorder, vstride, vorder);
  __glListCommit(gc, head + sizeof(float) * static_cast<uint32_t>(k * uorder * vorder));
}
}  // namespace

void __gllc_Map1fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint stride, GLint order,
                    const GLfloat* points) {
  if (executing(gc)) dl::immed(gc)->Map1f(gc, target, u1, u2, stride, order, points);
  // An unknown target passes -1 as k, which recordMap turns into a GL_INVALID_ENUM record before
  // it looks at anything else. The v arguments 0, 1, 0, 1 are fillers whose order of 1 makes the
  // copy loop run once in that direction.
  recordMap(gc, LISTOP_Map1f, dl::Map1fPayload{target, u1, u2, order}, points, __QL_EvalComputeKTS(target), u1, u2,
            stride, order, 0, 1, 0, 1, false);
}

void __gllc_Map1dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint stride, GLint order,
                    const GLdouble* points) {
  if (executing(gc)) dl::immed(gc)->Map1d(gc, target, u1, u2, stride, order, points);
  recordMap(gc, LISTOP_Map1d, dl::Map1dPayload{u1, u2, target, order}, points, __QL_EvalComputeKTS(target), u1, u2,
            stride, order, 0, 1, 0, 1, false);
}

void __gllc_Map2fTS(GlContext* gc, GLenum target, GLfloat u1, GLfloat u2, GLint ustride, GLint uorder, GLfloat v1,
                    GLfloat v2, GLint vstride, GLint vorder, const GLfloat* points) {
  if (executing(gc)) dl::immed(gc)->Map2f(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
  recordMap(gc, LISTOP_Map2f, dl::Map2fPayload{target, u1, u2, uorder, v1, v2, vorder}, points,
            __QL_EvalComputeKTS(target), u1, u2, ustride, uorder, v1, v2, vstride, vorder, true);
}

void __gllc_Map2dTS(GlContext* gc, GLenum target, GLdouble u1, GLdouble u2, GLint ustride, GLint uorder,
                    GLdouble v1, GLdouble v2, GLint vstride, GLint vorder, const GLdouble* points) {
  if (executing(gc)) dl::immed(gc)->Map2d(gc, target, u1, u2, ustride, uorder, v1, v2, vstride, vorder, points);
  recordMap(gc, LISTOP_Map2d, dl::Map2dPayload{u1, u2, v1, v2, target, uorder, vorder}, points,
            __QL_EvalComputeKTS(target), u1, u2, ustride, uorder, v1, v2, vstride, vorder, true);
}

// The float maps replay with tight strides; the double maps with their double
// ranges and the stored values widened again.
uint32_t __glle_Map1fTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::Map1fPayload>(p);
  // The target was checked when the record was made, so k is positive here. It serves as the
  // stride because the points were stored without gaps.
  const int32_t k = __QL_EvalComputeKTS(h.target);
  dl::immed(gc)->Map1f(gc, h.target, h.u1, h.u2, k, h.order, reinterpret_cast<const GLfloat*>(p + sizeof h));
  return __glleSize_Map1f(p);
}
uint32_t __glle_Map2fTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::Map2fPayload>(p);
  const int32_t k = __QL_EvalComputeKTS(h.target);
  // The points are stored u-major, so one step in u passes over a whole run of v points: with k 3
  // and vorder 4 the u stride is 12 and the v stride 3.
  dl::immed(gc)->Map2f(gc, h.target, h.u1, h.u2, k * h.vorder, h.uorder, h.v1, h.v2, k, h.vorder,
                       reinterpret_cast<const GLfloat*>(p + sizeof h));
  return __glleSize_Map2f(p);
}
namespace {
GLdouble* widened(GlContext* gc, const uint8_t* values, uint32_t n) {
  // At least one element is allocated, so a null result means only that memory ran out. The caller
  // frees the array.
  auto* d = static_cast<GLdouble*>(GL_MALLOC(gc, sizeof(GLdouble) * (n ? n : 1)));
  for (uint32_t i = 0; d && i < n; ++i) {
    float f;
    std::memcpy(&f, values + sizeof f * i, sizeof f);
    d[i] = f;
  }
  return d;
}
}  // namespace
uint32_t __glle_Map1dTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::Map1dPayload>(p);
  const int32_t k = __QL_EvalComputeKTS(h.target);
  // When memory runs out the map is left unset, but the record's size is still returned, so the
  // rest of the list runs.
  if (GLdouble* d = widened(gc, p + sizeof h, mapValues(h.target, h.order, 1))) {
    dl::immed(gc)->Map1d(gc, h.target, h.u1, h.u2, k, h.order, d);
    __glFree(gc, d);
  }
  return __glleSize_Map1d(p);
}
uint32_t __glle_Map2dTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::Map2dPayload>(p);
  const int32_t k = __QL_EvalComputeKTS(h.target);
  if (GLdouble* d = widened(gc, p + sizeof h, mapValues(h.target, h.uorder, h.vorder))) {
    dl::immed(gc)->Map2d(gc, h.target, h.u1, h.u2, k * h.vorder, h.uorder, h.v1, h.v2, k, h.vorder, d);
    __glFree(gc, d);
  }
  return __glleSize_Map2d(p);
}

// ---- Pixel rectangles ---------------------------------------------------------------------
uint32_t __glleSize_DrawPixels(const uint8_t*) { return sizeof(dl::DrawPixelsObjectPayload); }

void __gllc_DrawPixelsTS(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type,
                         const GLvoid* pixels) {
  if (!listCheck(gc, [&] { return __glCheckDrawPixelArgs(gc, width, height, format, type); })) return;
  // This call takes the height before the width, the other way round from glDrawPixels.
  DrawPixelsObject* o = CreateQLDrawPixels(gc, height, width, format, type, pixels);
  if (!o) return;
  // Under GL_COMPILE_AND_EXECUTE the command runs from the object just built and not through the
  // immediate call, as a bitmap does.
  if (executing(gc)) UpdateDrawPixels(gc, o);
  constexpr uint32_t size = kHeadBytes<dl::DrawPixelsObjectPayload>;
  uint8_t* r = __glListReserve(gc, size, 16);
  // The object is not on the list's chain yet, so nothing else would free it. Once it is linked
  // below, __ql_FreeListOwned deletes it.
  if (!r) {
    gc->devProcs.pixmap_delete_level(gc, o);
    return;
  }
  // The record holds only a pointer to the object, so the object must live as long as the record
  // can run. The chain in the list's body sees to that.
  putRecord(r, LISTOP_DrawPixelsObject, dl::DrawPixelsObjectPayload{GlPtrWord(o)});
  __glListCommit(gc, size);
  ListBody* body = openBody(gc);
  o->next = static_cast<DrawPixelsObject*>(body->pixmaps);
  body->pixmaps = o;
}

uint32_t __glle_DrawPixelsObjectTS(GlContext* gc, const uint8_t* p) {
  __glleql_DrawPixelsTS(gc, p);
  return sizeof(dl::DrawPixelsObjectPayload);
}
// Nothing writes the stored-image DrawPixels record.
uint32_t __glle_DrawPixelsTS(GlContext*, const uint8_t*) { return 4; }

// ---- Texture images ----------------------------------------------------------------------
// A glTexImage record holds a level built at compile time in the board
// layout; executing it installs that same level, so the image is converted
// once. The level belongs to the list and to the textures that hold it.
// Under a pixel transfer (at compile time or now) the command runs again on
// the image the level keeps, as a sub-image record does, so that the
// transfer of the call applies.

uint32_t __glleSize_TexImage1D(const uint8_t*) { return sizeof(dl::TexImagePayload); }
uint32_t __glleSize_TexImage2D(const uint8_t*) { return sizeof(dl::TexImagePayload); }

namespace {
void compileTexImage(GlContext* gc, ListOpcode op, GLenum target, GLint level, GLint components, GLsizei width,
                     GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels,
                     int32_t dimension) {
  // No texels is a level of the given size whose contents are undefined, as
  // outside a list.
  if (!listCheck(gc, [&] {
        return __glCheckTexImageRecord(gc, target, level, components, width, height, border, format, type, dimension);
      }))
    return;
  // The level is built before any record room is reserved, so when building it fails nothing is
  // written to the list.
  TexLevel* l = CreateQLLevel(gc, level, static_cast<GLenum>(components), width, height, border, dimension, format,
                              type, pixels, nullptr);
  if (!l) return;
  if (executing(gc)) {
    // The texture group's lock is held while the level is exchanged, and the old level is removed
    // before the new one becomes current. installTexImage follows the same order on replay.
    auto hold = __glLockTexGroup(gc->tex.shared);
    // Entry 0 is the bound one-dimensional texture and entry 1 the two-dimensional one.
    TexMachine* m = gc->tex.boundMachine[dimension - 1];
    RemoveOldTexLevelp(gc, m, l, level);
    MakeNewTexLevelpCurrent(gc, m, l, level);
    fe::pickAll(gc);
  }
  constexpr uint32_t size = kHeadBytes<dl::TexImagePayload>;
  uint8_t* r = __glListReserve(gc, size);
  if (!r) return;  // the level stays on the list's chain and goes with the list
  putRecord(r, op, dl::TexImagePayload{level, GlPtrWord(l)});
  __glListCommit(gc, size);
}

uint32_t installTexImage(GlContext* gc, const uint8_t* p, int32_t dimension) {
  if (__glInBegin(gc)) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return sizeof(dl::TexImagePayload);
  }
  const auto h = getPayload<dl::TexImagePayload>(p);
  TexLevel* l = GlWordPtr<TexLevel>(h.texLevel);
  // A non-null result means the prebuilt level cannot be installed as it is. The command then runs
  // again on the kept image with packed unpack modes, and this path returns before the group lock
  // below is taken.
  if (const TexListImage* k = __glListTexImageToConvert(gc, l)) {
    withPackedUnpack(gc, [&] {
      if (dimension == 1)
        dl::immed(gc)->TexImage1D(gc, GL_TEXTURE_1D, h.level, static_cast<GLint>(k->internalFormat), k->width,
                                  k->border, k->format, k->type, k->image());
      else
        dl::immed(gc)->TexImage2D(gc, GL_TEXTURE_2D, h.level, static_cast<GLint>(k->internalFormat), k->width,
                                  k->height, k->border, k->format, k->type, k->image());
    });
    return sizeof h;
  }
  auto hold = __glLockTexGroup(gc->tex.shared);
  // The texture is the one bound when the list runs, not the one bound when it was compiled; only
  // the level itself comes from the record.
  TexMachine* m = gc->tex.boundMachine[dimension - 1];
  RemoveOldTexLevelp(gc, m, l, h.level);
  MakeNewTexLevelpCurrent(gc, m, l, h.level);
  return sizeof h;
}
}  // namespace

void __gllc_TexImage1DTS(GlContext* gc, GLenum target, GLint level, GLint components, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels) {
  // GL runs proxy texture commands at once and does not compile them, so this returns before a
  // record is made, even under GL_COMPILE.
  if (target == GL_PROXY_TEXTURE_1D)
    return dl::immed(gc)->TexImage1D(gc, target, level, components, width, border, format, type, pixels);
  // A one-dimensional image is handled as one row, so the height is 1.
  compileTexImage(gc, LISTOP_TexImage1D, target, level, components, width, 1, border, format, type, pixels, 1);
}
void __gllc_TexImage2DTS(GlContext* gc, GLenum target, GLint level, GLint components, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  if (target == GL_PROXY_TEXTURE_2D)
    return dl::immed(gc)->TexImage2D(gc, target, level, components, width, height, border, format, type, pixels);
  compileTexImage(gc, LISTOP_TexImage2D, target, level, components, width, height, border, format, type, pixels, 2);
}
uint32_t __glleql_TexImage1DTS(GlContext* gc, const uint8_t* p) { return installTexImage(gc, p, 1); }
uint32_t __glleql_TexImage2DTS(GlContext* gc, const uint8_t* p) { return installTexImage(gc, p, 2); }

uint32_t __glleSize_TexSubImage1D(const uint8_t* p) {
  // The byte count is stored in the payload, already rounded to four, so it need not be worked out
  // again from the size, format and type.
  return sizeof(dl::TexSubImage1DPayload) + getPayload<dl::TexSubImage1DPayload>(p).imageBytes;
}
uint32_t __glleSize_TexSubImage2D(const uint8_t* p) {
  return sizeof(dl::TexSubImage2DPayload) + getPayload<dl::TexSubImage2DPayload>(p).imageBytes;
}

namespace {
// Deferred argument errors of the sub-image commands; true when they are good.
bool subImageArgs(GlContext* gc, GLsizei width, GLsizei height, GLenum format, GLenum type) {
  // Errors found here go into the list as error records, sizes first and then enums. The target,
  // level and offsets are not looked at; they go into the record as given and reach the immediate
  // call when the list runs.
  if (width < 0 || height < 0) return __gllc_ErrorTS(gc, GL_INVALID_VALUE), false;
  // The range runs from GL_RED to GL_LUMINANCE_ALPHA; the stencil and depth formats have values
  // just below it and so are refused.
  const bool formatOk = format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) ||
                        format == GL_BGR_EXT || format == GL_BGRA_EXT;
  const bool typeOk = (type >= GL_BYTE && type <= GL_FLOAT) || (type == GL_BITMAP && format == GL_COLOR_INDEX);
  if (!formatOk || !typeOk) return __gllc_ErrorTS(gc, GL_INVALID_ENUM), false;
  return true;
}
}  // namespace

void __gllc_TexSubImage1DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels) {
  // A proxy target is passed to the immediate call in either list mode and is then left out of the
  // list by the test below.
  if (target == GL_PROXY_TEXTURE_1D || executing(gc))
    dl::immed(gc)->TexSubImage1D(gc, target, level, xoffset, width, format, type, pixels);
  if (target == GL_PROXY_TEXTURE_1D || !subImageArgs(gc, width, 1, format, type)) return;
  // Rounding keeps the next record on a four-byte boundary: three GL_RGB texels of unsigned bytes
  // are 9 bytes and take 12.
  const uint64_t bytes = dl::round4(__glImageSize(width, 1, format, type));
  const uint64_t size = kHeadBytes<dl::TexSubImage1DPayload> + bytes;
  uint8_t* r = reserveImage(gc, size, size + 4);
  if (!r) return;
  uint8_t* image = putRecord(r, LISTOP_TexSubImage1D,
                             dl::TexSubImage1DPayload{target, level, xoffset, width, format, type,
                                                      static_cast<uint32_t>(bytes)});
  fillImage(gc, width, 1, format, type, pixels, image, bytes);
  __glListCommit(gc, static_cast<uint32_t>(size));
}

void __gllc_TexSubImage2DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  if (target == GL_PROXY_TEXTURE_2D || executing(gc))
    dl::immed(gc)->TexSubImage2D(gc, target, level, xoffset, yoffset, width, height, format, type, pixels);
  if (target == GL_PROXY_TEXTURE_2D || !subImageArgs(gc, width, height, format, type)) return;
  const uint64_t bytes = dl::round4(__glImageSize(width, height, format, type));
  const uint64_t size = kHeadBytes<dl::TexSubImage2DPayload> + bytes;
  uint8_t* r = reserveImage(gc, size, size + 4);
  if (!r) return;
  uint8_t* image = putRecord(r, LISTOP_TexSubImage2D,
                             dl::TexSubImage2DPayload{target, level, xoffset, yoffset, width, height, format, type,
                                                      static_cast<uint32_t>(bytes)});
  // The count is the rounded one, so without a client image the padding is zeroed along with the
  // texels.
  fillImage(gc, width, height, format, type, pixels, image, bytes);
  __glListCommit(gc, static_cast<uint32_t>(size));
}

uint32_t __glle_TexSubImage1DTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::TexSubImage1DPayload>(p);
  // The image lies packed behind the payload, so it must be read with packed modes whatever the
  // application has set by now. The update applies to the texture bound at this moment.
  withPackedUnpack(gc, [&] {
    dl::immed(gc)->TexSubImage1D(gc, h.target, h.level, h.xoffset, h.width, h.format, h.type, p + sizeof h);
  });
  return __glleSize_TexSubImage1D(p);
}
uint32_t __glle_TexSubImage2DTS(GlContext* gc, const uint8_t* p) {
  const auto h = getPayload<dl::TexSubImage2DPayload>(p);
  withPackedUnpack(gc, [&] {
    dl::immed(gc)->TexSubImage2D(gc, h.target, h.level, h.xoffset, h.yoffset, h.width, h.height, h.format, h.type,
                                 p + sizeof h);
  });
  return __glleSize_TexSubImage2D(p);
}

// ---- Vertex arrays ------------------------------------------------------------------------
// A compiled array command keeps a snapshot of the elements it draws, converted
// to packed floats; the list's replay installs it, draws and puts the
// application's arrays back.
uint32_t __glleSize_ArrayElement(const uint8_t*) { return sizeof(dl::SnapshotPayload); }
uint32_t __glleSize_DrawArrays(const uint8_t*) { return sizeof(dl::SnapshotPayload); }
uint32_t __glleSize_DrawElements(const uint8_t*) { return 4; }

namespace {
// Takes over the snapshot: it is freed here when there is no room for the record, and otherwise
// belongs to the list's body. It is linked at the tail, so the chain keeps the order in which the
// commands were compiled.
void recordSnapshot(GlContext* gc, ListOpcode op, UrpArraySnapshot* s) {
  constexpr uint32_t size = kHeadBytes<dl::SnapshotPayload>;
  uint8_t* r = __glListReserve(gc, size);
  if (!r) return __QL_FreeVertexArraysTS(gc, s);
  putRecord(r, op, dl::SnapshotPayload{GlPtrWord(s)});
  __glListCommit(gc, size);
  ListBody* body = openBody(gc);
  if (auto* tail = static_cast<UrpArraySnapshot*>(body->vertexArraysTail)) tail->link = s;
  else body->vertexArrays = s;
  body->vertexArraysTail = s;
}

// The elements in the order drawn; null (GL_OUT_OF_MEMORY) when too many.
uint32_t* elementList(GlContext* gc, uint64_t count) {
  // The limit keeps the allocation below 2 GB: 0x1FFFFFF0 entries of four bytes are 0x7FFFFFC0
  // bytes.
  if (count > 0x1FFFFFF0u) {
    __glSetError(gc, GL_OUT_OF_MEMORY);
    return nullptr;
  }
  // One entry is allocated even for a count of 0, so that null stands only for failure and an
  // empty draw is still handled as a draw.
  return static_cast<uint32_t*>(GL_MALLOC(gc, 4 * size_t(count ? count : 1)));
}
// Takes over the element list and frees it whether or not a snapshot could be made, so callers
// must not touch it afterwards. A null list means that elementList failed, and nothing is
// recorded.
void recordElements(GlContext* gc, ListOpcode op, GLenum mode, GLsizei count, uint32_t* list) {
  if (!list) return;
  if (UrpArraySnapshot* s = __QL_AllocVertexArraysTS(gc, 0, count, mode, list)) recordSnapshot(gc, op, s);
  __glFree(gc, list);
}

UrpArraySnapshot* snapshotOf(const uint8_t* p) {
  return GlWordPtr<UrpArraySnapshot>(getPayload<dl::SnapshotPayload>(p).snapshot);
}
}  // namespace

void __gllc_ArrayElementTS(GlContext* gc, GLint i) {
  if (executing(gc)) dl::immed(gc)->ArrayElement(gc, i);
  if (uint32_t* list = elementList(gc, 1)) {
    list[0] = static_cast<uint32_t>(i);
    // The mode is a filler; __glle_ArrayElementTS reads it back but does not use it.
    recordElements(gc, LISTOP_ArrayElement, 0, 1, list);
  }
}

void __gllc_DrawArraysTS(GlContext* gc, GLenum mode, GLint first, GLsizei count) {
  // (executed first, as every command is, so that its errors come at once)
  if (executing(gc)) dl::immed(gc)->DrawArrays(gc, mode, first, count);
  // The primitive modes run from GL_POINTS, which is 0, to GL_POLYGON, and GLenum is unsigned, so
  // one comparison covers both ends.
  if (mode > GL_POLYGON) return __gllc_ErrorTS(gc, GL_INVALID_ENUM);
  if (count < 0) return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  if (uint32_t* list = elementList(gc, static_cast<uint64_t>(count))) {
    // The sum is made in unsigned arithmetic so that a first near the largest int cannot overflow
    // as a signed value. A first of 5 and a count of 3 list the elements 5, 6 and 7.
    for (GLsizei k = 0; k < count; ++k) list[k] = static_cast<uint32_t>(first) + static_cast<uint32_t>(k);
    recordElements(gc, LISTOP_DrawArrays, mode, count, list);
  }
}

void __gllc_DrawElementsTS(GlContext* gc, GLenum mode, GLsizei count, GLenum type, const GLvoid* indices) {
  if (executing(gc)) dl::immed(gc)->DrawElements(gc, mode, count, type, indices);
  if (mode > GL_POLYGON) return __gllc_ErrorTS(gc, GL_INVALID_ENUM);
  if (count < 0) return __gllc_ErrorTS(gc, GL_INVALID_VALUE);
  if (type != GL_UNSIGNED_BYTE && type != GL_UNSIGNED_SHORT && type != GL_UNSIGNED_INT)
    return __gllc_ErrorTS(gc, GL_INVALID_ENUM);
  uint32_t* list = elementList(gc, static_cast<uint64_t>(count));
  if (!list) return;
  const auto* b = static_cast<const uint8_t*>(indices);
  for (GLsizei k = 0; k < count; ++k) {
    uint32_t v = 0;
    // Indices are put together from bytes, so the array need not be aligned for its type. The low
    // byte comes first: the bytes 34 12 (hex) give 0x1234.
    if (type == GL_UNSIGNED_BYTE) v = b[k];
    else if (type == GL_UNSIGNED_SHORT) v = uint32_t{b[2 * k]} | uint32_t{b[2 * k + 1]} << 8;
    else v = dl::getWord(b + 4 * k);
    list[k] = v;
  }
  // The snapshot takes the elements in index order, so the indices themselves are not needed on
  // replay, and an array draw from 0 to count gives the same vertices.
  recordElements(gc, LISTOP_DrawArrays, mode, count, list);
}

uint32_t __glle_ArrayElementTS(GlContext* gc, const uint8_t* p) {
  uint32_t mode;
  int32_t count;
  __QL_SetupVertexArraysTS(gc, snapshotOf(p), &mode, &count);
  // The snapshot holds a single element, so it is always number 0 here, whichever index the
  // application gave: glArrayElement(7) is replayed as element 0 of its snapshot.
  __QL_ArrayElementTS(gc, 0);
  __QL_UnSetupVertexArraysTS(gc);
  return sizeof(dl::SnapshotPayload);
}
uint32_t __glle_DrawArraysTS(GlContext* gc, const uint8_t* p) {
  uint32_t mode;
  int32_t count;
  __QL_SetupVertexArraysTS(gc, snapshotOf(p), &mode, &count);
  // Drawing starts at 0 because the snapshot begins with the first element drawn; the
  // application's own first was used up when the element list was made.
  __QL_DrawArraysTS(gc, mode, 0, count);
  __QL_UnSetupVertexArraysTS(gc);
  return sizeof(dl::SnapshotPayload);
}
// Nothing writes a DrawElements record: glDrawElements compiles to DrawArrays.
uint32_t __glle_DrawElementsTS(GlContext*, const uint8_t*) { return 4; }

// ---- What a list owns ----------------------------------------------------------------------
void __ql_FreeListOwned(GlContext* gc, ListBody* body) {
  // The records point at these objects without owning them, so none of the list's records may run
  // after this. Each chain's head is cleared once its objects are gone, so a second call finds
  // nothing left to free.
  __glFreeListTexLevels(gc, body->texLevels);
  body->texLevels = nullptr;
  for (auto* o = static_cast<DrawPixelsObject*>(body->pixmaps); o;) {
    // The link lies inside the object, so it has to be read before the object is deleted. The
    // snapshot loop below does the same.
    DrawPixelsObject* next = o->next;
    gc->devProcs.pixmap_delete_level(gc, o);
    o = next;
  }
  body->pixmaps = nullptr;
  for (auto* a = static_cast<UrpArraySnapshot*>(body->vertexArrays); a;) {
    auto* next = static_cast<UrpArraySnapshot*>(a->link);
    __QL_FreeVertexArraysTS(gc, a);
    a = next;
  }
  // The tail is cleared with the head, since recordSnapshot links a new snapshot through the tail
  // whenever it is not null.
  body->vertexArrays = body->vertexArraysTail = nullptr;
}
