// The framebuffer object: its class, creation in one allocation with its two
// extension records, the pixel layout, every setter with its change bits,
// the clear request and the fast-clear flags. Setters compare, store and
// mark; everything composed happens at realisation (fbrealize.cc).
#include "fbobj.h"
#include <cstring>
#include <initializer_list>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/texlevel.h"

namespace {
// The pointer comes from the create reply, so this works only once ZanOglCreateFB has stored
// privateHw.
uint32_t* shadowOf(GlFrameBuffer* fb) { return fb->state->privateHw->w; }
// Read from the shadow at each call and never cached, so the answer can change between two setter
// calls.
bool overlayPresent(GlFrameBuffer* fb) { return shadowOf(fb)[GLSHW_OVERLAY1] != 0; }

// Stores v in field when it differs and then marks the change bits.
template <class T>
void setIf(GlFrameBuffer* fb, T& field, T v, uint32_t c0, uint32_t c1 = 0, uint32_t c2 = 0, uint32_t c3 = 0) {
  // The test is by value. For a float field, 0.0 and -0.0 count as equal and nothing is marked,
  // while a NaN differs even from itself and marks on every call.
  if (field == v) return;
  field = v;
  // Bits are only added, so a field that is changed and then set back before realisation stays
  // marked.
  fb->change[0] |= c0, fb->change[1] |= c1, fb->change[2] |= c2, fb->change[3] |= c3;
}
// Both arrays are taken by reference, so N must match at compile time and sizeof covers the whole
// array. The comparison is bytewise, unlike setIf: 0.0 against -0.0 is a change here, and a NaN
// with the same bits is not.
template <class T, size_t N>
void setAllIf(GlFrameBuffer* fb, T (&field)[N], const T (&v)[N], uint32_t c0, uint32_t c1 = 0, uint32_t c2 = 0) {
  if (std::memcmp(field, v, sizeof field) == 0) return;
  std::memcpy(field, v, sizeof field);
  fb->change[0] |= c0, fb->change[1] |= c1, fb->change[2] |= c2;
}

// Change bits shared by setters: the depth test reaches the depth mask and
// depth control words; a blend change reaches the blend words and word 47.
constexpr uint32_t kDepthTestChange = FBC2_DEPTH_CONTROL | FBC2_DEPTH_MASK;
constexpr uint32_t kBlendChange0 = FBC0_BLEND_WORD47 | FBC0_ALPHA_BLEND;
// The four stencil planes in the top bits of a pixel's ancillary word.
constexpr uint32_t kStencilPlanes = 0xF0000000u;

// No name is known, which agrees with the extension count of 0 in the class record.
int getExtensionIndex(GlFbClass*, const char*) { return -1; }

// The pixel layout from the ancillary-planes flag, colour depth code and order.
void ZanInitPixelLayout(uint32_t planes, uint32_t depthCode, uint32_t order, GlFbPixelLayout* l) {
  // Codes 1 and 2 select four bits a component. With a non-zero order the shifts are then blue 0,
  // green 4, red 8, alpha 12, against 0, 8, 16, 24 for eight bits. A zero order swaps red and
  // green. The masks keep one byte a component at either depth.
  const bool four = depthCode == 1 || depthCode == 2;
  l->depthCode = depthCode;
  // The four-bit maximum is 0xF0 because components arrive as bytes and their upper half is kept;
  // ZanPackColorAGRB shifts both the value and the maximum down by 4.
  l->alphaMax = planes ? (four ? 0xF0 : 0xFF) : 0;
  l->redMax = l->greenMax = l->blueMax = four ? 0xF0 : 0xFF;
  l->alphaShift = four ? 12 : 24;
  l->blueShift = 0;
  const uint8_t low = four ? 4 : 8, high = four ? 8 : 16;
  l->redShift = order ? high : low;
  l->greenShift = order ? low : high;
  l->redMask = order ? 0xFF0000 : 0xFF00;
  l->greenMask = order ? 0xFF00 : 0xFF0000;
  l->blueMask = 0xFF;
  // Four-bit layouts with a non-zero order always have an alpha mask.
  l->alphaMask = (planes || (four && order)) ? 0xFF000000 : 0;
}

// The frame-buffer format word the board takes for the reply's codes.
uint32_t formatWord(uint32_t depthVisual, uint32_t pixelFormat) {
  // Codes pass through only as a valid pair: 3 and 33 give 0x30021. If either is unlisted, both
  // are replaced and the result is 0x20011, so a good depth code is not kept beside an unknown
  // pixel format.
  static constexpr uint32_t kFormats[] = {9, 11, 16, 17, 33, 43, 65, 86};
  if (depthVisual <= 7)
    for (uint32_t f : kFormats)
      if (f == pixelFormat) return depthVisual << 16 | pixelFormat;
  return 2u << 16 | 17;
}

// Fills a zeroed block whose state pointer and extension table _BaseCreateFB has already set.
// Fields not assigned here rely on that zero fill, for instance the left and top of the scissor
// and the blend, depth test and stencil enables.
GlFrameBuffer* ZanOglCreateFB(GlFrameBuffer* fb, const GlCreateContextReply* reply) {
  GlFbStateExt* s = fb->state;
  fb->kind = 2;
// The method list is expanded twice, each time with one of the two macros empty: first into the
// main table, then into the extension record. The header builds the slots and declarations from
// the same list, so an entry added there also needs a function of that name and signature.
#define FB_METHOD(name, result, params) fb->m.name = &name;
#define FB_EXT_METHOD(name, result, params)
#include "fbmethods.def"
#undef FB_METHOD
#undef FB_EXT_METHOD
  // Reads ext[0], so the table must be filled before this point.
  GlFbOglExt* e = ZanOglExt(fb);
#define FB_METHOD(name, result, params)
#define FB_EXT_METHOD(name, result, params) e->name = &name;
#include "fbmethods.def"
#undef FB_METHOD
#undef FB_EXT_METHOD
  s->privateHw = GlWordPtr<GlSharedHwState>(reply->privateCopy);
  s->kernelHw = GlWordPtr<GlSharedHwState>(reply->sharedHwCopy);
  const LONG w = static_cast<LONG>(reply->screenWidth), h = static_cast<LONG>(reply->screenHeight);
  // Until ZanSetGeometry supplies the real rectangle, the window is taken to be the whole screen.
  fb->screen = RECT{0, 0, w, h};
  fb->window = RECT{0, 0, w, h};
  fb->scissorEnable = 1;
  fb->scissorRect[2] = w, fb->scissorRect[3] = h;
  fb->defaultAlpha = reply->defaultAlpha;
  s->ancillaryPlanes = reply->ancillaryPlanes;
  s->fbFormat = formatWord(reply->depthVisualCode, reply->pixelFormatCode);
  s->writeMaskMode = reply->writeMaskMode;
  ZanInitPixelLayout(reply->ancillaryPlanes, reply->colorDepthCode, reply->colorOrder, &fb->layout);
  fb->rasterOp = ZAN_ROP_COPY;
  fb->ditherEnable = 1;
  // OpenGL's initial texture state in board codes: 8-bit luminance texels,
  // linear magnification, nearest-mipmap-linear minification, modulate.
  fb->texFormat = TEXFMT_L8;
  fb->texMag = ZAN_TEX_MAG_LINEAR;
  fb->texMin = ZAN_TEX_MIN_NEAREST_MIPMAP_LINEAR;
  fb->texBlend = ZAN_TEX_BLEND_MODULATE;
  // Stencil: every plane tested and written, and keep for all three cases.
  fb->stencilMask = 0xFFFFFFFF;
  // The same form ZanSetStencilWriteMask stores: a mask of 0xF shifted by 28 is 0xF0000000, so
  // setting 0xF right after creation marks nothing.
  fb->stencilWriteMask = kStencilPlanes;
  // The operation codes are kept already shifted into their fields: keep is 0x100000 here,
  // 0x1000000 for depth fail and 0x10000000 for stencil fail.
  fb->stencilPassOp = ZAN_STENCIL_OP_KEEP << ZAN_STENCIL_PASS_SHIFT;
  fb->stencilDepthFailOp = ZAN_STENCIL_OP_KEEP << ZAN_STENCIL_DEPTH_FAIL_SHIFT;
  fb->stencilFailOp = ZAN_STENCIL_OP_KEEP << ZAN_STENCIL_FAIL_SHIFT;
  fb->srcBlend = 2;
  fb->depthFunc = 7;
  fb->depthWriteEnable = 1;
  for (uint32_t& c : fb->colorMask) c = 1;
  fb->width = 1.0f;
  fb->updateLocOverlay = fb->updateLocMain = 2;
  fb->mainPlane = 1;
  // Equals what ZanSetClearDepth stores for a depth of 1.0.
  fb->clearDepth = __glDepthScale;
  s->mode = ZAN_MODE_DEFAULT;
  s->unitA = s->unitB = 2;
  s->constSrcEnable = 1;
  s->overlayRasterOp = ZAN_ROP_COPY;
  // The first realisation composes the width, border colour and alpha and blend words.
  fb->change[0] = FBC0_WIDTH | FBC0_TEX_BORDER | FBC0_ALPHA_BLEND | FBC0_BLEND_WORD47;
  return fb;
}

// One block: the object, the extensions in list order, the index table.
GlFrameBuffer* _BaseCreateFB(const GlFbExtDesc* ext, int count, const void* args) {
  // Starting at -1 lets a list without any table index still give a valid table size.
  int32_t highest = -1;
  size_t bytes = sizeof(GlFrameBuffer);
  for (int i = 0; i < count; ++i) {
    if (ext[i].index > highest) highest = ext[i].index;
    // Each record is rounded up to a multiple of 4, so 10 bytes take 12. The loop that hands out
    // the addresses must round in the same way, or records would overlap or run into the table.
    bytes += (ext[i].bytes + 3) & ~3u;
  }
  const size_t tableAt = bytes;
  // Room for indexes 0 to highest and one more slot, which stays null. With a highest index of 0
  // the table has two slots.
  bytes += sizeof(void*) * static_cast<size_t>(highest + 2);
  // The zero fill matters: unset fields start at 0, and table slots for indexes nobody supplied
  // read as null.
  auto* block = static_cast<uint8_t*>(__glCalloc(nullptr, 1, bytes));
  if (!block) return nullptr;
  auto* fb = reinterpret_cast<GlFrameBuffer*>(block);
  // The table lies inside the same block, so it needs no release of its own.
  fb->ext = reinterpret_cast<void**>(block + tableAt);
  fb->highestExt = highest;
  fb->allocBytes = static_cast<uint32_t>(bytes);
  size_t at = sizeof(GlFrameBuffer);
  for (int i = 0; i < count; ++i) {
    void* p = block + at;
    at += (ext[i].bytes + 3) & ~3u;
    // A negative index marks the state record, which is reached through fb->state and has no table
    // slot. If several entries share an index, the last one wins.
    if (ext[i].index < 0) fb->state = static_cast<GlFbStateExt*>(p);
    else fb->ext[ext[i].index] = p;
  }
  // Runs last because it writes through fb->state and ext[0], which the loop above has just set.
  return ZanOglCreateFB(fb, static_cast<const GlCreateContextReply*>(args));
}
}  // namespace

// Returns null if either allocation fails, releasing the record when only the name array could not
// be made. The caller owns the result and gives it back through ZanFreeFbClass.
GlFbClass* ZanBoot3DFrameBuffer() {
  auto* cls = static_cast<GlFbClass*>(__glCalloc(nullptr, 1, sizeof(GlFbClass)));
  if (!cls) return nullptr;
  // One zeroed pointer: an empty name list that is still a valid array ending in null.
  cls->extensionNames = static_cast<const char**>(__glCalloc(nullptr, 1, sizeof(const char*)));
  if (!cls->extensionNames) {
    __glFree(nullptr, cls);
    return nullptr;
  }
  cls->create = &ZanCreateFB;
  cls->getExtensionIndex = &getExtensionIndex;
  cls->extensionCount = 0;
  return cls;
}

// The name array goes first, since its pointer is stored in the record. Framebuffer objects keep
// no pointer to the class, so they may outlive it.
void ZanFreeFbClass(GlFbClass* cls) {
  if (!cls) return;
  __glFree(nullptr, cls->extensionNames);
  __glFree(nullptr, cls);
}

// The creation arguments are the create reply from its byte 4 on.
GlFrameBuffer* ZanCreateFB(GlFbClass*, const GlFbExtDesc* extensions, int count, const void* args) {
  // Eight places hold the two built-in records and at most six from the caller; the count check
  // keeps the copy loop within them.
  GlFbExtDesc list[8];
  if (count < 0 || count > 6) return nullptr;
  // The built-in records take index 0 and the negative index. A caller's extension must therefore
  // use an index of 1 or more, or its record would replace one of these.
  list[0] = {sizeof(GlFbOglExt), 0};
  list[1] = {sizeof(GlFbStateExt), -1};
  for (int i = 0; i < count; ++i) list[2 + i] = extensions[i];
  // Stepping back 4 bytes reaches the start of the reply structure, so that its field offsets
  // hold.
  const auto* reply = reinterpret_cast<const GlCreateContextReply*>(static_cast<const uint8_t*>(args) - 4);
  return _BaseCreateFB(list, count + 2, reply);
}

void _DestroyFBogl(GlFrameBuffer* fb) {
  if (!fb) return;
  // allocBytes covers the object, its records and the table, so nothing stale remains in the freed
  // block. The two hardware-state blocks it points to are not released here.
  std::memset(fb, 0, fb->allocBytes);
  __glFree(nullptr, fb);
}

// Mind the argument order: alpha, green, red, blue. With four-bit components, a non-zero order and
// ancillary planes, alpha 0xFF, red 0x80, green 0x40 and blue 0x20 pack to 0xF842; with eight bits
// they give 0xFF804020. Values above 255 are masked, not clamped, so 256 becomes 0.
uint32_t ZanPackColorAGRB(GlFrameBuffer* fb, uint32_t a, uint32_t g, uint32_t r, uint32_t b) {
  const GlFbPixelLayout& l = fb->layout;
  if (!fb->state->ancillaryPlanes) a = fb->defaultAlpha;
  const int k = (l.depthCode == 1 || l.depthCode == 2) ? 4 : 0;
  return ((a >> k) & (l.alphaMax >> k)) << l.alphaShift | ((r >> k) & (l.redMax >> k)) << l.redShift |
         ((g >> k) & (l.greenMax >> k)) << l.greenShift | ((b >> k) & (l.blueMax >> k)) << l.blueShift;
}

uint32_t ZanColorMaskWord(GlFrameBuffer* fb) {
  const GlFbPixelLayout& l = fb->layout;
  // Outside the main plane the colour mask flags play no part: the word is the top byte when the
  // board shows overlays, else the stencil planes if there are ancillary planes, else 0.
  if (!fb->mainPlane) return overlayPresent(fb) ? 0xFF000000 : fb->state->ancillaryPlanes ? kStencilPlanes : 0;
  uint32_t w = 0;
  if (fb->colorMask[0]) w |= l.redMask;
  if (fb->colorMask[1]) w |= l.greenMask;
  if (fb->colorMask[2]) w |= l.blueMask;
  // With overlays present the top byte belongs to the overlay plane, as the branch above returns
  // it, so main-plane writes must leave it alone.
  if (fb->colorMask[3] && !overlayPresent(fb)) w |= l.alphaMask;
  return w;
}

// ---- Setters ------------------------------------------------------------------

void ZanSetGeometry(GlFrameBuffer* fb, const RECT* window) {
  fb->window = *window;
  // While the scissor is on, a new window marks nothing. The window is stored all the same, and
  // ZanSetScissorEnable marks the clip when the scissor is switched off, so the new rectangle is
  // then picked up.
  if (!fb->scissorEnable) fb->change[0] |= FBC0_CLIP;
}

// The location goes to whichever plane is current, so ZanSetUpdateLayer has to come first when
// both change. There is no comparison: each call marks its bits.
void ZanOglSetUpdateLoc(GlFrameBuffer* fb, DWORD location) {
  fb->change[0] |= FBC0_BLEND_WORD47;
  if (fb->mainPlane) {
    fb->updateLocMain = location;
    fb->change[3] |= FBC3_MAIN_LOC;
  } else {
    fb->updateLocOverlay = location;
    fb->change[3] |= FBC3_OVERLAY_LOC;
  }
}

void ZanSetUpdateLayer(GlFrameBuffer* fb, DWORD mainPlane) {
  if (fb->mainPlane == mainPlane) return;
  fb->mainPlane = mainPlane;
  fb->change[1] |= FBC1_COLOR_MASK, fb->change[2] |= FBC2_WRITE_MASK, fb->change[3] |= FBC3_OVERLAY_COLOR;
  // This is the overlay raster op last composed into the shadow, not the field, so the tests below
  // ask whether the composed word is out of date.
  const uint32_t shadowRop = shadowOf(fb)[GLSHW_OVERLAY_ROP];
  if (!mainPlane) {
    if (overlayPresent(fb)) fb->change[1] |= FBC1_UNIT | FBC1_RASTER_OP | FBC1_OVERLAY_COLOR;
    else if (fb->state->overlayRasterOpEnable && fb->state->overlayRasterOp != shadowRop) fb->change[2] |= FBC2_OVERLAY_ROP;
  } else if (shadowRop != ZAN_ROP_COPY) {
    // Back in the main plane the overlay raster op must be plain copy, so a leftover value in the
    // shadow has to be composed again.
    fb->change[2] |= FBC2_OVERLAY_ROP;
  }
}

// Enable flags are stored as passed, here and in most setters below, so going from 1 to 2 counts
// as a change.
void ZanSetScissorEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->scissorEnable, uint32_t(on), FBC0_CLIP, 0, 0, FBC3_SCISSOR); }
void ZanSetScissorRect(GlFrameBuffer* fb, int left, int top, int right, int bottom) {
  int32_t* r = fb->scissorRect;
  r[0] = left, r[1] = top, r[2] = right, r[3] = bottom;
  fb->change[0] |= FBC0_CLIP;
}
void ZanSetDepthTestEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->depthTestEnable, uint32_t(on), 0, 0, kDepthTestChange); }
void ZanSetDepthTest(GlFrameBuffer* fb, uint32_t code) { setIf(fb, fb->depthFunc, code, 0, 0, kDepthTestChange); }
void ZanSetDepthBufWriteEnable(GlFrameBuffer* fb, int on) {
  setIf(fb, fb->depthWriteEnable, uint32_t(on), 0, 0, FBC2_WRITE_MASK);
}
void ZanOglSetColorMasks(GlFrameBuffer* fb, int red, int green, int blue, int alpha) {
  const uint32_t v[4] = {uint32_t(red), uint32_t(green), uint32_t(blue), uint32_t(alpha)};
  setAllIf(fb, fb->colorMask, v, 0, FBC1_COLOR_MASK);
}
void ZanSetAlphaEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->alphaEnable, uint32_t(on), FBC0_ALPHA_BLEND); }
void ZanSetAlphaTest(GlFrameBuffer* fb, uint32_t code) { setIf(fb, fb->alphaTest, code, FBC0_ALPHA_BLEND); }
// The reference becomes a byte in bits 16 to 23: 0.5 gives 128, stored as 0x800000. The cap is
// needed because 1.0 scales to 256, which the byte mask would turn into 0; it becomes 255, stored
// as 0xFF0000.
void ZanSetAlphaRef(GlFrameBuffer* fb, float ref) {
  double v = double(ref) * 256.0;
  if (v > 255.0) v = 255.0;
  setIf(fb, fb->alphaRef, (uint32_t(__glSatInt(v)) & 0xFF) << 16, FBC0_ALPHA_BLEND);
}

void ZanSetTexEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->texEnable, uint32_t(on), FBC0_TEXTURE); }
void ZanSetTexDimension(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texDimension, v, FBC0_TEXTURE); }
void ZanSetTexUWrap(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texUWrap, v, FBC0_TEXTURE); }
void ZanSetTexVWrap(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texVWrap, v, FBC0_TEXTURE); }
void ZanSetTexMag(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texMag, v, FBC0_TEXTURE); }
void ZanSetTexMin(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texMin, v, FBC0_TEXTURE); }
void ZanSetTexBlend(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texBlend, v, FBC0_TEXTURE); }
void ZanSetTexBorderType(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texBorderType, v, FBC0_TEXTURE); }
void ZanSetDitherEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->ditherEnable, uint32_t(on), FBC0_TEXTURE); }
void ZanSetFogEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->fogEnable, uint32_t(on), FBC0_TEXTURE); }
void ZanSetPolyStippleEnable(GlFrameBuffer* fb, int on) {
  setIf(fb, fb->polyStippleEnable, uint32_t(on), FBC0_TEXTURE);
}
// The border colour is marked too, so that its word is composed again for the new texel format.
void ZanSetTexFormat(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->texFormat, v, FBC0_TEXTURE | FBC0_TEX_BORDER); }
void ZanSetTexSize(GlFrameBuffer* fb, uint32_t log2Width, uint32_t log2Height, uint32_t) {
  if (fb->texLog2Width == log2Width && fb->texLog2Height == log2Height) return;
  fb->texLog2Width = log2Width, fb->texLog2Height = log2Height;
  fb->change[0] |= FBC0_TEXTURE;
}
// Any non-zero flag becomes 2, the bit in its place in the texture control word, so different
// non-zero flags count as the same value.
void ZanSetTexDirectMipSel(GlFrameBuffer* fb, int on) { setIf(fb, fb->texDirectMipSel, on ? 2u : 0u, FBC0_TEXTURE); }
void ZanSetTexBorderColor(GlFrameBuffer* fb, float c0, float c1, float c2, float c3) {
  const float v[4] = {c0, c1, c2, c3};
  setAllIf(fb, fb->texBorderColor, v, FBC0_TEX_BORDER);
}
void ZanSetTexEnvColor(GlFrameBuffer* fb, float c0, float c1, float c2, float c3) {
  const float v[4] = {c0, c1, c2, c3};
  setAllIf(fb, fb->texEnvColor, v, FBC0_TEX_ENV);
}
// The board takes at most 12 base levels; more are not stored.
void ZanSetMipMapBaseLevels(GlFrameBuffer* fb, const uint32_t* bases, uint32_t count) {
  GlFbStateExt* s = fb->state;
  // The clamp must precede the copy, because mipBase holds just 12 words. Entries past the new
  // count keep their old contents.
  if (count > 12) count = 12;
  s->mipBaseCount = count;
  std::memcpy(s->mipBase, bases, 4 * count);
  fb->change[0] |= FBC0_MIPMAP;
}
void ZanSetPolyStipple(GlFrameBuffer* fb, const uint32_t* rows) {
  std::memcpy(fb->polyStipple, rows, sizeof fb->polyStipple);
  fb->change[0] |= FBC0_POLY_STIPPLE;
}
// Line width and point size share one field, so the later call wins; going from points back to
// lines needs the line width set again.
void ZanSetLineWidth(GlFrameBuffer* fb, float width) { setIf(fb, fb->width, width, FBC0_WIDTH); }
void ZanSetPointSize(GlFrameBuffer* fb, float size) { setIf(fb, fb->width, size, FBC0_WIDTH); }
void ZanSetFogColor(GlFrameBuffer* fb, float c0, float c1, float c2, float) {
  const float v[3] = {c0, c1, c2};
  setAllIf(fb, fb->fogColor, v, FBC0_FOG_COLOR);
}
void ZanSetLineStippleEnable(GlFrameBuffer* fb, int on) {
  setIf(fb, fb->state->lineStippleEnable, uint32_t(on), FBC0_LINE_STIPPLE);
}
void ZanSetLineStipple(GlFrameBuffer* fb, int factor, uint32_t pattern) {
  GlFbStateExt* s = fb->state;
  if (s->lineStippleFactor == uint32_t(factor) && s->lineStipplePattern == pattern) return;
  s->lineStippleFactor = uint32_t(factor), s->lineStipplePattern = pattern;
  fb->change[0] |= FBC0_LINE_STIPPLE;
}
void ZanSetZpWMode(GlFrameBuffer* fb, int on) {
  GlFbStateExt* s = fb->state;
  if (s->zWriteMode == uint32_t(on)) return;
  s->zWriteMode = uint32_t(on);
  // The bit is flipped, not set, so it stays right only while it agrees with zWriteMode. Both
  // start off: 0x180 becomes 0x190 when switched on and 0x180 again when switched off. Pass only 0
  // or 1, since going from 1 to 2 would flip the bit off.
  s->mode ^= ZAN_MODE_ZP_W;
  fb->change[0] |= FBC0_MODE;
}
void ZanSetAntialiasingEnable(GlFrameBuffer* fb, int on) {
  if (fb->antialiasEnable == uint32_t(on)) return;
  fb->antialiasEnable = uint32_t(on);
  // The constant holds two bits, 0x40 and 0x4, that change together: 0x180 becomes 0x1C4 and back.
  fb->state->mode = on ? (fb->state->mode | ZAN_MODE_ANTIALIAS) : (fb->state->mode & ~ZAN_MODE_ANTIALIAS);
  fb->change[0] |= FBC0_MODE;
}
// In the main plane, or an overlay plane the board shows, the raster op is
// the main one; other overlay planes have their own.
void ZanOglSetRasterOpEnable(GlFrameBuffer* fb, int on) {
  if (fb->mainPlane || overlayPresent(fb))
    setIf(fb, fb->rasterOpEnable, uint32_t(on), FBC0_BLEND_WORD47, FBC1_RASTER_OP);
  else
    setIf(fb, fb->state->overlayRasterOpEnable, uint32_t(on), 0, 0, FBC2_OVERLAY_ROP);
}
// Unlike the enable, the op leaves word 47 unmarked. FBC1_RASTER_OP is itself part of
// FBC1_ALPHA_BLEND, so a main raster-op change also recomposes the alpha and blend words.
void ZanOglSetRasterOp(GlFrameBuffer* fb, uint32_t op) {
  if (fb->mainPlane || overlayPresent(fb)) setIf(fb, fb->rasterOp, op, 0, FBC1_RASTER_OP);
  else setIf(fb, fb->state->overlayRasterOp, op, 0, 0, FBC2_OVERLAY_ROP);
}
void ZanSetBlendEnable(GlFrameBuffer* fb, int on) { setIf(fb, fb->blendEnable, uint32_t(on), kBlendChange0, FBC1_ALPHA_BLEND); }
void ZanSetDstBlend(GlFrameBuffer* fb, uint32_t code) { setIf(fb, fb->dstBlend, code, kBlendChange0, FBC1_ALPHA_BLEND); }
void ZanSetSrcBlend(GlFrameBuffer* fb, uint32_t code) { setIf(fb, fb->srcBlend, code, kBlendChange0, FBC1_ALPHA_BLEND); }
void ZanSetStencilEnable(GlFrameBuffer* fb, int on) {
  setIf(fb, fb->stencilEnable, uint32_t(on), 0, 0, FBC2_STENCIL | FBC2_WRITE_MASK);
}
void ZanSetStencilWriteMask(GlFrameBuffer* fb, uint32_t mask) {
  // Only the low four bits survive, moved to the top of the word: 0x5 becomes 0x50000000, and 0x15
  // gives the same. ZanSetStencilMask below stores its value unshifted.
  setIf(fb, fb->stencilWriteMask, mask << 28, 0, 0, FBC2_WRITE_MASK);
}
void ZanSetStencilMask(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->stencilMask, v, 0, 0, FBC2_STENCIL); }
void ZanSetStencilValue(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->stencilValue, v, 0, 0, FBC2_STENCIL); }
void ZanSetStencilTest(GlFrameBuffer* fb, uint32_t v) { setIf(fb, fb->stencilTest, v, 0, 0, FBC2_STENCIL); }
// The three operations must arrive already shifted into their fields, in the form set at creation,
// since they are compared and stored unchanged. The last parameter is ignored.
void ZanSetStencilUpdate(GlFrameBuffer* fb, uint32_t depthPass, uint32_t depthFail, uint32_t fail, uint32_t) {
  if (fb->stencilPassOp == depthPass && fb->stencilDepthFailOp == depthFail && fb->stencilFailOp == fail) return;
  fb->stencilPassOp = depthPass, fb->stencilDepthFailOp = depthFail, fb->stencilFailOp = fail;
  fb->change[2] |= FBC2_STENCIL;
}
void ZanOglEnableConstSrc(GlFrameBuffer* fb, int on) { setIf(fb, fb->state->constSrcEnable, uint32_t(on), 0, FBC1_UNIT | FBC1_RASTER_OP | FBC1_OVERLAY_COLOR); }
void ZanOglSetZConst(GlFrameBuffer* fb, uint32_t a, uint32_t b) {
  fb->state->zConstA = a, fb->state->zConstB = b;
  fb->change[2] |= FBC2_DEPTH_CONTROL | FBC2_OVERLAY_ROP | FBC2_ZCONST;
}
void ZanSetOverlayColor(GlFrameBuffer* fb, uint32_t color) {
  setIf(fb, fb->state->overlayColor, color, FBC0_BLEND_WORD47, FBC1_OVERLAY_COLOR, 0, FBC3_OVERLAY_COLOR);
}
uint32_t ZanGetOverlayColor(GlFrameBuffer* fb) { return fb->state->overlayColor; }

// Clear values mark no change bits, because they matter only when ZanOglClear copies them. They
// stay unrounded floats until then, so 0.5 is held as 127.5.
void ZanSetClearColorRGBA(GlFrameBuffer* fb, float red, float green, float blue, float alpha) {
  fb->clearRed = red * 255.0f, fb->clearGreen = green * 255.0f;
  fb->clearBlue = blue * 255.0f, fb->clearAlpha = alpha * 255.0f;
}
void ZanSetClearColorIndex(GlFrameBuffer* fb, uint32_t index) { fb->clearIndex = index; }
void ZanSetClearStencil(GlFrameBuffer* fb, uint32_t stencil) { fb->clearStencil = stencil; }
void ZanSetClearDepth(GlFrameBuffer* fb, float depth) { fb->clearDepth = depth * __glDepthScale; }
void ZanSetClearAccum(GlFrameBuffer*, float, float, float, float) {}
void ZanSetClearBorder(GlFrameBuffer* fb, int left, int top, int right, int bottom) {
  int32_t* r = fb->state->clearBorder;
  r[0] = left, r[1] = top, r[2] = right, r[3] = bottom;
}

// ---- Clears -------------------------------------------------------------------

// Realised at the next validation.
void ZanOglClear(GlFrameBuffer* fb, uint32_t, uint32_t, uint32_t mask) {
  // Only a mask of the accumulation bit alone returns here. Combined with colour, as 0x28, the
  // request goes on.
  if (mask == ZAN_CLEAR_ACCUM) return;
  GlFbStateExt* s = fb->state;
  s->clearPending = 1;
  if (mask & ZAN_CLEAR_COLOR) {
    if (!fb->mainPlane) {
      s->clearIndex = fb->clearIndex;
    } else {
      // Mask and colour are captured now, so setters called between this clear and its realisation
      // do not alter it.
      s->clearColorMask = ZanColorMaskWord(fb);
      // Each component the nearest byte.
      s->clearColor = ZanPackColorAGRB(fb, uint32_t(__glSatRound(fb->clearAlpha)), uint32_t(__glSatRound(fb->clearGreen)),
                                       uint32_t(__glSatRound(fb->clearRed)), uint32_t(__glSatRound(fb->clearBlue)));
    }
  }
  if (mask & ZAN_CLEAR_STENCIL) s->clearStencil = fb->clearStencil;
  if (mask & ZAN_CLEAR_DEPTH) s->clearDepth = uint32_t(__glSatInt(fb->clearDepth));
  // Requests add up until realised: a colour clear and then a depth clear leave 0x9. If the same
  // buffer is cleared twice, the later value replaces the earlier one.
  s->clearMask |= mask;
}

void ZanSetClearFlags(GlFrameBuffer* fb, GlSharedHwState* privateHw, GlSharedHwState* kernelHw) {
  GlFbStateExt* s = fb->state;
  // Only a pending depth clear raises the flags, so this has an effect only after ZanOglClear was
  // given the depth bit.
  if (!s->clearPending || !(s->clearMask & ZAN_CLEAR_DEPTH)) return;
  // Both copies of the block get the same words, so that the shadow and the kernel's copy agree on
  // the request. The flag is added with OR, which keeps the other fast-clear bits.
  for (GlSharedHwState* h : {privateHw, kernelHw}) {
    h->w[GLSHW_CLEAR_REQUEST] = 1;
    h->w[GLSHW_FASTCLEAR] |= ZAN_FASTCLEAR_REQUEST;
  }
}

// Without all, only a pending clear or a non-zero fast-clear word in either copy counts; with all,
// unrealised changes and the dirty words of both copies count as well.
int ZanGetFlushNecessary(GlFrameBuffer* fb, int all) {
  const uint32_t* p = fb->state->privateHw->w;
  const uint32_t* k = fb->state->kernelHw->w;
  uint32_t need = fb->state->clearPending | p[GLSHW_FASTCLEAR] | k[GLSHW_FASTCLEAR];
  if (all) {
    // change[3] is not looked at. The setters above that mark it also mark one of the first three
    // words, so nothing of theirs is missed; a new setter marking only change[3] would not cause a
    // flush.
    need |= fb->change[0] | fb->change[1] | fb->change[2];
    for (unsigned i = GLSHW_DIRTY12; i <= GLSHW_DIRTY14; ++i) need |= p[i] | k[i];
  }
  return need != 0;
}
