// The front end's copy of the GL state, group by group as glPushAttrib saves
// it, and the change words that say at which attribute-stack levels each
// item changed. Groups are added here as their setters are built.
#pragma once
#include <GL/gl.h>
#include <cstdint>
#include "oglnt/image/pixel.h"
#include "oglnt/image/texobj.h"
#include "oglnt/urp/urpeval.h"
#include "oglnt/frontend/glattrib.h"
#include "oglnt/urp/urpfeedback.h"
#include "oglnt/urp/urparray.h"

struct GlContext;

enum GlChangeItem : int32_t {
  GLCHG_ALWAYS = -1,
#define GLCHG(number, name, count) GLCHG_##name = number,
#include "glchange.def"
#undef GLCHG
};
// The last item and its words: the table runs without gaps.
constexpr int32_t GLCHG_COUNT = [] {
  int32_t next = 1;
#define GLCHG(number, name, count) next = (number) == next ? next + (count) : -1000;
#include "glchange.def"
#undef GLCHG
  return next - 1;
}();
static_assert(GLCHG_COUNT == 149, "change items 1..149, in order, without gaps");

// One byte a capability (1 enabled), in this order.
struct GlEnableMirror {
  GLboolean normalize;
  uint32_t clipPlanes;  // bit i: GL_CLIP_PLANEi
  GLboolean lighting, colorMaterial;
  GLboolean light[8];
  GLboolean map1[9], map2[9];
  GLboolean autoNormal, texture1D, texture2D;
  GLboolean texGen[4];  // s, t, r, q: nonzero when enabled
  GLboolean alphaTest, blend, dither, colorLogicOp, indexLogicOp, polygonSmooth, polygonStipple, cullFace, depthTest,
      lineSmooth, lineStipple, fog, pointSmooth, scissorTest, stencilTest;
};

struct GlViewportMirror {
  float x, y, width, height;
  double depthNear, depthFar;  // as the application passed them
  float depthScale, depthOffset;
};

struct GlStencilMirror {
  GLenum function;
  GLint clear, reference;
  GLuint valueMask;
  GLenum fail, depthFail, depthPass;
  GLuint writemask;
};

struct GlDepthMirror {
  GLenum function;
  double clear;
  GLboolean writemask;
};

struct GlColorBufferMirror {
  GLenum alphaFunction;
  float alphaReference;  // 0..1
  GLenum blendSrc, blendDst;
  GLenum logicOp;
  float clearColor[4];
  float clearIndex;
  GLuint indexWritemask;
  GLboolean colorWritemask[4];
  GLenum drawBuffer, drawBufferMode;  // drawn to, and asked for
};

struct GlHintMirror {
  GLenum perspectiveCorrection, pointSmooth, lineSmooth, polygonSmooth, fog;
};

struct GlScissorMirror {
  GLint x, y, width, height;
};

struct GlLineMirror {
  float width;
  GLushort stipple;
  GLint repeat;
};

struct GlPolygonMirror {
  GLenum frontMode, backMode, cullFace, frontFace;
};

struct GlMaterialMirror {
  float ambient[4], diffuse[4], specular[4], emission[4];  // red, green, blue, alpha in GL units
  float shininess;
  float indexes[3];  // ambient, diffuse, specular
};

struct GlLightMirror {
  float ambient[4], diffuse[4], specular[4];  // red, green, blue, alpha
  float position[4];
  float spotDirection[3];
  float spotExponent, spotCutoff;
  float constantAttenuation, linearAttenuation, quadraticAttenuation;
};

// The lighting group. Past the head the fields are copied from the pipeline
// when they are read (__glRefreshLightingMirror).
struct GlLightingMirror {
  GLenum colorMaterialFace, colorMaterialParam, shadeModel;
  float lightModelAmbient[4];  // red, green, blue, alpha
  GLboolean localViewer, twoSide;
  GlMaterialMirror material[2];  // front, back
  GlLightMirror light[8];
};

struct GlFogMirror {
  GLenum mode;
  float color[4];  // red, green, blue, alpha
  float density, start, end, index;
};

struct GlCurrentMirror {
  float rasterTexCoord[4];
  float rasterDistance;
  float rasterPos[4];  // w, x, y, z
  GLboolean rasterPosValid;
  float listRestoreColor[4];
  float index;
  float color[4];  // red, green, blue, alpha in GL units
  float normal[3];
  float texCoord[4];
  GLboolean edgeFlag;
};

struct GlListMirror {
  GLuint base;  // glListBase
};

struct GlStateMirror {
  GlEnableMirror enables;
  GlHintMirror hints;
  GlViewportMirror viewport;
  GlScissorMirror scissor;
  GLenum matrixMode;
  GlLineMirror line;
  float pointSize;
  GlPolygonMirror polygon;
  uint32_t polygonStipple[32];  // the 32 x 32 pattern as unpacked, 4 bytes a row
  GlLightingMirror lighting;
  GlFogMirror fog;
  GlStencilMirror stencil;
  GlDepthMirror depth;
  GlColorBufferMirror colorBuffer;
  float accumClear[4];  // red, green, blue, alpha, -1..1
  GlPixelMirror pixel;
  GlTextureMirror texture;
  GlCurrentMirror current;
  GlListMirror list;
  UrpEvalGrid evalGrid;  // the grids as glMapGrid set them
};

// The client attribute stack: the pixel store modes and the vertex arrays,
// saved by value, so that a push needs no storage of its own.
constexpr int GL_CLIENT_ATTRIB_DEPTH = 16;
struct GlClientAttribRecord {
  GLbitfield mask;
  PixStoreModes pack, unpack;
  UrpClientArrays arrays;
  uint32_t enables, engine, lanes;
};
struct GlClientAttribStack {
  GlClientAttribRecord records[GL_CLIENT_ATTRIB_DEPTH];
  int32_t depth;
};

struct GlFrontState {
  GlStateMirror mirror;
  uint32_t attribLevelBit;  // 1 << attribute-stack depth
  uint32_t changeWords[GLCHG_COUNT + 1];  // indexed by GlChangeItem; word 0 unused
  void (*pickAllProcs)(GlContext* gc);
  void (*pickBufferProcs)(GlContext* gc);
  uint32_t convertedStipple[32];  // the polygon stipple as the board and the software take it
  UrpFeedbackBuffer feedback;
  UrpSelectBuffer select;
  GlAttribStack attrib;
  GlClientAttribStack clientAttrib;
};

// Marks a change item at the current attribute-stack level.
inline void __glMarkChange(GlFrontState& fe, GlChangeItem item) { fe.changeWords[item] |= fe.attribLevelBit; }
// The defaults of OpenGL 1.1 for the groups above; level bit 1, no changes.
void __glInitStateMirror(GlContext* gc);
// Copies the pipeline's light, material and light-model state into the
// lighting group, as GL stores it.
void __glRefreshLightingMirror(GlContext* gc);
// The defaults of the groups the pipeline's setters mirror.
void __glInitFrontEndDefaults(GlContext* gc);
// Copies into the enable mirror the capabilities the pipeline keeps as flags.
void __glRebuildEnables(GlContext* gc);
// The render-mode descriptors of a new context.
void __glInitFeedback(GlContext* gc);
void __glInitSelect(GlContext* gc);
