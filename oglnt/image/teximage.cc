// Texture images and levels: level records, the allocation procedures of a
// texture machine, the extract procedures, and the image, sub-image and copy
// commands with their proxies and queries.
//
// A level is replaced by a new record installed before any texel is
// converted, so a texture has the new sizes even when the conversion fails.
// The software image lives only while texels are written or read.
#include <algorithm>
#include <atomic>
#include <cstring>
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/image/pixdraw.h"
#include "oglnt/image/pixel.h"
#include "oglnt/image/texcache.h"
#include "oglnt/image/texlevel.h"
#include "oglnt/softrast/sr.h"
#include "oglnt/urp/urptex.h"

namespace {
constexpr int32_t kMaxTexSize = 1024;  // 2^(levels - 1) texels without border

std::atomic<uint32_t> qlGlobalTexLevel{1};

// The requested internal formats: base, stored and software bytes per texel.
// Sized colour formats are stored as requested, so that the board format is
// the one closest to the sizes they ask for.
struct TexFormatRow {
  GLenum base, stored;
  int32_t bytes;
};
bool texFormatOf(GLenum f, TexFormatRow* r) {
  if (f == 1 || f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16))
    *r = {GL_LUMINANCE, GL_LUMINANCE, 4};
  else if (f == 2 || f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16))
    *r = {GL_LUMINANCE_ALPHA, GL_LUMINANCE_ALPHA, 8};
  else if (f == 3)
    *r = {GL_RGB, 3, 12};
  else if (f == 4)
    *r = {GL_RGBA, 4, 16};
  else if (f == GL_RGB || f == GL_BGR_EXT)
    *r = {GL_RGB, GL_RGB, 12};
  else if (f == GL_R3_G3_B2 || (f >= GL_RGB4 && f <= GL_RGB16))
    *r = {GL_RGB, f, 12};
  else if (f == GL_RGBA || f == GL_BGRA_EXT)
    *r = {GL_RGBA, GL_RGBA, 16};
  else if (f >= GL_RGBA2 && f <= GL_RGBA16)
    *r = {GL_RGBA, f, 16};
  else if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16))
    *r = {GL_ALPHA, GL_ALPHA, 4};
  else if (f == GL_INTENSITY || (f >= GL_INTENSITY4 && f <= GL_INTENSITY16))
    *r = {GL_INTENSITY, GL_INTENSITY, 4};
  else
    return false;
  return true;
}

int32_t log2Of(int32_t v) { return v > 0 ? 31 - __builtin_clz(static_cast<uint32_t>(v)) : 0; }

// ---- Extract procedures ---------------------------------------------------------------------
template <GLenum Base>
void putTexel(const float* c, TexTexel* t) {
  if constexpr (Base == GL_LUMINANCE) t->luminance = c[0];
  if constexpr (Base == GL_LUMINANCE_ALPHA) t->luminance = c[0], t->alpha = c[1];
  if constexpr (Base == GL_RGB) t->red = c[0], t->green = c[1], t->blue = c[2];
  if constexpr (Base == GL_RGBA) t->red = c[0], t->green = c[1], t->blue = c[2], t->alpha = c[3];
  if constexpr (Base == GL_ALPHA) t->alpha = c[0];
  if constexpr (Base == GL_INTENSITY) t->intensity = c[0];
}

template <GLenum Base, int N>
void extractTexel(TexMachine* m, TexLevel* l, int32_t i, int32_t j, TexTexel* t) {
  if (i < 0 || i >= l->h || j < 0 || j >= l->w) {
    const float* b = m->borderColor;  // red, green, blue, alpha
    const float c[4] = {Base == GL_ALPHA ? b[3] : b[0], Base == GL_LUMINANCE_ALPHA ? b[3] : b[1], b[2], b[3]};
    return putTexel<Base>(c, t);
  }
  putTexel<Base>(l->softImage + (static_cast<int64_t>(j) + (static_cast<int64_t>(i) << l->log2w)) * N, t);
}

template <GLenum Base, int N>
void extractTexelB(TexMachine*, TexLevel* l, int32_t i, int32_t j, TexTexel* t) {
  putTexel<Base>(l->softImage + ((j + 1) + static_cast<int64_t>(l->W) * (i + 1)) * N, t);
}

void extractNOP(TexMachine*, TexLevel*, int32_t, int32_t, TexTexel*) {}
}  // namespace

const TexExtractProc __glExtractTexelL = extractTexel<GL_LUMINANCE, 1>;
const TexExtractProc __glExtractTexelLA = extractTexel<GL_LUMINANCE_ALPHA, 2>;
const TexExtractProc __glExtractTexelRGB = extractTexel<GL_RGB, 3>;
const TexExtractProc __glExtractTexelRGBA = extractTexel<GL_RGBA, 4>;
const TexExtractProc __glExtractTexelA = extractTexel<GL_ALPHA, 1>;
const TexExtractProc __glExtractTexelI = extractTexel<GL_INTENSITY, 1>;
const TexExtractProc __glExtractTexelL_B = extractTexelB<GL_LUMINANCE, 1>;
const TexExtractProc __glExtractTexelLA_B = extractTexelB<GL_LUMINANCE_ALPHA, 2>;
const TexExtractProc __glExtractTexelRGB_B = extractTexelB<GL_RGB, 3>;
const TexExtractProc __glExtractTexelRGBA_B = extractTexelB<GL_RGBA, 4>;
const TexExtractProc __glExtractTexelA_B = extractTexelB<GL_ALPHA, 1>;
const TexExtractProc __glExtractTexelI_B = extractTexelB<GL_INTENSITY, 1>;

namespace {
TexExtractProc extractProcOf(GLenum base, bool border) {
  switch (base) {
    case GL_LUMINANCE: return border ? __glExtractTexelL_B : __glExtractTexelL;
    case GL_LUMINANCE_ALPHA: return border ? __glExtractTexelLA_B : __glExtractTexelLA;
    case GL_RGB: return border ? __glExtractTexelRGB_B : __glExtractTexelRGB;
    case GL_RGBA: return border ? __glExtractTexelRGBA_B : __glExtractTexelRGBA;
    case GL_ALPHA: return border ? __glExtractTexelA_B : __glExtractTexelA;
    default: return border ? __glExtractTexelI_B : __glExtractTexelI;
  }
}

// The component sizes of a level are those of the board format it is stored in.
void setComponentSizes(GlContext* gc, TexLevel* l) {
  l->redSize = l->greenSize = l->blueSize = l->alphaSize = l->luminanceSize = l->intensitySize = 0;
  switch (__glTexBoardFormat(gc, l->storedFormat)) {
    case TEXFMT_L8: l->luminanceSize = 8; break;
    case TEXFMT_A8: l->alphaSize = 8; break;
    case TEXFMT_I8: l->intensitySize = 8; break;
    case TEXFMT_LA88: l->luminanceSize = l->alphaSize = 8; break;
    case TEXFMT_RGB565: l->redSize = 5, l->greenSize = 6, l->blueSize = 5; break;
    case TEXFMT_ARGB4444: l->redSize = l->greenSize = l->blueSize = l->alphaSize = 4; break;
    case TEXFMT_XRGB8888: l->redSize = l->greenSize = l->blueSize = 8; break;
    case TEXFMT_ARGB8888: l->redSize = l->greenSize = l->blueSize = l->alphaSize = 8; break;
    default: break;
  }
}

void setSizes(TexLevel* l, int32_t W, int32_t H, int32_t border, int32_t dimension) {
  l->W = W, l->H = H, l->border = border;
  l->w = W - 2 * border;
  l->h = dimension == 1 ? 1 : H - 2 * border;
  l->wf = static_cast<float>(l->w), l->hf = static_cast<float>(l->h);
  l->log2w = log2Of(l->w);
  l->log2h = dimension == 1 ? 0 : log2Of(l->h);
}

// An emptied level: no sizes, no formats, nothing to extract.
void emptyLevel(GlContext* gc, TexLevel* l) {
  if (l->softImage) __glFree(gc, l->softImage);
  l->softImage = nullptr;
  l->softBytes = 0;
  l->W = l->H = l->w = l->h = l->log2w = l->log2h = l->border = 0;
  l->wf = l->hf = 0.0f;
  l->components = 0;
  l->baseFormat = l->storedFormat = 0;
  l->redSize = l->greenSize = l->blueSize = l->alphaSize = l->luminanceSize = l->intensitySize = 0;
  l->extract = extractNOP;
}

bool tooLarge(int32_t W, int32_t H, int32_t border) {
  return W - 2 * border > kMaxTexSize || H - 2 * border > kMaxTexSize;
}

void freeImages(GlContext* gc, TexLevel* l) {
  if (l->boardImage) __glFree(gc, l->boardImage);
  if (l->softImage) __glFree(gc, l->softImage);
  l->boardImage = nullptr;
  l->softImage = nullptr;
}

TexLevel* newLevel(GlContext* gc, GLenum internalFormat, int32_t W, int32_t H, int32_t border, int32_t dimension) {
  auto* l = static_cast<TexLevel*>(GL_MALLOC(gc, sizeof(TexLevel)));
  if (!l) return nullptr;
  std::memset(l, 0, sizeof *l);
  setSizes(l, W, H, border, dimension);
  TexFormatRow f{};
  texFormatOf(internalFormat, &f);
  l->requestedFormat = internalFormat;
  l->baseFormat = f.base;
  l->storedFormat = f.stored;
  l->components = f.bytes / 4;
  l->extract = extractNOP;
  l->serial = __glNextTexLevelSerial();
  return l;
}

int32_t targetIndex(GLenum target) {
  switch (target) {
    case GL_TEXTURE_1D: return 0;
    case GL_TEXTURE_2D: return 1;
    case GL_PROXY_TEXTURE_1D: return 2;
    case GL_PROXY_TEXTURE_2D: return 3;
    default: return -1;
  }
}
TexMachine* machineOf(GlContext* gc, GLenum target) {
  const int32_t i = targetIndex(target);
  return i >= 0 && gc->tex.boundMachine ? gc->tex.boundMachine[i] : nullptr;
}
bool isProxy(GLenum target) { return target == GL_PROXY_TEXTURE_1D || target == GL_PROXY_TEXTURE_2D; }

bool formatOk(GLenum format) {
  return format == GL_COLOR_INDEX || (format >= GL_RED && format <= GL_LUMINANCE_ALPHA) || format == GL_BGR_EXT ||
         format == GL_BGRA_EXT;
}
bool typeOk(GLenum type, GLenum format) {
  return (type >= GL_BYTE && type <= GL_FLOAT) || (type == GL_BITMAP && format == GL_COLOR_INDEX);
}

// The machine of the target for an image or copy command, or NULL with the
// argument error recorded.
TexMachine* CheckTexImageArgs(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLint border,
                              GLenum format, GLenum type, int32_t dimension) {
  TexMachine* m = machineOf(gc, target);
  TexFormatRow f{};
  if (!m || m->dimension != dimension || !typeOk(type, format) || !formatOk(format)) {
    __glSetError(gc, GL_INVALID_ENUM);
  } else if (level < 0 || level >= static_cast<GLint>(TEX_MAX_LEVELS) ||
             !texFormatOf(static_cast<GLenum>(internalFormat), &f) || border < 0 || border > 1) {
    __glSetError(gc, GL_INVALID_VALUE);
  } else {
    return m;
  }
  return nullptr;
}

// A size with its border: 0 or a power of two without the border; the proxy
// targets leave the size limit to their allocation procedure.
bool IsLegalRange(GlContext* gc, GLenum target, GLsizei size, GLint border) {
  const int64_t n = static_cast<int64_t>(size) - 2 * border;
  if (n < 0 || (n & (n - 1)) != 0 || (!isProxy(target) && n > kMaxTexSize)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  return true;
}

// Writes a pixel group into a software texel by the stored format, after the
// pixel transfer.
void StoreTexelFromGroup(GlContext* gc, GLenum stored, float* t, PixGroup* g) {
  __glModifyPixel(gc, g);
  switch (stored) {
    case GL_ALPHA: t[0] = g->alpha; break;
    case GL_INTENSITY:
    case GL_LUMINANCE: t[0] = g->red; break;
    case GL_LUMINANCE_ALPHA: t[0] = g->red, t[1] = g->alpha; break;
    case 3:
    case GL_RGB:
    case GL_R3_G3_B2:
    case GL_RGB4:
    case GL_RGB5:
    case GL_RGB8:
    case GL_RGB10:
    case GL_RGB12:
    case GL_RGB16: t[0] = g->red, t[1] = g->green, t[2] = g->blue; break;
    default: t[0] = g->red, t[1] = g->green, t[2] = g->blue, t[3] = g->alpha; break;
  }
}

// A 1D level with a border keeps its texels in the middle row; the rows
// above and below go to the board too, so they repeat it.
void replicateMiddleRow(const TexMachine* m, TexLevel* l) {
  if (m->dimension != 1 || l->border == 0 || !l->softImage || l->H < 3) return;
  const size_t row = static_cast<size_t>(l->W) * static_cast<size_t>(l->components);
  float* s = l->softImage;
  std::memcpy(s, s + row, row * sizeof(float));
  std::memcpy(s + 2 * row, s + row, row * sizeof(float));
}

// The first software texel of a region at (xoffset, yoffset).
float* regionStart(const TexMachine* m, TexLevel* l, int32_t xoffset, int32_t yoffset) {
  const int64_t row = m->dimension == 1 ? l->border : yoffset + l->border;
  return l->softImage + (row * l->W + xoffset + l->border) * l->components;
}

void finishLevel(GlContext* gc, TexMachine* m, int32_t index) {
  replicateMiddleRow(m, m->levels[index].level);
  if (!EnsureLPImmed(gc, m, index)) return;
  QL_CreateHWLevelfromSI(gc, m->levels[index].level);
}
}  // namespace

uint32_t __glNextTexLevelSerial() { return qlGlobalTexLevel.fetch_add(1, std::memory_order_relaxed); }

uint32_t SetTexLevelFormat(GlContext* gc, TexLevel* l, GLenum internalFormat, int32_t W, int32_t H,
                           GLboolean border) {
  TexFormatRow f{};
  if (!texFormatOf(internalFormat, &f) || W <= 0 || H <= 0) return 0;
  l->requestedFormat = internalFormat;
  l->baseFormat = f.base;
  l->storedFormat = f.stored;
  l->components = f.bytes / 4;
  setComponentSizes(gc, l);
  l->extract = extractProcOf(f.base, border != 0);
  return static_cast<uint32_t>(W) * static_cast<uint32_t>(H) * static_cast<uint32_t>(f.bytes);
}

TexLevel* QLCreateLP(GlContext* gc, GLenum internalFormat, int32_t W, int32_t H, int32_t border, int32_t dimension) {
  return newLevel(gc, internalFormat, W, H, border, dimension);
}

TexLevel* QLCreateLevel(GlContext* gc, GLenum internalFormat, int32_t W, int32_t H, int32_t border,
                        int32_t dimension) {
  TexLevel* l = newLevel(gc, internalFormat, W, H, border, dimension);
  ListObject* list = gc->list.openList;
  if (l && list && list->body) {
    l->owner = list;
    l->listRefs = 1;
    l->nextInList = list->body->texLevels;
    list->body->texLevels = l;
  }
  return l;
}

void __glFreeTexLevel(GlContext* gc, TexLevel* l) {
  QL_FreeTextureLevel(gc, l);
  freeImages(gc, l);
  __glFree(gc, l->listImage);
  __glFree(gc, l);
}

// A list-built level is shared by its list and the slots that hold it and
// goes when the last of them lets it go. Contexts on several threads install
// and release it at once (each call of the list installs it in that
// context's texture): the count changes atomically.
namespace {
std::atomic_ref<int32_t> listRefsOf(TexLevel* l) { return std::atomic_ref<int32_t>(l->listRefs); }
bool listBuilt(TexLevel* l) { return listRefsOf(l).load(std::memory_order_acquire) > 0; }
}  // namespace

static void releaseListLevel(GlContext* gc, TexLevel* l) {
  if (listRefsOf(l).fetch_sub(1, std::memory_order_acq_rel) != 1) return;
  auto hold = __glLockTexGroup(gc->tex.shared);
  __glFreeTexLevel(gc, l);
}

void __glReleaseTexLevel(GlContext* gc, TexLevel* l) {
  if (!l) return;
  if (listBuilt(l)) return releaseListLevel(gc, l);
  __glFreeTexLevel(gc, l);
}

void __glFreeListTexLevels(GlContext* gc, TexLevel* chain) {
  while (chain) {
    TexLevel* next = chain->nextInList;
    chain->owner = nullptr;
    chain->nextInList = nullptr;
    __glFree(gc, chain->listImage);  // no call of the list is left to convert it
    chain->listImage = nullptr;
    releaseListLevel(gc, chain);
    chain = next;
  }
}

void RemoveOldTexLevelp(GlContext* gc, TexMachine* m, TexLevel* newLevel, int32_t index) {
  TexLevelSlot& s = m->levels[index];
  TexLevel* old = s.level;
  s = TexLevelSlot{};
  if (!old) return;
  if (listBuilt(old)) return releaseListLevel(gc, old);
  QL_FreeTextureLevel(gc, old);
  if (old != newLevel) {
    freeImages(gc, old);
    __glFree(gc, old);
  }
}

void MakeNewTexLevelpCurrent(GlContext* gc, TexMachine* m, TexLevel* l, int32_t index) {
  // A proxy level only answers queries: the pipeline's texture stays the bound one.
  const bool proxy = m->allocLevel == AllocProxyTexLevel;
  if (!proxy) __glTextureObjectChanged(gc);
  m->levels[index] = TexLevelSlot{l, 0, 0, l ? l->serial : 0};
  if (l && listBuilt(l)) listRefsOf(l).fetch_add(1, std::memory_order_relaxed);
  if (index != 0) return;
  if (l && !proxy) {
    if (m->dimension == 2) __QL_TexImage2DTS(gc, 0, l->components, l->storedFormat, l->log2w, l->log2h, l->border);
    else __QL_TexImage1DTS(gc, 0, l->components, l->storedFormat, l->log2w, l->border);
  }
  m->maxLevel = l ? std::max(l->log2w, l->log2h) : 0;
}

GLboolean EnsureLPImmed(GlContext* gc, TexMachine* m, int32_t index) {
  TexLevel* l = m->levels[index].level;
  if (!l) return GL_FALSE;
  TexLevel* mine = l;
  if (listBuilt(l)) {
    // A private copy, so that a change never reaches the list's image.
    mine = static_cast<TexLevel*>(GL_MALLOC(gc, sizeof(TexLevel)));
    if (!mine) return GL_FALSE;
    *mine = *l;
    mine->owner = nullptr;
    mine->listImage = nullptr;
    mine->nextInList = nullptr;
    mine->listRefs = 0;
    mine->hookWord = 0;
    mine->boardImage = nullptr;
    if (l->boardImage) {
      mine->boardImage = static_cast<uint32_t*>(GL_MALLOC(gc, l->boardBytes + 8));
      if (!mine->boardImage) return __glFree(gc, mine), GL_FALSE;
      std::memcpy(mine->boardImage, l->boardImage, l->boardBytes);
    }
    // The software image the sub-image checks rebuilt moves to the copy: the
    // list's level keeps only its board-layout image.
    l->softImage = nullptr;
  }
  // The image is about to change: a new serial tells the residency cache.
  mine->serial = __glNextTexLevelSerial();
  RemoveOldTexLevelp(gc, m, mine, index);
  MakeNewTexLevelpCurrent(gc, m, mine, index);
  return GL_TRUE;
}

float* AllocTexLevelImage(GlContext* gc, TexMachine* m, int32_t index, GLenum internalFormat, int32_t W, int32_t H,
                          int32_t border, int32_t dimension) {
  TexLevel* l = m->levels[index].level;
  if (!l) return nullptr;
  if (tooLarge(W, H, border)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  const uint32_t bytes = SetTexLevelFormat(gc, l, internalFormat, W, H, border != 0);
  if (bytes == 0) {
    emptyLevel(gc, l);
    return nullptr;
  }
  auto* s = static_cast<float*>(__glRealloc(gc, l->softImage, l->softImage ? l->softBytes : 0, bytes));
  if (!s) return nullptr;
  l->softImage = s;
  l->softBytes = bytes;
  setSizes(l, W, H, border, dimension);
  if (index == 0) m->maxLevel = std::max(l->log2w, l->log2h);
  return s;
}

float* AllocProxyTexLevel(GlContext* gc, TexMachine* m, int32_t index, GLenum internalFormat, int32_t W, int32_t H,
                          int32_t border, int32_t dimension) {
  TexLevel* l = m->levels[index].level;
  if (!l) return nullptr;
  const uint32_t bytes = tooLarge(W, H, border) ? 0 : SetTexLevelFormat(gc, l, internalFormat, W, H, border != 0);
  if (bytes == 0) {
    // An image the proxy cannot hold sets all its state to 0, the internal
    // format too.
    emptyLevel(gc, l);
    l->requestedFormat = 0;
    return nullptr;
  }
  l->softBytes = bytes;
  setSizes(l, W, H, border, dimension);
  return nullptr;
}

void CreateLevelNoSIBuffers(GlContext* gc, TexLevel* l, GLenum internalFormat, int32_t W, int32_t H, int32_t border,
                            int32_t dimension) {
  const uint32_t bytes = tooLarge(W, H, border) ? 0 : SetTexLevelFormat(gc, l, internalFormat, W, H, border != 0);
  if (bytes == 0) return emptyLevel(gc, l);
  l->softBytes = bytes;
  setSizes(l, W, H, border, dimension);
}

// ---- Conversion into the software image -----------------------------------------------------

void __glCopySubImageToTexture(GlContext* gc, TexMachine* m, int32_t index, int32_t xoffset, int32_t yoffset,
                               int32_t width, int32_t height, GLenum format, GLenum type, const void* pixels,
                               GLboolean packed) {
  TexLevel* l = m->levels[index].level;
  if (!l || !l->softImage || width <= 0 || height <= 0) return;
  const void* image = pixels;
  void* temp = nullptr;
  if (pixels && !packed) {
    const uint64_t bytes = __glImageSize(width, height, format, type);
    if (bytes > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY);
    if (!(temp = GL_MALLOC(gc, static_cast<size_t>(bytes)))) return;
    __glFillImage(gc, width, height, format, type, pixels, temp);
    image = temp;
  }
  __glSetTexConversionValues(gc, format, type);
  const int32_t n = l->components;
  float* row = regionStart(m, l, xoffset, yoffset);
  const int64_t rowElements = ElementOffset(0, 1, type, format, width, height);
  const int64_t e = __glElementsPerGroup(format);
  for (int32_t y = 0; y < height; ++y, row += static_cast<int64_t>(l->W) * n) {
    if (!image) {
      std::fill(row, row + static_cast<int64_t>(width) * n, 0.0f);
      continue;
    }
    for (int32_t x = 0; x < width; ++x) {
      PixGroup g{};
      if (type == GL_BITMAP)
        __glExtractPixel(gc, &g, x, y, type, format, width, height, image);
      else
        __glExtractPixelFast(gc, &g, y * rowElements + x * e, type, format, image);
      StoreTexelFromGroup(gc, l->storedFormat, row + static_cast<int64_t>(x) * n, &g);
    }
  }
  if (temp) __glFree(gc, temp);
  finishLevel(gc, m, index);
}

void __glCopyScreenToTexture(GlContext* gc, TexMachine* m, int32_t index, GLint x, GLint y, int32_t xoffset,
                             int32_t yoffset, GLsizei width, GLsizei height) {
  TexLevel* l = m->levels[index].level;
  if (!l || width <= 0 || height <= 0) return;
  const uint64_t bytes = uint64_t{16} * static_cast<uint64_t>(width) * static_cast<uint64_t>(height);
  if (bytes > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY);
  auto* rgba = static_cast<float*>(GL_MALLOC(gc, static_cast<size_t>(bytes)));
  if (!rgba) return;
  // The framebuffer is read with the identity transfer: the transfer is
  // applied once, as each texel is stored.
  PixTransferState& t = gc->fe.mirror.pixel.transfer;
  const PixTransferState saved = t;
  t.redScale = t.greenScale = t.blueScale = t.alphaScale = t.depthScale = 1.0f;
  t.redBias = t.greenBias = t.blueBias = t.alphaBias = t.depthBias = 0.0f;
  t.indexShift = t.indexOffset = 0;
  t.mapColor = t.mapStencil = GL_FALSE;
  __glDoReadPixels(gc, x, y, width, height, GL_RGBA, GL_FLOAT, rgba);
  t = saved;
  // The software texels of the rectangle, in place of the pixels read (a
  // texel is never wider than a pixel).
  const int32_t n = l->components;
  const int64_t count = static_cast<int64_t>(width) * height;
  for (int64_t i = 0; i < count; ++i) {
    const float* p = rgba + 4 * i;
    PixGroup g{GL_RGBA, p[0], p[1], p[2], p[3], 0.0f, 0, 0};
    StoreTexelFromGroup(gc, l->storedFormat, rgba + n * i, &g);
  }
  // The texels go straight into the board-layout image when it can take
  // them: the whole level, or a rectangle of a level held without a software
  // image. The rows a 1D level's border repeats go the long way.
  const int32_t x0 = xoffset + l->border, y0 = m->dimension == 1 ? l->border : yoffset + l->border;
  const bool whole = x0 == 0 && y0 == 0 && width == l->W && height == l->H;
  if (!(m->dimension == 1 && l->border) && (whole || !l->softImage)) {
    if (!EnsureLPImmed(gc, m, index)) return __glFree(gc, rgba);
    l = m->levels[index].level;
    if (QL_UpdateHWLevelRect(gc, l, x0, y0, width, height, rgba)) return __glFree(gc, rgba);
  }
  // Otherwise into the software image, rebuilt from the board-layout image
  // when the level has none, and the level built again from it.
  if (!l->softImage) QL_CreateSILevelfromHW(gc, l);
  if (l->softImage) {
    const float* texel = rgba;
    float* row = regionStart(m, l, xoffset, yoffset);
    for (int32_t r = 0; r < height;
         ++r, row += static_cast<int64_t>(l->W) * n, texel += static_cast<int64_t>(width) * n)
      std::copy(texel, texel + static_cast<int64_t>(width) * n, row);
    finishLevel(gc, m, index);
  }
  __glFree(gc, rgba);
}

// ---- Image commands -------------------------------------------------------------------------

GLboolean QLCheckIfTexCreateFastTS(GlContext* gc, GLenum target, GLint border, GLenum format, GLenum type) {
  // The direct converter reads these six client formats only.
  const bool direct = format == GL_LUMINANCE || format == GL_LUMINANCE_ALPHA || format == GL_RGB ||
                      format == GL_RGBA || format == GL_BGR_EXT || format == GL_BGRA_EXT;
  return (type == GL_UNSIGNED_BYTE || type == GL_UNSIGNED_SHORT) && __glTexTransferIsIdentity(gc) &&
         gc->modes.rgbaMode && target == GL_TEXTURE_2D && border == 0 && direct;
}

namespace {
// The common head of the image and copy commands: a new level installed in
// the slot. Returns the machine, or NULL when the arguments are refused.
TexMachine* replaceLevel(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type, int32_t dimension,
                         int32_t createH) {
  TexMachine* m = CheckTexImageArgs(gc, target, level, internalFormat, border, format, type, dimension);
  if (!m || !IsLegalRange(gc, target, width, border) || (dimension == 2 && !IsLegalRange(gc, target, height, border)))
    return nullptr;
  TexLevel* l = QLCreateLP(gc, static_cast<GLenum>(internalFormat), width, createH, border, dimension);
  if (!l) return nullptr;
  RemoveOldTexLevelp(gc, m, l, level);
  MakeNewTexLevelpCurrent(gc, m, l, level);
  return m;
}

using fe::pickAll;
}  // namespace

void __glim_TexImage1DTS(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width, GLint border,
                         GLenum format, GLenum type, const GLvoid* pixels) {
  if (__glRejectInBegin(gc)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  TexMachine* m = replaceLevel(gc, target, level, internalFormat, width, 1, border, format, type, 1, 1);
  if (!m) return;
  if (m->allocLevel(gc, m, level, static_cast<GLenum>(internalFormat), width, 2 * border + 1, border, 1))
    __glCopySubImageToTexture(gc, m, level, -border, -border, width, 1, format, type, pixels, GL_FALSE);
  pickAll(gc);
}

void __glim_TexImage2DTS(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                         GLsizei height, GLint border, GLenum format, GLenum type, const GLvoid* pixels) {
  if (__glRejectInBegin(gc)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  TexMachine* m = replaceLevel(gc, target, level, internalFormat, width, height, border, format, type, 2, height);
  if (!m) return;
  if (pixels && QLCheckIfTexCreateFastTS(gc, target, border, format, type)) {
    CreateLevelNoSIBuffers(gc, m->levels[level].level, static_cast<GLenum>(internalFormat), width, height, border, 2);
    QLCreateTextureDirect(gc, m, level, -border, -border, width, height, format, type, pixels, GL_FALSE);
  } else if (m->allocLevel(gc, m, level, static_cast<GLenum>(internalFormat), width, height, border, 2)) {
    __glCopySubImageToTexture(gc, m, level, -border, -border, width, height, format, type, pixels, GL_FALSE);
  }
  pickAll(gc);
}

void __glim_CopyTexImage1DTS(GlContext* gc, GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                             GLsizei width, GLint border) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  if (isProxy(target)) return __glSetError(gc, GL_INVALID_ENUM);  // a copy needs a real texture
  __glPixValidate(gc);
  TexMachine* m = replaceLevel(gc, target, level, static_cast<GLint>(internalFormat), width, 1, border, GL_RGBA,
                               GL_FLOAT, 1, 2 * border + 1);
  if (!m) return;
  if (m->allocLevel(gc, m, level, internalFormat, width, 2 * border + 1, border, 1))
    __glCopyScreenToTexture(gc, m, level, x, y, -border, -border, width, 1);
  pickAll(gc);
}

void __glim_CopyTexImage2DTS(GlContext* gc, GLenum target, GLint level, GLenum internalFormat, GLint x, GLint y,
                             GLsizei width, GLsizei height, GLint border) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  if (isProxy(target)) return __glSetError(gc, GL_INVALID_ENUM);  // a copy needs a real texture
  __glPixValidate(gc);
  TexMachine* m = replaceLevel(gc, target, level, static_cast<GLint>(internalFormat), width, height, border, GL_RGBA,
                               GL_FLOAT, 2, height);
  if (!m) return;
  if (m->allocLevel(gc, m, level, internalFormat, width, height, border, 2))
    __glCopyScreenToTexture(gc, m, level, x, y, -border, -border, width, height);
  pickAll(gc);
}

// ---- Sub-images ---------------------------------------------------------------------------

namespace {
bool CheckTexSubRange(GlContext* gc, GLint offset, GLsizei size, int32_t border, int32_t extent) {
  if (size < 0 || offset < -border || static_cast<int64_t>(offset) + size > extent - border) {
    __glSetError(gc, GL_INVALID_VALUE);
    return false;
  }
  return true;
}

// The machine of a sub-image or sub-copy command whose level is ready for
// texels (software image rebuilt; without softImage, the level as it is, or
// with needTexels a level holding one of its images), or NULL.
TexMachine* CheckTexSubImageArgs(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset,
                                 GLsizei width, GLsizei height, GLenum format, GLenum type, int32_t dimension,
                                 bool softImage = true, bool needTexels = false) {
  TexMachine* m = isProxy(target) ? nullptr : machineOf(gc, target);
  if (!m || m->dimension != dimension || !typeOk(type, format) || !formatOk(format)) {
    __glSetError(gc, GL_INVALID_ENUM);
    return nullptr;
  }
  if (level < 0 || level >= static_cast<GLint>(TEX_MAX_LEVELS)) {
    __glSetError(gc, GL_INVALID_VALUE);
    return nullptr;
  }
  TexLevel* l = m->levels[level].level;
  if (!l) {
    __glSetError(gc, GL_INVALID_OPERATION);
    return nullptr;
  }
  if (!CheckTexSubRange(gc, xoffset, width, l->border, l->W) ||
      (dimension == 2 && !CheckTexSubRange(gc, yoffset, height, l->border, l->H)))
    return nullptr;
  // A level short of memory for its images ends the command quietly.
  if (!softImage) return l->softImage || l->boardImage || !needTexels ? m : nullptr;
  if (!l->softImage) QL_CreateSILevelfromHW(gc, l);
  return l->softImage ? m : nullptr;
}
}  // namespace

void __glim_TexSubImage1DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLsizei width, GLenum format,
                            GLenum type, const GLvoid* pixels) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  TexMachine* m = CheckTexSubImageArgs(gc, target, level, xoffset, 0, width, 1, format, type, 1);
  if (!m || !EnsureLPImmed(gc, m, level)) return;
  __glCopySubImageToTexture(gc, m, level, xoffset, 0, width, 1, format, type, pixels, GL_FALSE);
}

void __glim_TexSubImage2DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLsizei width,
                            GLsizei height, GLenum format, GLenum type, const GLvoid* pixels) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  // Bytes without a pixel transfer go straight into the board-layout image.
  if (type == GL_UNSIGNED_BYTE && QLCheckIfTexCreateFastTS(gc, target, 0, format, type)) {
    TexMachine* m = CheckTexSubImageArgs(gc, target, level, xoffset, yoffset, width, height, format, type, 2, false);
    if (!m) return;
    if (QLSubTextureDirect(gc, m, level, xoffset, yoffset, width, height, format, pixels)) return;
  }
  TexMachine* m = CheckTexSubImageArgs(gc, target, level, xoffset, yoffset, width, height, format, type, 2);
  if (!m || !EnsureLPImmed(gc, m, level)) return;
  __glCopySubImageToTexture(gc, m, level, xoffset, yoffset, width, height, format, type, pixels, GL_FALSE);
}

void __glim_CopyTexSubImage1DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLint x, GLint y,
                                GLsizei width) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  __glPixValidate(gc);
  TexMachine* m = CheckTexSubImageArgs(gc, target, level, xoffset, 0, width, 1, GL_RGBA, GL_FLOAT, 1, false, true);
  if (!m || !EnsureLPImmed(gc, m, level)) return;
  __glCopyScreenToTexture(gc, m, level, x, y, xoffset, 0, width, 1);
}

void __glim_CopyTexSubImage2DTS(GlContext* gc, GLenum target, GLint level, GLint xoffset, GLint yoffset, GLint x,
                                GLint y, GLsizei width, GLsizei height) {
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  __glPixValidate(gc);
  TexMachine* m =
      CheckTexSubImageArgs(gc, target, level, xoffset, yoffset, width, height, GL_RGBA, GL_FLOAT, 2, false, true);
  if (!m || !EnsureLPImmed(gc, m, level)) return;
  __glCopyScreenToTexture(gc, m, level, x, y, xoffset, yoffset, width, height);
}

// ---- Queries --------------------------------------------------------------------------------

namespace {
// One level parameter, or -1 with GL_INVALID_ENUM recorded.
bool levelParameter(GlContext* gc, GLenum target, GLint level, GLenum pname, GLint* out) {
  if (__glRejectInBegin(gc)) return false;
  auto hold = __glLockTexGroup(gc->tex.shared);
  TexMachine* m = machineOf(gc, target);
  if (!m) return __glSetError(gc, GL_INVALID_ENUM), false;
  if (level < 0 || level >= static_cast<GLint>(TEX_MAX_LEVELS)) return __glSetError(gc, GL_INVALID_VALUE), false;
  // (a level never given has OpenGL's initial state: no size, one component)
  static const TexLevel none = [] {
    TexLevel t{};
    t.requestedFormat = 1;
    return t;
  }();
  const TexLevel& l = m->levels[level].level ? *m->levels[level].level : none;
  switch (pname) {
    case GL_TEXTURE_WIDTH: *out = l.W; break;
    case GL_TEXTURE_HEIGHT: *out = m->dimension == 1 ? l.H - 2 * l.border : l.H; break;
    case GL_TEXTURE_COMPONENTS: *out = static_cast<GLint>(l.requestedFormat); break;
    case GL_TEXTURE_BORDER: *out = l.border; break;
    case GL_TEXTURE_RED_SIZE: *out = l.redSize; break;
    case GL_TEXTURE_GREEN_SIZE: *out = l.greenSize; break;
    case GL_TEXTURE_BLUE_SIZE: *out = l.blueSize; break;
    case GL_TEXTURE_ALPHA_SIZE: *out = l.alphaSize; break;
    case GL_TEXTURE_LUMINANCE_SIZE: *out = l.luminanceSize; break;
    case GL_TEXTURE_INTENSITY_SIZE: *out = l.intensitySize; break;
    default: return __glSetError(gc, GL_INVALID_ENUM), false;
  }
  return true;
}
}  // namespace

void __glim_GetTexLevelParameterivTS(GlContext* gc, GLenum target, GLint level, GLenum pname, GLint* params) {
  GLint v;
  if (levelParameter(gc, target, level, pname, &v)) *params = v;
}

void __glim_GetTexLevelParameterfvTS(GlContext* gc, GLenum target, GLint level, GLenum pname, GLfloat* params) {
  GLint v;
  if (levelParameter(gc, target, level, pname, &v)) *params = static_cast<GLfloat>(v);
}

namespace {
// Packs RGBA float groups into client memory under the pack modes.
void packTexImage(GlContext* gc, int32_t width, int32_t height, GLenum format, GLenum type, const float* rgba,
                  void* pixels) {
  const uint64_t bytes = __glImageSize(width, height, format, type);
  void* packed = GL_MALLOC(gc, static_cast<size_t>(bytes));
  if (!packed) return;
  const float* p = rgba;
  for (int32_t y = 0; y < height; ++y) {
    for (int32_t x = 0; x < width; ++x, p += 4) {
      PixGroup g{GL_RGBA, p[0], p[1], p[2], p[3], 0.0f, 0, 0};
      __glInsertPixel(gc, &g, x, y, type, format, width, height, packed, WriteElement);
    }
  }
  __glEmptyImage(gc, width, height, format, type, packed, pixels);
  __glFree(gc, packed);
}
}  // namespace

void __glim_GetTexImageTS(GlContext* gc, GLenum target, GLint level, GLenum format, GLenum type, GLvoid* pixels) {
  if (__glRejectInBegin(gc)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the texture is the group's
  TexMachine* m = target == GL_TEXTURE_1D || target == GL_TEXTURE_2D ? machineOf(gc, target) : nullptr;
  if (!m || !formatOk(format) || format == GL_COLOR_INDEX || !typeOk(type, format) || type == GL_BITMAP)
    return __glSetError(gc, GL_INVALID_ENUM);
  if (level < 0 || level >= static_cast<GLint>(TEX_MAX_LEVELS)) return __glSetError(gc, GL_INVALID_VALUE);
  TexLevel* l = m->levels[level].level;
  if (!l || !pixels || l->W <= 0 || l->H <= 0) return;
  const bool rebuilt = QL_CreateSILevelfromHW(gc, l);
  if (!l->softImage) return;
  // A 1D level gives its texel row only; the rows around it are copies.
  const int32_t rows = m->dimension == 1 ? 1 : l->H, b = l->border;
  const int32_t first = m->dimension == 1 ? 0 : -b;
  const uint64_t bytes = __glImageSize(l->W, rows, GL_RGBA, GL_FLOAT);
  auto* rgba = static_cast<float*>(GL_MALLOC(gc, static_cast<size_t>(bytes)));
  if (rgba) {
    float* p = rgba;
    for (int32_t i = first; i < first + rows; ++i) {
      for (int32_t j = -b; j < l->W - b; ++j, p += 4) {
        TexTexel t{};
        l->extract(m, l, i, j, &t);
        // Luminance and intensity come back as red.
        switch (l->baseFormat) {
          case GL_LUMINANCE: p[0] = t.luminance, p[1] = p[2] = 0.0f, p[3] = 1.0f; break;
          case GL_LUMINANCE_ALPHA: p[0] = t.luminance, p[1] = p[2] = 0.0f, p[3] = t.alpha; break;
          case GL_RGB: p[0] = t.red, p[1] = t.green, p[2] = t.blue, p[3] = 1.0f; break;
          case GL_RGBA: p[0] = t.red, p[1] = t.green, p[2] = t.blue, p[3] = t.alpha; break;
          case GL_ALPHA: p[0] = p[1] = p[2] = 0.0f, p[3] = t.alpha; break;
          default: p[0] = t.intensity, p[1] = p[2] = 0.0f, p[3] = 1.0f; break;
        }
      }
    }
    packTexImage(gc, l->W, rows, format, type, rgba, pixels);
    __glFree(gc, rgba);
  }
  if (rebuilt) {
    __glFree(gc, l->softImage);
    l->softImage = nullptr;
  }
}

// ---- Display-list levels ------------------------------------------------------------------

GLboolean __glCheckTexImageRecord(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                  GLsizei height, GLint border, GLenum format, GLenum type, int32_t dimension) {
  if (!CheckTexImageArgs(gc, target, level, internalFormat, border, format, type, dimension)) return GL_FALSE;
  return IsLegalRange(gc, target, width, border) && (dimension == 1 || IsLegalRange(gc, target, height, border));
}

TexLevel* CreateQLLevel(GlContext* gc, int32_t, GLenum internalFormat, int32_t width, int32_t height,
                        int32_t border, int32_t dimension, GLenum format, GLenum type, const void* pixels,
                        const void* packedImage) {
  // A 1D level's rows above and below its texel row repeat it.
  const int32_t H = dimension == 1 ? 2 * border + 1 : height, clientRows = dimension == 1 ? 1 : height;
  TexLevel* l = QLCreateLevel(gc, internalFormat, width, dimension == 1 ? 1 : height, border, dimension);
  if (!l) return nullptr;
  CreateLevelNoSIBuffers(gc, l, internalFormat, width, H, border, dimension);
  if (l->W <= 0 || l->H <= 0) return l;
  const uint64_t rowBytes = __glImageSize(width, 1, format, type);
  const uint64_t bytes = rowBytes * static_cast<uint64_t>(H);
  if (bytes > PIX_IMAGE_LIMIT) return __glSetError(gc, GL_OUT_OF_MEMORY), l;
  // A client image stays with the level, after its arguments, for the calls
  // of the list; none leaves nothing to convert again.
  const bool keep = pixels || packedImage;
  auto* kept =
      static_cast<TexListImage*>(keep ? GL_MALLOC(gc, sizeof(TexListImage) + static_cast<size_t>(bytes)) : nullptr);
  auto* temp = kept ? reinterpret_cast<uint8_t*>(kept + 1)
                    : static_cast<uint8_t*>(GL_MALLOC(gc, static_cast<size_t>(bytes)));
  if (!temp) return l;
  if (packedImage)
    std::memcpy(temp, packedImage, static_cast<size_t>(rowBytes) * clientRows);
  else if (pixels)
    __glFillImage(gc, width, clientRows, format, type, pixels, temp);
  else
    std::memset(temp, 0, static_cast<size_t>(rowBytes) * clientRows);
  for (int32_t r = clientRows; r < H; ++r) std::memcpy(temp + r * rowBytes, temp, static_cast<size_t>(rowBytes));
  QL_CreateHWLevel(gc, l, format, type, temp);
  if (!kept) {
    __glFree(gc, temp);
    return l;
  }
  *kept = TexListImage{internalFormat, width, height, border, format, type,
                       format != GL_COLOR_INDEX && __glTexTransferIsIdentity(gc)};
  l->listImage = kept;
  return l;
}

const TexListImage* __glListTexImageToConvert(const GlContext* gc, const TexLevel* l) {
  const TexListImage* k = l->listImage;
  if (!k || (k->transferFree && __glTexTransferIsIdentity(gc))) return nullptr;
  return k;
}

