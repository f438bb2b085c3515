// The front end of the texture parameters, environment and generation: each
// entry has the pipeline validate and store the value first, then keeps the
// mirror and the bound object in step and marks the change; and the queries
// glGetTexParameter, glGetTexEnv and glGetTexGen.
#include <cstring>
#include "oglnt/glcontext.h"
#include "oglnt/glmath.h"
#include "oglnt/image/texcache.h"
#include "oglnt/frontend/glget.h"
#include "oglnt/frontend/glsetters.h"
#include "oglnt/image/texcache.h"
#include "oglnt/urp/urptex.h"

namespace {
using fe::failed, fe::mark, fe::pickAll;

// A parameter as an enum: floats truncated toward zero.
GLenum enumOf(GLfloat f) { return static_cast<GLenum>(__glSatInt(f)); }
// Keeps the bit pattern, so a negative integer becomes a large unsigned value that matches none of
// the enumerants compared below.
GLenum enumOf(GLint i) { return static_cast<GLenum>(i); }
// A colour component limited to [0, 1]: integers map -2^31..2^31-1 onto -1..1 first.
float clampColor(GLfloat c) { return c > 1.0f ? 1.0f : c >= 0.0f ? c : 0.0f; }
// The conversion to -1..1 comes first and the float overload then cuts off the negative half:
// 2^31-1 ends at 1, and -2^31 ends at 0.
float clampColor(GLint c) { return clampColor(__glIntToFloatDouble(c)); }

// Magnification passes mipmaps as false and so accepts just GL_NEAREST and GL_LINEAR; minification
// also accepts the four mipmap filters.
bool isFilter(GLenum f, bool mipmaps) {
  if (f == GL_NEAREST || f == GL_LINEAR) return true;
  return mipmaps && (f == GL_NEAREST_MIPMAP_NEAREST || f == GL_LINEAR_MIPMAP_NEAREST ||
                     f == GL_NEAREST_MIPMAP_LINEAR || f == GL_LINEAR_MIPMAP_LINEAR);
}

// GL_TEXTURE_PRIORITY: the bound object's priority (the default texture's
// too), limited to [0, 1] as glPrioritizeTextures limits it; the pipeline
// keeps none.
template <class T>
void texPriority(GlContext* gc, GLenum target, const T* params) {
  // The priority path bypasses the pipeline entry, so the glBegin/glEnd check has to be made here.
  if (__glRejectInBegin(gc)) return;
  if (target != GL_TEXTURE_1D && target != GL_TEXTURE_2D) return __glSetError(gc, GL_INVALID_ENUM);
  // Held until return, because the object written below belongs to the share group and other
  // contexts may reach it.
  auto hold = __glLockTexGroup(gc->tex.shared);
  TexTargetParams* p = __glLookUpTextureTexobjs(gc, target);
  TexMachine* m = __glLookUpTexture(gc, target);
  if (!p || !m) return __glSetError(gc, GL_INVALID_ENUM);
  // Mirror and object get the same limited value, for example 1.5 is stored as 1 in both. No
  // change is marked, since the pipeline holds no priority that would have to follow.
  p->priority = m->priority = clampColor(params[0]);
}

// Shared body of the integer and float entries. T must agree between params and the pipeline
// function, so an entry can't pair integer values with the float setter.
template <class T>
void texParameter(GlContext* gc, GLenum target, GLenum pname, const T* params,
                  void (*pipeline)(GlContext*, GLenum, GLenum, const T*)) {
  // Must come before the pipeline call, as the pipeline keeps no priority.
  if (pname == GL_TEXTURE_PRIORITY) return texPriority(gc, target, params);
  pipeline(gc, target, pname, params);
  // A refused value stops here, before the mirror, the bound object or the change marks are
  // touched.
  if (failed(gc)) return;
  auto hold = __glLockTexGroup(gc->tex.shared);  // the object is the group's
  TexTargetParams* p = __glLookUpTextureParams(gc, target);
  TexMachine* m = __glLookUpTexture(gc, target);
  if (!p || !m) return __glSetError(gc, GL_INVALID_ENUM);
  // Read for each pname but used just by the filter and wrap cases; for a border colour it is
  // merely the first component and is ignored.
  const GLenum v = enumOf(params[0]);
  GlChangeItem item;
  switch (pname) {
    case GL_TEXTURE_BORDER_COLOR: {
      // Both copies are clamped alike: a component of -0.25 becomes 0 and 1.5 becomes 1. A NaN
      // fails both comparisons in clampColor and also ends at 0.
      for (int c = 0; c < 4; ++c) p->borderColor[c] = m->borderColor[c] = clampColor(params[c]);
      // The pipeline keeps the colour as given; it gets the clamped one too,
      // or a bind would carry the unclamped colour back into the object.
      UrpTexParams& u = gc->urp.texParams[target == GL_TEXTURE_2D ? 1 : 0];
      // The pipeline's border is ordered A, R, G, B while the mirror is R, G, B, A, so the colour
      // (0.1, 0.2, 0.3, 0.4) is written as 0.4, 0.1, 0.2, 0.3.
      u.border[0] = p->borderColor[3];
      u.border[1] = p->borderColor[0], u.border[2] = p->borderColor[1], u.border[3] = p->borderColor[2];
      // Called once all four components are in place, since it is handed the whole record.
      urpftsSetupBorderTexel(gc, &u);
      item = GLCHG_TEX_BORDER_COLOR;
      break;
    }
    case GL_TEXTURE_MAG_FILTER:
    case GL_TEXTURE_MIN_FILTER: {
      // This flag picks the allowed filter set, the field written in both copies, and the change
      // item, so the two pnames can share one case.
      const bool min = pname == GL_TEXTURE_MIN_FILTER;
      if (!isFilter(v, min)) return __glSetError(gc, GL_INVALID_ENUM);
      (min ? p->minFilter : p->magFilter) = v;
      (min ? m->minFilter : m->magFilter) = v;
      item = min ? GLCHG_TEX_MIN_FILTER : GLCHG_TEX_MAG_FILTER;
      break;
    }
    case GL_TEXTURE_WRAP_S:
    case GL_TEXTURE_WRAP_T:
      // These two modes are the whole accepted set; another value returns before either copy or a
      // mark changes.
      if (v != GL_CLAMP && v != GL_REPEAT) return __glSetError(gc, GL_INVALID_ENUM);
      if (pname == GL_TEXTURE_WRAP_S) p->wrapS = m->wrapS = v;
      else p->wrapT = m->wrapT = v;
      item = GLCHG_TEX_WRAP;
      break;
    // Returning here also guarantees that item has been assigned whenever the marks below are
    // reached.
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
  // Reached after a successful store only. The specific item and the general GLCHG_TEX_PARAMETER
  // are both marked before pickAll runs, so a new case above needs to set just its own item.
  __glTextureObjectChanged(gc);
  mark(gc, item);
  mark(gc, GLCHG_TEX_PARAMETER);
  pickAll(gc);
}

// Unlike texParameter, this writes no mirror: the pipeline's state holds the environment, and
// getTexEnv and __glRefreshTextureMirror copy it into the mirror when they run.
template <class T>
void texEnv(GlContext* gc, GLenum target, GLenum pname, const T* params,
            void (*pipeline)(GlContext*, GLenum, GLenum, const T*)) {
  pipeline(gc, target, pname, params);
  if (failed(gc)) return;
  __glTextureChanged(gc);
  // Everything but the colour is marked as a mode change, including TEXENV_PRIVATE_PNAME, which
  // scalarEnv lets through.
  mark(gc, pname == GL_TEXTURE_ENV_COLOR ? GLCHG_TEX_ENV_COLOR : GLCHG_TEX_ENV_MODE);
  pickAll(gc);
}

// As with the environment, the values live in the pipeline's records and reach the mirror later,
// through getTexGen or __glRefreshTextureMirror.
template <class T>
void texGen(GlContext* gc, GLenum coord, GLenum pname, const T* params,
            void (*pipeline)(GlContext*, GLenum, GLenum, const T*)) {
  pipeline(gc, coord, pname, params);
  if (failed(gc)) return;
  pickAll(gc);
  mark(gc, GLCHG_TEXGEN);
}

// The scalar forms take only the one-value pnames.
bool scalarEnv(GlContext* gc, GLenum pname) {
  // The scalar entries pass the address of a single argument on to the vector form.
  // GL_TEXTURE_ENV_COLOR needs four values and would be read past that argument, so it is refused
  // here.
  if (pname == GL_TEXTURE_ENV_MODE || pname == TEXENV_PRIVATE_PNAME) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}
bool scalarParameter(GlContext* gc, GLenum pname) {
  // The range works because the magnification filter, minification filter, wrap S and wrap T
  // enumerants are consecutive, 0x2800 to 0x2803. GL_TEXTURE_BORDER_COLOR lies outside it and is
  // refused, as it needs four values.
  if ((pname >= GL_TEXTURE_MAG_FILTER && pname <= GL_TEXTURE_WRAP_T) || pname == GL_TEXTURE_PRIORITY) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}
bool scalarGen(GlContext* gc, GLenum pname) {
  // The object and eye planes have four coefficients each, so the generation mode is the one pname
  // a scalar can carry.
  if (pname == GL_TEXTURE_GEN_MODE) return true;
  __glSetError(gc, GL_INVALID_ENUM);
  return false;
}

// The queries collect their values by kind and convert them once.
void answer(GlContext* gc, int kind, const GlQueryValues& v, int count, void* out, int resultType) {
  __glConvertResult(gc, kind, v, resultType, out, count);
}

// Values come from the parameter record p, except residency, which is asked of the object o; hence
// both lookups must succeed. On an error the function returns before answer, leaving out
// unwritten.
void getTexParameter(GlContext* gc, GLenum target, GLenum pname, void* out, int resultType) {
  if (__glRejectInBegin(gc)) return;
  TexTargetParams* p = __glLookUpTextureParams(gc, target);
  TexObject* o = __glLookUpTextureObject(gc, target);
  if (!p || !o) return __glSetError(gc, GL_INVALID_ENUM);
  // Must stay ahead of the switch: p is looked up before this call but read only after it.
  __glUpdateLibTexParamsFromObject(gc, __glTexTargetIndex(target));
  GlQueryValues v{};
  // The defaults suit the enum and boolean answers; the border colour and priority cases override
  // them.
  int kind = GLQ_INT, count = 1;
  switch (pname) {
    case GL_TEXTURE_MAG_FILTER: v.i[0] = static_cast<int32_t>(p->magFilter); break;
    case GL_TEXTURE_MIN_FILTER: v.i[0] = static_cast<int32_t>(p->minFilter); break;
    case GL_TEXTURE_WRAP_S: v.i[0] = static_cast<int32_t>(p->wrapS); break;
    case GL_TEXTURE_WRAP_T: v.i[0] = static_cast<int32_t>(p->wrapT); break;
    case GL_TEXTURE_BORDER_COLOR:
      // A colour has its own kind, distinct from GLQ_FLOAT, so that the conversion can tell colour
      // components from plain floats such as the priority.
      kind = GLQ_COLOR, count = 4;
      std::memcpy(v.f, p->borderColor, sizeof p->borderColor);
      break;
    case GL_TEXTURE_PRIORITY:
      kind = GLQ_FLOAT;
      v.f[0] = p->priority;
      break;
    // Residency is worked out at the time of the query and is not kept in p.
    case GL_TEXTURE_RESIDENT: v.i[0] = QL_RefreshResident(gc, o) ? GL_TRUE : GL_FALSE; break;
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
  answer(gc, kind, v, count, out, resultType);
}

// Answers from the pipeline's state and brings the mirror up to date on the way, but just for the
// field asked about.
void getTexEnv(GlContext* gc, GLenum target, GLenum pname, void* out, int resultType) {
  if (__glRejectInBegin(gc)) return;
  if (target != GL_TEXTURE_ENV) return __glSetError(gc, GL_INVALID_ENUM);
  const UrpState& u = gc->urp;
  GlTexEnvMirror& m = gc->fe.mirror.texture.env;
  GlQueryValues v{};
  switch (pname) {
    case GL_TEXTURE_ENV_MODE:
      m.mode = u.texEnvMode;
      v.i[0] = static_cast<int32_t>(m.mode);
      return answer(gc, GLQ_INT, v, 1, out, resultType);
    case GL_TEXTURE_ENV_COLOR: {
      const float* c = u.texEnvColor;  // A, R, G, B
      // Rotates A, R, G, B into the R, G, B, A order the caller expects: c[0], the alpha, goes
      // last.
      m.color[0] = c[1], m.color[1] = c[2], m.color[2] = c[3], m.color[3] = c[0];
      std::memcpy(v.f, m.color, sizeof m.color);
      return answer(gc, GLQ_COLOR, v, 4, out, resultType);
    }
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
}

// The eye plane is answered in eye coordinates, as it was transformed when set.
void getTexGen(GlContext* gc, GLenum coord, GLenum pname, void* out, int resultType) {
  if (__glRejectInBegin(gc)) return;
  // GL_S, GL_T, GL_R and GL_Q are consecutive, so after this check coord - GL_S is an index from 0
  // to 3 into both arrays below; GL_R gives 2.
  if (coord < GL_S || coord > GL_Q) return __glSetError(gc, GL_INVALID_ENUM);
  const UrpTexGenRecord& g = gc->urp.texGen[coord - GL_S];
  GlTexGenMirror& m = gc->fe.mirror.texture.gen[coord - GL_S];
  GlQueryValues v{};
  switch (pname) {
    case GL_TEXTURE_GEN_MODE:
      m.mode = g.mode;
      v.i[0] = static_cast<int32_t>(g.mode);
      return answer(gc, GLQ_INT, v, 1, out, resultType);
    case GL_OBJECT_PLANE:
      std::memcpy(m.objectPlane, g.objectPlane, sizeof m.objectPlane);
      std::memcpy(v.f, g.objectPlane, sizeof g.objectPlane);
      return answer(gc, GLQ_FLOAT, v, 4, out, resultType);
    case GL_EYE_PLANE:
      // Copies the eye-coordinate plane, the form that __glRestoreTextureGroup later writes
      // straight back into the record.
      std::memcpy(m.eyePlane, g.eyePlaneEye, sizeof m.eyePlane);
      std::memcpy(v.f, g.eyePlaneEye, sizeof g.eyePlaneEye);
      return answer(gc, GLQ_FLOAT, v, 4, out, resultType);
    default: return __glSetError(gc, GL_INVALID_ENUM);
  }
}
}  // namespace

// Brings the whole texture mirror up to date in one pass: the parameters of both targets from
// their objects, then the environment and the four generation records from the pipeline. The
// setters for environment and generation don't write the mirror themselves, so code that reads it
// directly depends on this.
void __glRefreshTextureMirror(GlContext* gc) {
  __glUpdateLibTexParamsFromObject(gc, TEX_TARGET_1D);
  __glUpdateLibTexParamsFromObject(gc, TEX_TARGET_2D);
  const UrpState& u = gc->urp;
  GlTextureMirror& m = gc->fe.mirror.texture;
  m.env.mode = u.texEnvMode;
  const float* c = u.texEnvColor;  // A, R, G, B
  // The same rotation from A, R, G, B to R, G, B, A as in getTexEnv.
  m.env.color[0] = c[1], m.env.color[1] = c[2], m.env.color[2] = c[3], m.env.color[3] = c[0];
  for (int i = 0; i < 4; ++i) {
    const UrpTexGenRecord& g = u.texGen[i];
    m.gen[i].mode = g.mode;
    std::memcpy(m.gen[i].objectPlane, g.objectPlane, sizeof g.objectPlane);
    std::memcpy(m.gen[i].eyePlane, g.eyePlaneEye, sizeof g.eyePlaneEye);
  }
}

// The saved bindings come back first, then the parameters of the textures
// bound, through the entries that keep pipeline, mirror and object in step.
// Eye planes come back in eye coordinates, as they were saved.
void __glRestoreTextureGroup(GlContext* gc, const GlTextureMirror& s, bool params, bool env, bool gen) {
  // Each target is rebound before its parameters are set, because the parameter entries act on
  // whatever texture is bound at that moment.
  for (int t : {TEX_TARGET_1D, TEX_TARGET_2D}) {
    const TexTargetParams& p = s.params[t];
    // Nothing is rebound when the saved name is bound already. The lock taken below ends with this
    // block, before the parameter entries are called, since they take the group lock themselves.
    if (gc->tex.boundMachine && gc->tex.boundMachine[t]->name != p.name) {
      auto lock = __glLockTexGroup(gc->tex.shared);
      // A name deleted since the push and made a texture of the other
      // target cannot be bound here: the binding stays as it is, without
      // the error a glBindTexture would raise, and so do its parameters.
      if (TexObject* o = p.name ? RefTexObj(gc, p.name) : nullptr) {
        // The target is read before the reference is given back, as the object may not outlive it.
        const bool other = o->target != t;
        UnrefTexObj(gc, o);
        if (other) continue;
      }
      __glBindTexture(gc, t, p.name);
    }
    // Checked after the binding, so bindings come back even when the parameters were not asked
    // for.
    if (!params) continue;
    const GLenum target = t == TEX_TARGET_2D ? GL_TEXTURE_2D : GL_TEXTURE_1D;
    // Paired by index with pnames below; the two lists have to be kept in the same order.
    const GLint values[] = {static_cast<GLint>(p.wrapS), static_cast<GLint>(p.wrapT),
                            static_cast<GLint>(p.minFilter), static_cast<GLint>(p.magFilter)};
    const GLenum pnames[] = {GL_TEXTURE_WRAP_S, GL_TEXTURE_WRAP_T, GL_TEXTURE_MIN_FILTER, GL_TEXTURE_MAG_FILTER};
    for (int i = 0; i < 4; ++i) __glim_TexParameterivTS(gc, target, pnames[i], &values[i]);
    __glim_TexParameterfvTS(gc, target, GL_TEXTURE_BORDER_COLOR, p.borderColor);
  }
  if (env) {
    // The setters take a pointer to GLint, so the saved enum is copied into a local of that type
    // first.
    const GLint mode = static_cast<GLint>(s.env.mode);
    __glim_TexEnvivTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &mode);
    __glim_TexEnvfvTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, s.env.color);
  }
  // With gen false the condition fails at once and no coordinate is touched.
  for (int i = 0; gen && i < 4; ++i) {
    const GLint genMode = static_cast<GLint>(s.gen[i].mode);
    __glim_TexGenivTS(gc, GL_S + i, GL_TEXTURE_GEN_MODE, &genMode);
    __glim_TexGenfvTS(gc, GL_S + i, GL_OBJECT_PLANE, s.gen[i].objectPlane);
    // The eye plane is written into the record directly. Going through glTexGen would transform it
    // again by the current modelview matrix, although the saved plane is in eye coordinates
    // already.
    UrpTexGenRecord& g = gc->urp.texGen[i];
    std::memcpy(g.eyePlaneEye, s.gen[i].eyePlane, sizeof g.eyePlaneEye);
    // Has to follow the copy, so that it works from the restored plane.
    urpftsCalculateModelParams(gc, &g);
  }
  // The direct writes above bypass the setter, so the pipeline's change bits are raised by hand,
  // once for all four coordinates.
  if (gen) gc->urp.UrpChangedMask |= URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX;
  // Comes after the setters, which write to the mirror as they run.
  gc->fe.mirror.texture = s;
  for (int t : {TEX_TARGET_1D, TEX_TARGET_2D}) {  // the objects' own names and priorities stand
    // A binding skipped above leaves a texture other than the saved one in place, so the name has
    // to be read from the machine actually bound and not from s.
    gc->fe.mirror.texture.params[t].name = gc->tex.boundMachine[t]->name;
    gc->fe.mirror.texture.params[t].priority = gc->tex.boundMachine[t]->priority;
  }
}

// __glRestoreTextureGroup also uses this entry for border colours, so a restore gets the same
// clamping and marks as an application call.
void __glim_TexParameterfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texParameter(gc, target, pname, params, __QL_TexParameterfvTS);
}
void __glim_TexParameterivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texParameter(gc, target, pname, params, __QL_TexParameterivTS);
}
void __glim_TexParameterfTS(GlContext* gc, GLenum target, GLenum pname, GLfloat param) {
  // The address of param is good for one value only, which is why scalarParameter must pass the
  // pname first.
  if (scalarParameter(gc, pname)) __glim_TexParameterfvTS(gc, target, pname, &param);
}
void __glim_TexParameteriTS(GlContext* gc, GLenum target, GLenum pname, GLint param) {
  if (scalarParameter(gc, pname)) __glim_TexParameterivTS(gc, target, pname, &param);
}

void __glim_TexEnvfvTS(GlContext* gc, GLenum target, GLenum pname, const GLfloat* params) {
  texEnv(gc, target, pname, params, __QL_TexEnvfvTS);
}
void __glim_TexEnvivTS(GlContext* gc, GLenum target, GLenum pname, const GLint* params) {
  texEnv(gc, target, pname, params, __QL_TexEnvivTS);
}
void __glim_TexEnvfTS(GlContext* gc, GLenum target, GLenum pname, GLfloat param) {
  if (scalarEnv(gc, pname)) __glim_TexEnvfvTS(gc, target, pname, &param);
}
void __glim_TexEnviTS(GlContext* gc, GLenum target, GLenum pname, GLint param) {
  if (scalarEnv(gc, pname)) __glim_TexEnvivTS(gc, target, pname, &param);
}

void __glim_TexGenfvTS(GlContext* gc, GLenum coord, GLenum pname, const GLfloat* params) {
  texGen(gc, coord, pname, params, __QL_TexGenfvTS);
}
// Generation is the one group with a double form; the values reach the pipeline setter as doubles,
// without narrowing here.
void __glim_TexGendvTS(GlContext* gc, GLenum coord, GLenum pname, const GLdouble* params) {
  texGen(gc, coord, pname, params, __QL_TexGendvTS);
}
void __glim_TexGenivTS(GlContext* gc, GLenum coord, GLenum pname, const GLint* params) {
  texGen(gc, coord, pname, params, __QL_TexGenivTS);
}
void __glim_TexGenfTS(GlContext* gc, GLenum coord, GLenum pname, GLfloat param) {
  if (scalarGen(gc, pname)) __glim_TexGenfvTS(gc, coord, pname, &param);
}
void __glim_TexGendTS(GlContext* gc, GLenum coord, GLenum pname, GLdouble param) {
  if (scalarGen(gc, pname)) __glim_TexGendvTS(gc, coord, pname, &param);
}
void __glim_TexGeniTS(GlContext* gc, GLenum coord, GLenum pname, GLint param) {
  if (scalarGen(gc, pname)) __glim_TexGenivTS(gc, coord, pname, &param);
}

void __glim_GetTexParameterfvTS(GlContext* gc, GLenum target, GLenum pname, GLfloat* out) {
  getTexParameter(gc, target, pname, out, GLQ_RESULT_FLOAT);
}
void __glim_GetTexParameterivTS(GlContext* gc, GLenum target, GLenum pname, GLint* out) {
  getTexParameter(gc, target, pname, out, GLQ_RESULT_INT);
}
void __glim_GetTexEnvfvTS(GlContext* gc, GLenum target, GLenum pname, GLfloat* out) {
  getTexEnv(gc, target, pname, out, GLQ_RESULT_FLOAT);
}
void __glim_GetTexEnvivTS(GlContext* gc, GLenum target, GLenum pname, GLint* out) {
  getTexEnv(gc, target, pname, out, GLQ_RESULT_INT);
}
void __glim_GetTexGenfvTS(GlContext* gc, GLenum coord, GLenum pname, GLfloat* out) {
  getTexGen(gc, coord, pname, out, GLQ_RESULT_FLOAT);
}
// The values are collected as floats; GLQ_RESULT_DOUBLE makes the conversion write doubles,
// matching the type of out.
void __glim_GetTexGendvTS(GlContext* gc, GLenum coord, GLenum pname, GLdouble* out) {
  getTexGen(gc, coord, pname, out, GLQ_RESULT_DOUBLE);
}
void __glim_GetTexGenivTS(GlContext* gc, GLenum coord, GLenum pname, GLint* out) {
  getTexGen(gc, coord, pname, out, GLQ_RESULT_INT);
}
