// The pipeline's texture state entries: environment, parameters, generation
// and the level-0 description. They validate, store and mark the change; the
// Begin-time set-up (urptexsetup.cc) realises the state on the board.
#include "urptex.h"
#include <bit>
#include <cstring>
#include "oglnt/glmath.h"
#include "oglnt/glmem.h"
#include "oglnt/core/fbobj.h"

namespace {

// A stored change matters to drawing only while texturing is on.
void textureChanged(UrpState& u, uint32_t bits) {
  // While texturing is off the new value is still stored, but nothing in this mask tells the
  // set-up about it.
  if (u.flags.pf & URP_PF_TEXTURE) u.UrpChangedMask |= bits;
}
// Callers cast the result to void so that recording the error and leaving the entry fit in one
// return statement.
bool reject(GlContext* gc, GLenum error) {
  __glSetUrpError(gc, error);
  return true;
}
float colourOf(GLint c) { return __glIntToFloatDouble(c); }
float colourOf(GLfloat c) { return c; }
// Bit equality lets a float stand for an enum only when it is exactly that number: 8448.0 is
// GL_MODULATE (0x2100), 8448.5 is nothing, and a NaN matches no enum.
bool sameBits(GLfloat f, float value) { return std::bit_cast<uint32_t>(f) == std::bit_cast<uint32_t>(value); }

// A GL colour (R, G, B, A) into an alpha-first record, limited to [0, 1]
// when Clamped (NaN to 0); true when it changed.
template <bool Clamped = false, class T>
bool storeColour(float argb[4], const T* params) {
  // The order of the tests handles NaN: it fails both comparisons and falls through to 0.
  // Otherwise 1.5 gives 1, -0.25 gives 0 and 0.5 passes unchanged.
  const auto in = [](const T& p) {
    const float v = colourOf(p);
    return !Clamped ? v : v > 1.0f ? 1.0f : v >= 0.0f ? v : 0.0f;
  };
  // Alpha moves from last to first: (0.1, 0.2, 0.3, 1) is kept as {1, 0.1, 0.2, 0.3}. Readers of
  // the record must index it in that order.
  const float c[4] = {in(params[3]), in(params[0]), in(params[1]), in(params[2])};
  // Comparing bytes makes an identical NaN count as unchanged, while 0.0 against -0.0 counts as a
  // change.
  if (std::memcmp(argb, c, sizeof c) == 0) return false;
  std::memcpy(argb, c, sizeof c);
  return true;
}

// The environment mode of a float or integer parameter, or 0.
GLenum envModeOf(const GLfloat* p) {
  // Each of these enums is exactly representable as a float, and none is 0, so 0 is free to mean
  // no match.
  for (GLenum m : {GL_MODULATE, GL_DECAL, GL_BLEND, GL_REPLACE})
    if (sameBits(p[0], static_cast<float>(m))) return m;
  return 0;
}
GLenum envModeOf(const GLint* p) {
  const GLenum m = static_cast<GLenum>(p[0]);
  return m == GL_MODULATE || m == GL_DECAL || m == GL_BLEND || m == GL_REPLACE ? m : 0;
}

// One body serves float and integer parameters; the overloads of envModeOf and colourOf absorb the
// difference. Validation comes before any store, so a rejected call leaves the record as it was.
template <class T>
void texEnv(GlContext* gc, GLenum target, GLenum pname, const T* params) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (target != GL_TEXTURE_ENV) return (void)reject(gc, GL_INVALID_ENUM);
  switch (pname) {
    case GL_TEXTURE_ENV_MODE: {
      const GLenum m = envModeOf(params);
      if (!m) return (void)reject(gc, GL_INVALID_ENUM);
      // Switching between the two pnames counts as a change even when the value is the same:
      // GL_MODULATE, then a colour, then GL_MODULATE again marks the state a third time, because
      // texEnvPname still names the colour.
      const bool changed = m != u.texEnvMode || u.texEnvPname != GL_TEXTURE_ENV_MODE;
      u.texEnvMode = m;
      u.texEnvPname = GL_TEXTURE_ENV_MODE;
      if (changed) textureChanged(u, URP_CHG_TEXTURE);
      return;
    }
    // storeColour must stand first in the || below because it also does the storing; behind the
    // pname test it would be skipped whenever the previous entry was a mode.
    case GL_TEXTURE_ENV_COLOR: {
      // (clamped as OpenGL takes it, as glGetTexEnv gives it back)
      const bool changed = storeColour<true>(u.texEnvColor, params) || u.texEnvPname != GL_TEXTURE_ENV_COLOR;
      u.texEnvPname = GL_TEXTURE_ENV_COLOR;
      if (changed) textureChanged(u, URP_CHG_TEXTURE);
      return;
    }
    // Accepted without an error and without touching any state.
    case TEXENV_PRIVATE_PNAME: return;
    default: reject(gc, GL_INVALID_ENUM);
  }
}

// A filter or wrap value: floats truncated toward zero, wraps compared exactly.
GLenum filterOf(const GLfloat* p) { return static_cast<GLenum>(__glSatInt(p[0])); }
GLenum filterOf(const GLint* p) { return static_cast<GLenum>(p[0]); }
GLenum wrapOf(const GLfloat* p) {
  if (sameBits(p[0], static_cast<float>(GL_CLAMP))) return GL_CLAMP;
  if (sameBits(p[0], static_cast<float>(GL_REPEAT))) return GL_REPEAT;
  return 0;
}
GLenum wrapOf(const GLint* p) {
  const GLenum w = static_cast<GLenum>(p[0]);
  return w == GL_CLAMP || w == GL_REPEAT ? w : 0;
}

template <class T>
void texParameter(GlContext* gc, GLenum target, GLenum pname, const T* params) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) return (void)reject(gc, GL_INVALID_ENUM);
  // Slot 0 is 1D and slot 1 is 2D, the same numbering texImage uses and the Begin-time set-up
  // selects by.
  UrpTexParams& t = u.texParams[target == GL_TEXTURE_2D ? 1 : 0];
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR:
      // The border is kept unclamped here; only the packed texel derived from it is limited.
      if (!storeColour(t.border, params)) return;
      // The packed texel is derived from the border just stored, so it has to be rebuilt after the
      // store.
      urpftsSetupBorderTexel(gc, &t);
      return textureChanged(u, URP_CHG_TEXTURE);
    case GL_TEXTURE_MAG_FILTER: {
      const GLenum f = filterOf(params);
      // The board code doubles as the validity check, so it is looked up before anything is
      // stored.
      const int32_t code = urpftsBoardMagCode(f);
      if (code < 0) return (void)reject(gc, GL_INVALID_ENUM);
      // Comparing the GL filter alone is enough, since the board code depends on nothing else. The
      // two must be written together to keep that true.
      if (f == t.magFilter) return;
      t.magFilter = f, t.boardMag = static_cast<uint32_t>(code);
      return textureChanged(u, URP_CHG_TEXTURE);
    }
    case GL_TEXTURE_MIN_FILTER: {
      const GLenum f = filterOf(params);
      const int32_t code = urpftsBoardMinCode(f);
      if (code < 0) return (void)reject(gc, GL_INVALID_ENUM);
      if (f == t.minFilter) return;
      t.minFilter = f, t.boardMin = static_cast<uint32_t>(code);
      return textureChanged(u, URP_CHG_TEXTURE);
    }
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T: {
      const GLenum w = wrapOf(params);
      if (!w) return (void)reject(gc, GL_INVALID_ENUM);
      GLenum& field = pname == GL_TEXTURE_WRAP_S ? t.wrapS : t.wrapT;
      if (w == field) return;
      field = w;
      return textureChanged(u, URP_CHG_TEXTURE);
    }
    default: reject(gc, GL_INVALID_ENUM);
  }
}

// A generation mode: floats by bit pattern, doubles by value, integers as enums.
GLenum genModeOf(const GLfloat* p) {
  for (GLenum m : {GL_EYE_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP})
    if (sameBits(p[0], static_cast<float>(m))) return m;
  return 0;
}
GLenum genModeOf(const GLdouble* p) {
  for (GLenum m : {GL_EYE_LINEAR, GL_OBJECT_LINEAR, GL_SPHERE_MAP})
    if (p[0] == static_cast<double>(m)) return m;
  return 0;
}
GLenum genModeOf(const GLint* p) {
  const GLenum m = static_cast<GLenum>(p[0]);
  return m == GL_EYE_LINEAR || m == GL_OBJECT_LINEAR || m == GL_SPHERE_MAP ? m : 0;
}

// Shared by the float, double and integer entries. Every accepted call marks the state, even one
// that repeats the stored value; no comparison is made here.
template <class T>
void texGen(GlContext* gc, GLenum coord, GLenum pname, const T* params) {
  UrpState& u = gc->urp;
  if (__glRejectInBegin(gc, __glSetUrpError)) return;
  // GL_S to GL_Q are consecutive, so this range check also keeps the index below within 0 to 3.
  if (coord < GL_S || coord > GL_Q) return (void)reject(gc, GL_INVALID_ENUM);
  UrpTexGenRecord& g = u.texGen[coord - GL_S];
  switch (pname) {
    case GL_TEXTURE_GEN_MODE: {
      const GLenum m = genModeOf(params);
      // Sphere mapping yields only two coordinates, so it is refused for R and Q.
      if (!m || (m == GL_SPHERE_MAP && coord != GL_S && coord != GL_T)) return (void)reject(gc, GL_INVALID_ENUM);
      g.mode = m;
      break;
    }
    case GL_OBJECT_PLANE:
      for (int i = 0; i < 4; ++i) g.objectPlane[i] = static_cast<float>(params[i]);
      break;
    case GL_EYE_PLANE:
      for (int i = 0; i < 4; ++i) g.eyePlane[i] = static_cast<float>(params[i]);
      // The order matters: the second call reads the eyePlaneEye that the first one writes.
      urpftsCalculateEyeParams(gc, &g);
      urpftsCalculateModelParams(gc, &g);
      break;
    default: return (void)reject(gc, GL_INVALID_ENUM);
  }
  // The texture matrix bit goes along because the set-up of the texture matrix is also where the
  // generation routines are chosen from the modes.
  textureChanged(u, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX);
}

// The level-0 description of one target; a change matters as any other.
void texImage(GlContext* gc, int target, const UrpTexImage& in) {
  UrpState& u = gc->urp;
  UrpTexImage& t = u.texImage[target];
  // Starting from the stored description keeps its sizes when another level is described: with
  // log2 sizes 6 and 5 stored, a level 1 call giving 5 and 4 still leaves 6 and 5.
  UrpTexImage next = t;
  next.level = in.level, next.components = in.components, next.internalFormat = in.internalFormat;
  next.border = in.border;
  if (in.level == 0) next.log2Width = in.log2Width, next.log2Height = in.log2Height;
  if (std::memcmp(&next, &t, sizeof t) == 0) return;
  t = next;
  textureChanged(u, URP_CHG_TEXTURE);
}
}  // namespace

void __QL_TexEnvfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texEnv(gc, target, pname, params);
}
void __QL_TexEnvivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texEnv(gc, target, pname, params);
}
void __QL_TexParameterfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texParameter(gc, target, pname, params);
}
void __QL_TexParameterivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texParameter(gc, target, pname, params);
}
void __QL_TexGenfvTS(GlContext* gc, GLenum coord, GLenum pname, const GLfloat* params) {
  texGen(gc, coord, pname, params);
}
void __QL_TexGendvTS(GlContext* gc, GLenum coord, GLenum pname, const GLdouble* params) {
  texGen(gc, coord, pname, params);
}
void __QL_TexGenivTS(GlContext* gc, GLenum coord, GLenum pname, const GLint* params) {
  texGen(gc, coord, pname, params);
}

void __QL_TexImage1DTS(GlContext* gc, GLint level, GLint components, GLenum internalFormat, GLint log2Width,
                       GLint border) {
  // The stored height is passed back in, so this unused field can never make a 1D description look
  // changed.
  texImage(gc, 0, UrpTexImage{level, components, internalFormat, log2Width, gc->urp.texImage[0].log2Height, border});
}
void __QL_TexImage2DTS(GlContext* gc, GLint level, GLint components, GLenum internalFormat, GLint log2Width,
                       GLint log2Height, GLint border) {
  texImage(gc, 1, UrpTexImage{level, components, internalFormat, log2Width, log2Height, border});
}

void __QL_TexImageInternal(GlContext* gc, GLint baseLevel, GLint maxLevel) {
  UrpState& u = gc->urp;
  // A negative maximum is ignored silently, leaving the earlier range in force.
  if (maxLevel < 0) return;
  // Both limits are kept shifted left by 8 bits, so level 3 is stored as 768; the comparison below
  // must use the shifted values.
  const int32_t base = baseLevel << 8, top = maxLevel << 8;
  if (base == u.texBaseLevel && top == u.texMaxLevel) return;
  u.texBaseLevel = base, u.texMaxLevel = top;
  textureChanged(u, URP_CHG_TEXTURE);
}

int32_t urpftsBoardMinCode(GLenum filter) {
  uint32_t code;
  switch (filter) {
    case GL_NEAREST: code = ZAN_TEX_MIN_NEAREST; break;
    case GL_LINEAR: code = ZAN_TEX_MIN_LINEAR; break;
    case GL_NEAREST_MIPMAP_NEAREST: code = ZAN_TEX_MIN_NEAREST_MIPMAP_NEAREST; break;
    case GL_LINEAR_MIPMAP_NEAREST: code = ZAN_TEX_MIN_LINEAR_MIPMAP_NEAREST; break;
    case GL_NEAREST_MIPMAP_LINEAR: code = ZAN_TEX_MIN_NEAREST_MIPMAP_LINEAR; break;
    case GL_LINEAR_MIPMAP_LINEAR: code = ZAN_TEX_MIN_LINEAR_MIPMAP_LINEAR; break;
    // The callers test for a negative result, so every board code has to stay non-negative as an
    // int32_t.
    default: return -1;
  }
  return static_cast<int32_t>(code);
}

int32_t urpftsBoardMagCode(GLenum filter) {
  if (filter == GL_NEAREST) return static_cast<int32_t>(ZAN_TEX_MAG_NEAREST);
  if (filter == GL_LINEAR) return static_cast<int32_t>(ZAN_TEX_MAG_LINEAR);
  return -1;
}

void urpftsSetupBorderTexel(GlContext*, UrpTexParams* t) {
  uint32_t word = 0;
  // The border is alpha-first, so alpha ends in the top byte: {1, 1, 0, 0}, opaque red, packs to
  // 0xFFFF0000. The limit to 0..255 keeps a component out of its neighbour's byte.
  for (int i = 0; i < 4; ++i) word = word << 8 | static_cast<uint32_t>(__glSatIntRange(t->border[i] * 255.0f, 0, 255));
  t->borderTexel = word;
}

void urpftsCalculateEyeParams(GlContext* gc, UrpTexGenRecord* g) {
  float inverse[16];
  // Uses the modelview current at the call, so the eye plane is fixed then; later modelview
  // changes do not alter it.
  urpftsInvertMatrix(gc, inverse, gc->urp.modelview);
  // The plane as a row vector times the inverse: column j of the inverse.
  for (int j = 0; j < 4; ++j) {
    // With a modelview that translates x by 5, column 3 of the inverse is (-5, 0, 0, 1), and the
    // plane (1, 0, 0, 0) becomes (1, 0, 0, -5).
    const float* c = inverse + 4 * j;
    g->eyePlaneEye[j] = g->eyePlane[0] * c[0] + g->eyePlane[1] * c[1] + g->eyePlane[2] * c[2] + g->eyePlane[3] * c[3];
  }
}

void urpftsCalculateModelParams(GlContext* gc, UrpTexGenRecord* g) {
  const float* M = gc->urp.modelview;
  // Starts from the eye-space plane, not the one the application gave. Under the same translation
  // by 5, (1, 0, 0, -5) returns to (1, 0, 0, 0); once the modelview is the identity it gives (1,
  // 0, 0, -5) instead.
  const float* p = g->eyePlaneEye;
  for (int j = 0; j < 4; ++j) {
    const float* c = M + 4 * j;
    g->modelPlane[j] = p[0] * c[0] + p[1] * c[1] + p[2] * c[2] + p[3] * c[3];
  }
}

// The planes of the coordinates generated eye-linear that lag the modelview
// are carried by it; the others wait until they are (enabling a coordinate or
// changing its mode sets up the texture matrix again, which calls this).
void urpCarryEyeLinearPlanes(GlContext* gc) {
  UrpState& u = gc->urp;
  // The order must match texGen: the stale mask uses bit i for record i, while the enable flags
  // have their own values.
  constexpr uint32_t bits[4] = {URP_TEXGEN_S, URP_TEXGEN_T, URP_TEXGEN_R, URP_TEXGEN_Q};
  for (int i = 0; i < 4; ++i) {
    // A skipped plane keeps its stale bit, which is how a later call knows it still has to be
    // carried.
    if (!(u.texGenPlanesStale & (1u << i)) || !(u.texGenFlags & bits[i]) || u.texGen[i].mode != GL_EYE_LINEAR) continue;
    urpftsCalculateModelParams(gc, &u.texGen[i]);
    u.texGenPlanesStale &= ~(1u << i);
  }
}
