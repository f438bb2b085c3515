// The front end's light, light-model and material setters. Each calls the
// pipeline's entry; when that recorded an error it clears urpError and leaves
// the change words alone, otherwise it marks the change items of the
// parameter and picks the buffer procedures. The scalar forms check their name
// and go through the current immediate table with the address of the value.
#include <cstring>
#include "oglnt/frontend/glsetters.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urplight.h"

namespace {
using fe::failed, fe::mark, fe::pickAll;
// Looks the table up at each call, so a scalar setter reaches whichever vector entry is installed
// at that moment.
const GlDispatchTable* immediate(GlContext* gc) { return gc->dispatch.GlCurrentImmedTable; }

// The per-light change item of a parameter name, before the light number is added.
int lightItemBase(GLenum name) {
  // Each base is the item of light 0, and lightSet adds the light's number. The default also
  // catches unknown names, so this must be called only after the pipeline has accepted the name.
  switch (name) {
    case GL_AMBIENT: return GLCHG_LIGHT_AMBIENT;
    case GL_DIFFUSE: return GLCHG_LIGHT_DIFFUSE;
    case GL_SPECULAR: return GLCHG_LIGHT_SPECULAR;
    case GL_POSITION: return GLCHG_LIGHT_POSITION;
    case GL_SPOT_DIRECTION: return GLCHG_LIGHT_SPOT_DIRECTION;
    case GL_SPOT_EXPONENT: return GLCHG_LIGHT_SPOT_EXPONENT;
    case GL_SPOT_CUTOFF: return GLCHG_LIGHT_SPOT_CUTOFF;
    case GL_CONSTANT_ATTENUATION: return GLCHG_LIGHT_CONSTANT_ATTENUATION;
    case GL_LINEAR_ATTENUATION: return GLCHG_LIGHT_LINEAR_ATTENUATION;
    default: return GLCHG_LIGHT_QUADRATIC_ATTENUATION;
  }
}
void lightSet(GlContext* gc, GLenum light, GLenum name) {
  // This test must come before the item is computed: a light or name the pipeline refused would
  // otherwise give an item number belonging to something else.
  if (failed(gc)) return;
  // The items of one parameter are consecutive by light: GL_DIFFUSE on GL_LIGHT2 marks
  // GLCHG_LIGHT_DIFFUSE + 2.
  mark(gc, static_cast<GlChangeItem>(lightItemBase(name) + static_cast<int>(light - GL_LIGHT0)));
  // The group item is marked as well as the exact one, whichever light changed.
  mark(gc, GLCHG_LIGHTS);
  pickAll(gc);
}
// True for the five one-value parameters, whose enum values are consecutive from GL_SPOT_EXPONENT
// to GL_QUADRATIC_ATTENUATION. Colours, position and spot direction lie below that range.
bool singleLightName(GLenum name) { return name >= GL_SPOT_EXPONENT && name <= GL_QUADRATIC_ATTENUATION; }

void lightModelSet(GlContext* gc, GLenum name) {
  if (failed(gc)) return;
  // Whatever is neither of the two flags counts as the ambient colour, which relies on the
  // pipeline having refused unknown names already.
  mark(gc, name == GL_LIGHT_MODEL_LOCAL_VIEWER ? GLCHG_LIGHT_MODEL_LOCAL_VIEWER
           : name == GL_LIGHT_MODEL_TWO_SIDE   ? GLCHG_LIGHT_MODEL_TWO_SIDE
                                               : GLCHG_LIGHT_MODEL_AMBIENT);
  pickAll(gc);
}
// Leaves out GL_LIGHT_MODEL_AMBIENT, which takes four values and so has no scalar form.
bool singleLightModelName(GLenum name) { return name == GL_LIGHT_MODEL_LOCAL_VIEWER || name == GL_LIGHT_MODEL_TWO_SIDE; }

// The material's change items are per parameter, whatever the face.
void materialSet(GlContext* gc, GLenum name) {
  if (failed(gc)) return;
  pickAll(gc);
  switch (name) {
    case GL_AMBIENT: mark(gc, GLCHG_MATERIAL_AMBIENT); break;
    case GL_DIFFUSE: mark(gc, GLCHG_MATERIAL_DIFFUSE); break;
    case GL_SPECULAR: mark(gc, GLCHG_MATERIAL_SPECULAR); break;
    case GL_EMISSION: mark(gc, GLCHG_MATERIAL_EMISSION); break;
    case GL_SHININESS: mark(gc, GLCHG_MATERIAL_SHININESS); break;
    // One name sets two parameters here, so both of their items are marked.
    case GL_AMBIENT_AND_DIFFUSE: mark(gc, GLCHG_MATERIAL_AMBIENT), mark(gc, GLCHG_MATERIAL_DIFFUSE); break;
    case GL_COLOR_INDEXES: mark(gc, GLCHG_MATERIAL_INDEXES); break;
  }
  mark(gc, GLCHG_MATERIAL);
}

// Turns the pipeline's alpha-first order into the API's red, green, blue, alpha, scaling on the
// way: {1, 0.25, 0.5, 0.75} with scale 1 becomes {0.25, 0.5, 0.75, 1}. The arrays must not
// overlap, because out[0] is written before argb[0] is read.
void rgbaOf(float out[4], const float argb[4], float scale) {
  out[0] = argb[1] * scale, out[1] = argb[2] * scale, out[2] = argb[3] * scale, out[3] = argb[0] * scale;
}
}  // namespace

void __glimql_LightfvTS(GlContext* gc, GLenum light, GLenum name, const GLfloat* values) {
  __QL_LightfvTS(gc, light, name, values);
  lightSet(gc, light, name);
}
void __glimql_LightivTS(GlContext* gc, GLenum light, GLenum name, const GLint* values) {
  __QL_LightivTS(gc, light, name, values);
  lightSet(gc, light, name);
}
void __glimql_LightfTS(GlContext* gc, GLenum light, GLenum name, GLfloat value) {
  if (__glRejectInBegin(gc)) return;
  // The name is tested before the address of a single float is handed on, as the vector entry
  // would read three or four values for a vector parameter. The light number is not tested here
  // and goes on to that entry.
  if (!singleLightName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  immediate(gc)->Lightfv(gc, light, name, &value);
}
void __glimql_LightiTS(GlContext* gc, GLenum light, GLenum name, GLint value) {
  if (__glRejectInBegin(gc)) return;
  if (!singleLightName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  // The value stays an integer and takes the integer entry, so any conversion is left to that
  // path.
  immediate(gc)->Lightiv(gc, light, name, &value);
}

void __glimql_LightModelfvTS(GlContext* gc, GLenum name, const GLfloat* values) {
  __QL_LightModelfvTS(gc, name, values);
  lightModelSet(gc, name);
}
void __glimql_LightModelivTS(GlContext* gc, GLenum name, const GLint* values) {
  // The integer form converts here and then joins the float form. The ambient mapping sends
  // 2147483647 to 1.0 and -2147483648 to -1.0. For the other names the remaining three entries
  // stay 0.
  float v[4] = {};
  if (name == GL_LIGHT_MODEL_AMBIENT) {
    // Signed integer colour components onto -1..1: (2c + 1) / (2^32 - 1).
    for (int i = 0; i < 4; ++i) v[i] = static_cast<float>((2.0 * values[i] + 1.0) / 4294967295.0);
  } else {
    // Only the first value may be read: __glimql_LightModeliTS passes the address of a single
    // integer.
    v[0] = static_cast<float>(values[0]);
  }
  // The float setter makes the pipeline call, the error test and the marks, so nothing is marked
  // here a second time.
  __glimql_LightModelfvTS(gc, name, v);
}
void __glimql_LightModelfTS(GlContext* gc, GLenum name, GLfloat value) {
  if (__glRejectInBegin(gc)) return;
  if (!singleLightModelName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  immediate(gc)->LightModelfv(gc, name, &value);
}
void __glimql_LightModeliTS(GlContext* gc, GLenum name, GLint value) {
  if (__glRejectInBegin(gc)) return;
  if (!singleLightModelName(name)) return __glSetError(gc, GL_INVALID_ENUM);
  immediate(gc)->LightModeliv(gc, name, &value);
}

void __glimql_MaterialfvTS(GlContext* gc, GLenum face, GLenum name, const GLfloat* values) {
  __QL_MaterialfvTS(gc, face, name, values);
  // materialSet gets no face: the change items do not tell front from back, so a change to either
  // face marks the same ones.
  materialSet(gc, name);
}
void __glimql_MaterialivTS(GlContext* gc, GLenum face, GLenum name, const GLint* values) {
  __QL_MaterialivTS(gc, face, name, values);
  materialSet(gc, name);
}
// glMaterial is legal between glBegin and glEnd: no Begin test.
void __glimql_MaterialfTS(GlContext* gc, GLenum face, GLenum name, GLfloat value) {
  // Shininess is the only one-value material parameter; any other name would make the vector entry
  // read past the single value.
  if (name != GL_SHININESS) return __glSetError(gc, GL_INVALID_ENUM);
  immediate(gc)->Materialfv(gc, face, name, &value);
}
void __glimql_MaterialiTS(GlContext* gc, GLenum face, GLenum name, GLint value) {
  if (name != GL_SHININESS) return __glSetError(gc, GL_INVALID_ENUM);
  immediate(gc)->Materialiv(gc, face, name, &value);
}

// Copies the pipeline's lighting state into the mirror, whole, even when a query wants one value.
// The setters above do not store into the mirror, so a reader must call this first. The shade
// model is not touched, as its own setter keeps it.
void __glRefreshLightingMirror(GlContext* gc) {
  // Runs before anything is read, so that whatever it changes in the pipeline's state is part of
  // the copy.
  urpftsTrackColorMaterial(gc);
  const UrpState& u = gc->urp;
  GlLightingMirror& m = gc->fe.mirror.lighting;
  m.colorMaterialFace = u.colorMaterialFace;
  m.colorMaterialParam = u.colorMaterialMode;
  rgbaOf(m.lightModelAmbient, u.lightModelAmbient, 1.0f);
  m.localViewer = u.localViewer ? GL_TRUE : GL_FALSE;
  // No flag is read for two-sided lighting: it shows in the sign the pipeline applies to the back
  // face's normal, negative when it is on.
  m.twoSide = u.v[0].back.normalSign < 0 ? GL_TRUE : GL_FALSE;
  // The current material lives in the current vertex. Front goes to index 0 and back to index 1,
  // the order materialValues relies on.
  const UrpVertex* v = u.currentVertex;
  const UrpMaterial* blocks[2] = {&v->front, &v->back};
  for (int f = 0; f < 2; ++f) {
    const UrpMaterial& s = *blocks[f];
    GlMaterialMirror& d = m.material[f];
    // The pipeline keeps material colours multiplied by 256, so a stored 128 reads back as 0.5.
    // The light and light-model colours below and above carry no such factor and use 1.0.
    const float k = 1.0f / 256.0f;
    rgbaOf(d.ambient, s.ambient, k), rgbaOf(d.diffuse, s.diffuse, k);
    rgbaOf(d.specular, s.specular, k), rgbaOf(d.emission, s.emission, k);
    d.shininess = s.shininess;
    // Ambient, diffuse, specular is the order in which a GL_COLOR_INDEXES query hands the three
    // out.
    d.indexes[0] = s.ambientIndex, d.indexes[1] = s.diffuseIndex, d.indexes[2] = s.specularIndex;
  }
  for (int i = 0; i < 8; ++i) {
    const UrpLight& s = u.lights[i];
    GlLightMirror& d = m.light[i];
    rgbaOf(d.ambient, s.ambient, 1.0f), rgbaOf(d.diffuse, s.diffuse, 1.0f), rgbaOf(d.specular, s.specular, 1.0f);
    // The copy length is the mirror field's size, so the pipeline's field must be at least as
    // long.
    std::memcpy(d.position, s.eyePosition, sizeof d.position);
    std::memcpy(d.spotDirection, s.eyeSpotDirection, sizeof d.spotDirection);
    d.spotExponent = s.spotExponent, d.spotCutoff = s.spotCutoff;
    d.constantAttenuation = s.constantAttenuation;
    d.linearAttenuation = s.linearAttenuation;
    d.quadraticAttenuation = s.quadraticAttenuation;
  }
}
