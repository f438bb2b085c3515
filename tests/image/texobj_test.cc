// Texture objects on current contexts: the name space (reserved ranges, the
// name table, reference counts), binding, which loads the pipeline and the
// mirror from the object's parameters, deletion, sharing between contexts,
// and the allocation failures of binding and name reservation.
#include <climits>
#include <cstring>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "oglnt/image/texlevel.h"

namespace {
class Textures : public CurrentContext {
 protected:
  GLenum takeError() {
    const GLenum e = gc->glError;
    gc->glError = gc->urpError = 0;
    return e;
  }
  std::vector<GLuint> gen(GlContext* g, int n) {
    std::vector<GLuint> names(n, 0xDEAD);
    __glim_GenTexturesTS(g, n, names.data());
    return names;
  }
  void del(GlContext* g, std::vector<GLuint> names) {
    __glim_DeleteTexturesTS(g, static_cast<GLsizei>(names.size()), names.data());
  }
  // The reserved ranges as {first, count} pairs.
  std::vector<std::pair<uint32_t, uint32_t>> ranges(GlContext* g) {
    std::vector<std::pair<uint32_t, uint32_t>> out;
    for (const GlNameRange* r = g->tex.shared->ranges; r; r = r->next) out.push_back({r->first, r->count});
    return out;
  }
  TexObject* object(GlContext* g, uint32_t name) {
    TexObject* o = RefTexObj(g, name);
    UnrefTexObj(g, o);
    return o;
  }
  GlContext* sharedContext() {
    GlContext* b = create();
    EXPECT_NE(b, nullptr);
    EXPECT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(gc), reinterpret_cast<HGLRC>(b)));
    return b;
  }
};

using Ranges = std::vector<std::pair<uint32_t, uint32_t>>;

// glGenTextures appends to an existing range, merges ranges that meet and
// never goes back below the first range.
TEST_F(Textures, NameReservationFollowsTheRanges) {
  struct Case {
    const char* name;
    std::vector<GLuint> deleted;  // after generating three names
    int n;
    std::vector<GLuint> names;
    Ranges after;
  } cases[] = {
      {"fresh", {}, 3, {4, 5, 6}, {{1, 6}}},
      {"gap of one fits and merges", {2}, 1, {2}, {{1, 3}}},
      {"below the first range is not reused", {1}, 1, {4}, {{2, 3}}},
      {"empty chain starts again at 1", {1, 2, 3}, 2, {1, 2}, {{1, 2}}},
      {"gap too small: after the next range", {2}, 2, {4, 5}, {{1, 1}, {3, 3}}},
      {"zero names", {}, 0, {}, {{1, 3}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexSharedState* s = gc->tex.shared;
    __glFreeChain(gc, s->ranges);
    s->ranges = nullptr;
    EXPECT_EQ(gen(gc, 3), (std::vector<GLuint>{1, 2, 3}));
    del(gc, c.deleted);
    EXPECT_EQ(gen(gc, c.n), c.names);
    EXPECT_EQ(ranges(gc), c.after);
    EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// A name a program binds without glGenTextures is in use from its first bind
// until deleted: glGenTextures hands out none of them.
TEST_F(Textures, BoundNamesAreNotHandedOut) {
  struct Case {
    const char* name;
    std::vector<GLuint> bound, deleted, rebound;  // by hand, in this order
    std::vector<GLuint> names;                    // then four generated
  } cases[] = {
      {"bound 1 to 3", {1, 2, 3}, {}, {}, {4, 5, 6, 7}},
      {"bound apart: the gap between fits", {2, 9}, {}, {}, {3, 4, 5, 6}},
      {"bound, deleted, one bound again", {1, 2}, {1, 2}, {1}, {2, 3, 4, 5}},
      {"bound and deleted: free again", {3}, {3}, {}, {1, 2, 3, 4}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TexSharedState* s = gc->tex.shared;
    del(gc, {1, 2, 3, 4, 5, 6, 7, 8, 9});
    __glFreeChain(gc, s->ranges);
    s->ranges = nullptr;
    for (GLuint n : c.bound) __glim_BindTextureTS(gc, GL_TEXTURE_2D, n);
    del(gc, c.deleted);
    for (GLuint n : c.rebound) __glim_BindTextureTS(gc, GL_TEXTURE_2D, n);
    __glim_BindTextureTS(gc, GL_TEXTURE_2D, 0);
    EXPECT_EQ(gen(gc, 4), c.names);
    EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Out of names is GL_OUT_OF_MEMORY with nothing written; bad counts and calls
// inside glBegin record their errors and reserve nothing.
TEST_F(Textures, NameReservationRefusals) {
  TexSharedState* s = gc->tex.shared;
  s->ranges = static_cast<GlNameRange*>(__glCalloc(gc, 1, sizeof(GlNameRange)));
  *s->ranges = GlNameRange{nullptr, 1, INT32_MAX - 1};
  EXPECT_EQ(gen(gc, 1), (std::vector<GLuint>{INT32_MAX}));
  EXPECT_EQ(gen(gc, 1), (std::vector<GLuint>{0xDEAD}));
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
  EXPECT_EQ(ranges(gc), (Ranges{{1, INT32_MAX}}));

  GLuint name = 0xDEAD;
  __glim_GenTexturesTS(gc, -1, &name);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_INVALID_VALUE));
  gc->urp.flags.pf |= URP_PF_IN_BEGIN;
  __glim_GenTexturesTS(gc, 1, &name);
  EXPECT_EQ(name, 0xDEADu);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
  EXPECT_EQ(ranges(gc), (Ranges{{1, INT32_MAX}}));
}

// glDeleteTextures cuts its array into runs of consecutive names; a 0 ends a
// run. Names that were never bound have no object; bound ones lose it.
TEST_F(Textures, DeletionByRuns) {
  gen(gc, 10);
  for (GLuint n : {5u, 6u, 7u, 9u}) __glim_BindTextureTS(gc, GL_TEXTURE_2D, n);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 0);
  del(gc, {5, 6, 0, 9});
  EXPECT_EQ(ranges(gc), (Ranges{{1, 4}, {7, 2}, {10, 1}}));
  EXPECT_EQ(__glim_IsTextureTS(gc, 5), GL_FALSE);
  EXPECT_EQ(__glim_IsTextureTS(gc, 6), GL_FALSE);
  EXPECT_EQ(__glim_IsTextureTS(gc, 7), GL_TRUE);
  EXPECT_EQ(__glim_IsTextureTS(gc, 9), GL_FALSE);
  // A run over names never reserved, and the bound texture: back to the default.
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 7);
  del(gc, {7, 8, 9, 10, 11, 12});
  EXPECT_EQ(ranges(gc), (Ranges{{1, 4}}));
  EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_2D], &gc->tex.defaults[TEX_TARGET_2D]);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].name, 0u);
  EXPECT_EQ(__glim_IsTextureTS(gc, 7), GL_FALSE);
  del(gc, {});
  __glim_DeleteTexturesTS(gc, -1, nullptr);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_INVALID_VALUE));
}

TEST_F(Textures, BindCreatesObjectsOfOneTarget) {
  EXPECT_EQ(__glim_IsTextureTS(gc, 3), GL_FALSE);  // generated or not, never bound
  gen(gc, 3);
  EXPECT_EQ(__glim_IsTextureTS(gc, 3), GL_FALSE);
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 3);
  TexObject* o = gc->tex.boundObject[TEX_TARGET_1D];
  ASSERT_NE(o, &gc->tex.defaults[TEX_TARGET_1D]);
  EXPECT_EQ(o->refCount, 2);
  EXPECT_EQ(o->target, TEX_TARGET_1D);
  EXPECT_EQ(o->machine.dimension, 1);
  EXPECT_EQ(gc->tex.boundMachine[TEX_TARGET_1D], &o->machine);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_1D].name, 3u);
  EXPECT_EQ(__glim_IsTextureTS(gc, 3), GL_TRUE);
  EXPECT_EQ(__glim_IsTextureTS(gc, 0), GL_FALSE);
  EXPECT_EQ(o->refCount, 2);  // the lookup's reference went back
  // Binding it again changes no count; to the other target is refused.
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 3);
  EXPECT_EQ(o->refCount, 2);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 3);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(o->refCount, 2);
  EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_1D], o);
  EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_2D], &gc->tex.defaults[TEX_TARGET_2D]);

  struct Refusal {
    GLenum target;
    bool inBegin;
    GLenum error;
  } refusals[] = {{GL_PROXY_TEXTURE_2D, false, GL_INVALID_ENUM},
                  {GL_TEXTURE, false, GL_INVALID_ENUM},
                  {GL_TEXTURE_1D, true, GL_INVALID_OPERATION}};
  for (const Refusal& r : refusals) {
    if (r.inBegin) gc->urp.flags.pf |= URP_PF_IN_BEGIN;
    __glim_BindTextureTS(gc, r.target, 9);
    gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
    EXPECT_EQ(takeError(), r.error);
    EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_1D], o);
    EXPECT_EQ(__glim_IsTextureTS(gc, 9), GL_FALSE);
  }
}

// glTexParameter stores into the pipeline, the mirror and the bound object;
// binding loads pipeline and mirror from the object, so each keeps its own and a new
// object starts from the defaults, whatever was bound before.
TEST_F(Textures, ParametersStayWithTheirObject) {
  const UrpTexParams& live = gc->urp.texParams[1];
  const GLfloat border[4] = {0.5f, 0, 0, 2.0f};
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 1);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  __glim_TexParameterfTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, static_cast<GLfloat>(GL_CLAMP));
  __glim_TexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, border);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(live.boardMin, 0x400000u);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 2);
  EXPECT_EQ(live.minFilter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
  EXPECT_EQ(live.boardMin, 0x200000u);
  EXPECT_EQ(live.wrapS, static_cast<GLenum>(GL_REPEAT));
  EXPECT_EQ(live.border[0], 0.0f);
  EXPECT_EQ(gc->urp.UrpChangedMask & URP_CHG_TEXTURE, URP_CHG_TEXTURE);
  EXPECT_TRUE(gc->render.tableBits & GL_TEXTURE_CHANGED);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);

  const TexMachine& one = object(gc, 1)->machine;
  EXPECT_EQ(one.minFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(one.wrapS, static_cast<GLenum>(GL_CLAMP));
  EXPECT_EQ(one.borderColor[0], 0.5f);  // red first in the object
  EXPECT_EQ(one.borderColor[3], 1.0f);  // clamped
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 1);
  EXPECT_EQ(live.minFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(live.boardMin, 0x400000u);
  EXPECT_EQ(live.magFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(live.borderTexel, 0xFF7F0000u);
  GLint wrap = 0, min = 0;
  GLfloat color[4] = {};
  __glim_GetTexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
  __glim_GetTexParameterivTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &min);
  __glim_GetTexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, color);
  EXPECT_EQ(wrap, GL_CLAMP);
  EXPECT_EQ(min, GL_LINEAR);
  EXPECT_EQ(color[0], 0.5f);
  EXPECT_EQ(color[3], 1.0f);
  const TexMachine& two = object(gc, 2)->machine;
  EXPECT_EQ(two.magFilter, static_cast<GLenum>(GL_NEAREST));
  EXPECT_EQ(two.minFilter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
  // The 1D target's parameters are not touched by 2D binds.
  EXPECT_EQ(gc->urp.texParams[0].minFilter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
  GLint binding = 0;
  __glim_GetIntegervTS(gc, GL_TEXTURE_BINDING_2D, &binding);
  EXPECT_EQ(binding, 1);
}

// What a setter stores and marks, read back through the queries.
TEST_F(Textures, SettersMarkTheirItemsAndQueriesAnswer) {
  struct Case {
    const char* name;
    std::function<void(GlContext*)> set;
    GlChangeItem item;
    bool textureChanged;
    std::function<bool(GlContext*)> holds;
  } cases[] = {
      {"env mode", [](GlContext* g) { __glim_TexEnviTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); },
       GLCHG_TEX_ENV_MODE, true,
       [](GlContext* g) {
         GLint v = 0;
         __glim_GetTexEnvivTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &v);
         return v == GL_DECAL;
       }},
      {"env private pname", [](GlContext* g) { __glim_TexEnviTS(g, GL_TEXTURE_ENV, TEXENV_PRIVATE_PNAME, 7); },
       GLCHG_TEX_ENV_MODE, true, [](GlContext* g) { return g->urp.texEnvMode == GL_DECAL; }},  // as the case before left it
      {"env colour",
       [](GlContext* g) {
         const GLfloat c[4] = {0.25f, 0.5f, 0.75f, 1.0f};
         __glim_TexEnvfvTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, c);
       },
       GLCHG_TEX_ENV_COLOR, true,
       [](GlContext* g) {
         GLfloat v[4] = {};
         __glim_GetTexEnvfvTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, v);
         return v[0] == 0.25f && v[1] == 0.5f && v[2] == 0.75f && v[3] == 1.0f;
       }},
      {"gen mode", [](GlContext* g) { __glim_TexGeniTS(g, GL_T, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); },
       GLCHG_TEXGEN, false,
       [](GlContext* g) {
         GLdouble v = 0;
         __glim_GetTexGendvTS(g, GL_T, GL_TEXTURE_GEN_MODE, &v);
         return v == GL_SPHERE_MAP;
       }},
      {"gen object plane",
       [](GlContext* g) {
         const GLint p[4] = {1, 2, 3, 4};
         __glim_TexGenivTS(g, GL_R, GL_OBJECT_PLANE, p);
       },
       GLCHG_TEXGEN, false,
       [](GlContext* g) {
         GLint v[4] = {};
         __glim_GetTexGenivTS(g, GL_R, GL_OBJECT_PLANE, v);
         return v[0] == 1 && v[3] == 4;
       }},
      {"gen eye plane under the identity",
       [](GlContext* g) {
         const GLdouble p[4] = {0, 0, 2, 1};
         __glim_TexGendvTS(g, GL_Q, GL_EYE_PLANE, p);
       },
       GLCHG_TEXGEN, false,
       [](GlContext* g) {
         GLfloat v[4] = {};
         __glim_GetTexGenfvTS(g, GL_Q, GL_EYE_PLANE, v);
         return v[2] == 2.0f && v[3] == 1.0f;
       }},
      {"mag filter", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, GL_NEAREST); },
       GLCHG_TEX_MAG_FILTER, true,
       [](GlContext* g) {
         GLfloat v = 0;
         __glim_GetTexParameterfvTS(g, GL_TEXTURE_1D, GL_TEXTURE_MAG_FILTER, &v);
         return v == GL_NEAREST && g->tex.boundMachine[TEX_TARGET_1D]->magFilter == GL_NEAREST;
       }},
      {"min filter from a float", [](GlContext* g) { __glim_TexParameterfTS(g, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, 9729.5f); },
       GLCHG_TEX_MIN_FILTER, true,
       [](GlContext* g) { return g->fe.mirror.texture.params[TEX_TARGET_2D].minFilter == GL_LINEAR; }},
      {"wrap t", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP); },
       GLCHG_TEX_WRAP, true,
       [](GlContext* g) { return g->tex.boundMachine[TEX_TARGET_2D]->wrapT == GL_CLAMP; }},
      {"integer border",
       [](GlContext* g) {
         const GLint c[4] = {INT32_MAX, 0, -5, INT32_MIN};
         __glim_TexParameterivTS(g, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, c);
       },
       GLCHG_TEX_BORDER_COLOR, true,
       [](GlContext* g) {
         const float* b = g->tex.boundMachine[TEX_TARGET_2D]->borderColor;
         GLint v[4] = {};
         __glim_GetTexParameterivTS(g, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, v);
         return b[0] == 1.0f && b[1] > 0.0f && b[1] < 1e-9f && b[2] == 0.0f && b[3] == 0.0f && v[0] == INT32_MAX;
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::memset(gc->fe.changeWords, 0, sizeof gc->fe.changeWords);
    gc->render.tableBits &= ~GL_TEXTURE_CHANGED;
    c.set(gc);
    EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
    EXPECT_NE(gc->fe.changeWords[c.item], 0u);
    EXPECT_EQ((gc->render.tableBits & GL_TEXTURE_CHANGED) != 0, c.textureChanged);
    if (c.item >= GLCHG_TEX_BORDER_COLOR && c.item <= GLCHG_TEX_WRAP) { EXPECT_NE(gc->fe.changeWords[GLCHG_TEX_PARAMETER], 0u); }
    EXPECT_TRUE(c.holds(gc));
    EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  }
}

// Bad targets, pnames and values, and calls inside glBegin: the error, and
// not a byte changed of the pipeline's texture state, the mirror or the object.
TEST_F(Textures, BadArgumentsChangeNothing) {
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 3);
  struct Case {
    const char* name;
    std::function<void(GlContext*)> call;
    GLenum error;
    bool inBegin = false;
  } cases[] = {
      {"parameter target", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_ENV, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, GL_INVALID_ENUM},
      {"proxy target", [](GlContext* g) { __glim_TexParameteriTS(g, GL_PROXY_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, GL_INVALID_ENUM},
      {"priority target", [](GlContext* g) { __glim_TexParameterfTS(g, GL_PROXY_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0.5f); }, GL_INVALID_ENUM},
      {"scalar border", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_2D, GL_TEXTURE_BORDER_COLOR, 1); }, GL_INVALID_ENUM},
      {"mipmap mag filter", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR_MIPMAP_LINEAR); }, GL_INVALID_ENUM},
      {"wrap value", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_LINEAR); }, GL_INVALID_ENUM},
      {"float wrap off the enum", [](GlContext* g) { __glim_TexParameterfTS(g, GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, 10496.5f); }, GL_INVALID_ENUM},
      {"parameter in Begin", [](GlContext* g) { __glim_TexParameteriTS(g, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); }, GL_INVALID_OPERATION, true},
      {"env target", [](GlContext* g) { __glim_TexEnviTS(g, GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, GL_DECAL); }, GL_INVALID_ENUM},
      {"env mode value", [](GlContext* g) { __glim_TexEnvfTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, 8448.5f); }, GL_INVALID_ENUM},
      {"scalar env colour", [](GlContext* g) { __glim_TexEnviTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_COLOR, 1); }, GL_INVALID_ENUM},
      {"env pname", [](GlContext* g) { const GLint v = 0; __glim_TexEnvivTS(g, GL_TEXTURE_ENV, GL_TEXTURE_GEN_MODE, &v); }, GL_INVALID_ENUM},
      {"env in Begin", [](GlContext* g) { __glim_TexEnviTS(g, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL); }, GL_INVALID_OPERATION, true},
      {"gen coord", [](GlContext* g) { __glim_TexGeniTS(g, GL_TEXTURE_2D, GL_TEXTURE_GEN_MODE, GL_EYE_LINEAR); }, GL_INVALID_ENUM},
      {"sphere map on q", [](GlContext* g) { __glim_TexGeniTS(g, GL_Q, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP); }, GL_INVALID_ENUM},
      {"scalar plane", [](GlContext* g) { __glim_TexGendTS(g, GL_S, GL_EYE_PLANE, 1.0); }, GL_INVALID_ENUM},
      {"gen pname", [](GlContext* g) { const GLfloat v[4] = {}; __glim_TexGenfvTS(g, GL_S, GL_TEXTURE_ENV_COLOR, v); }, GL_INVALID_ENUM},
      {"gen in Begin", [](GlContext* g) { __glim_TexGeniTS(g, GL_S, GL_TEXTURE_GEN_MODE, GL_OBJECT_LINEAR); }, GL_INVALID_OPERATION, true},
      {"parameter query pname", [](GlContext* g) { GLint v = 0; __glim_GetTexParameterivTS(g, GL_TEXTURE_2D, GL_TEXTURE_ENV_MODE, &v); }, GL_INVALID_ENUM},
      {"parameter query target", [](GlContext* g) { GLint v = 0; __glim_GetTexParameterivTS(g, GL_PROXY_TEXTURE_1D, GL_TEXTURE_WRAP_S, &v); }, GL_INVALID_ENUM},
      {"env query pname", [](GlContext* g) { GLint v = 0; __glim_GetTexEnvivTS(g, GL_TEXTURE_ENV, GL_TEXTURE_WRAP_S, &v); }, GL_INVALID_ENUM},
      {"gen query coord", [](GlContext* g) { GLint v = 0; __glim_GetTexGenivTS(g, GL_TEXTURE_2D, GL_TEXTURE_GEN_MODE, &v); }, GL_INVALID_ENUM},
      {"query in Begin", [](GlContext* g) { GLint v = 0; __glim_GetTexGenivTS(g, GL_S, GL_TEXTURE_GEN_MODE, &v); }, GL_INVALID_OPERATION, true},
      {"delete in Begin", [](GlContext* g) { const GLuint n = 3; __glim_DeleteTexturesTS(g, 1, &n); }, GL_INVALID_OPERATION, true},
      {"prioritize in Begin", [](GlContext* g) { const GLuint n = 3; const GLclampf p = 0; __glim_PrioritizeTexturesTS(g, 1, &n, &p); }, GL_INVALID_OPERATION, true},
  };
  struct Snapshot {
    UrpTexParams params[2];
    UrpTexImage image[2];
    UrpTexGenRecord gen[4];
    GLenum envMode, envPname;
    float envColor[4];
    GlTextureMirror mirror;
    TexMachine machine;
    int32_t refCount;
  };
  auto snap = [](GlContext* g) {
    Snapshot s;
    std::memset(&s, 0, sizeof s);
    std::memcpy(s.params, g->urp.texParams, sizeof s.params);
    std::memcpy(s.image, g->urp.texImage, sizeof s.image);
    std::memcpy(s.gen, g->urp.texGen, sizeof s.gen);
    s.envMode = g->urp.texEnvMode, s.envPname = g->urp.texEnvPname;
    std::memcpy(s.envColor, g->urp.texEnvColor, sizeof s.envColor);
    std::memcpy(&s.mirror, &g->fe.mirror.texture, sizeof s.mirror);
    std::memcpy(&s.machine, g->tex.boundMachine[TEX_TARGET_2D], sizeof s.machine);
    s.refCount = g->tex.boundObject[TEX_TARGET_2D]->refCount;
    return s;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Snapshot before = snap(gc);
    if (c.inBegin) gc->urp.flags.pf |= URP_PF_IN_BEGIN;
    c.call(gc);
    gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
    EXPECT_EQ(takeError(), c.error);
    const Snapshot after = snap(gc);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
}

// The level-0 description the pipeline draws with follows the object bound,
// and is emptied for an object without level 0.
TEST_F(Textures, BindLoadsTheLevelZeroDescription) {
  auto* level = static_cast<TexLevel*>(__glCalloc(gc, 1, sizeof(TexLevel)));
  ASSERT_NE(level, nullptr);
  level->components = 3, level->storedFormat = GL_RGB, level->log2w = 6, level->log2h = 5, level->border = 1;
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 4);
  gc->tex.boundMachine[TEX_TARGET_2D]->levels[0].level = level;
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 5);
  const UrpTexImage& img = gc->urp.texImage[1];
  EXPECT_EQ(img.components, 0);
  EXPECT_EQ(img.log2Width, 0);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 4);
  EXPECT_EQ(img.level, 0);
  EXPECT_EQ(img.components, 3);
  EXPECT_EQ(img.internalFormat, static_cast<GLenum>(GL_RGB));
  EXPECT_EQ(img.log2Width, 6);
  EXPECT_EQ(img.log2Height, 5);
  EXPECT_EQ(img.border, 1);
  gc->tex.boundMachine[TEX_TARGET_2D]->levels[0].level = nullptr;
  __glFree(gc, level);
}

// Contexts of a share group see one name space; default textures stay
// private. Names bound without glGenTextures are deleted like reserved ones. A name deleted while another context binds its object is gone at
// once, and the object lives on in that context until it binds another.
TEST_F(Textures, SharingAndDeletionAcrossContexts) {
  GlContext* b = sharedContext();
  ASSERT_NE(b, nullptr);
  EXPECT_NE(b->tex.defaults, gc->tex.defaults);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 7);
  EXPECT_EQ(__glim_IsTextureTS(b, 7), GL_TRUE);
  __glim_BindTextureTS(b, GL_TEXTURE_2D, 7);
  TexObject* o = gc->tex.boundObject[TEX_TARGET_2D];
  EXPECT_EQ(b->tex.boundObject[TEX_TARGET_2D], o);
  EXPECT_EQ(o->refCount, 3);
  del(gc, {7});
  EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_2D], &gc->tex.defaults[TEX_TARGET_2D]);
  EXPECT_EQ(b->tex.boundObject[TEX_TARGET_2D], o);
  EXPECT_EQ(o->refCount, 1);
  EXPECT_EQ(__glim_IsTextureTS(b, 7), GL_FALSE);
  // The name can be bound again: a new object, beside the one b still holds.
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 7);
  EXPECT_NE(gc->tex.boundObject[TEX_TARGET_2D], o);
  __glim_BindTextureTS(b, GL_TEXTURE_2D, 0);  // frees b's old object
  EXPECT_EQ(b->tex.boundObject[TEX_TARGET_2D], &b->tex.defaults[TEX_TARGET_2D]);
  __glim_BindTextureTS(b, GL_TEXTURE_1D, 8);
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
  EXPECT_EQ(gc->tex.shared->memberCount, 1);
  EXPECT_EQ(__glim_IsTextureTS(gc, 8), GL_TRUE);  // the group keeps what b made
  EXPECT_EQ(object(gc, 8)->refCount, 1);
}

// The last context of a group frees every object, range and table; nothing
// is left of contexts that bound, deleted and shared textures.
TEST_F(Textures, NothingLeaksWhenAGroupEnds) {
  const unsigned live = NtTestLiveBlocks();
  GlContext* b = create();
  GlContext* c = create();
  ASSERT_TRUE(b && c);
  ASSERT_TRUE(DrvShareLists(reinterpret_cast<HGLRC>(b), reinterpret_cast<HGLRC>(c)));
  gen(b, 5);
  __glim_BindTextureTS(b, GL_TEXTURE_2D, 2);
  __glim_BindTextureTS(c, GL_TEXTURE_2D, 2);
  __glim_BindTextureTS(c, GL_TEXTURE_1D, 3);
  __glim_BindTextureTS(b, GL_TEXTURE_1D, 40);
  del(b, {1, 2});
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
  DrvDeleteContext(reinterpret_cast<HGLRC>(c));
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

// A bind whose object or name-table entry cannot be allocated leaves the
// binding as it was, records GL_OUT_OF_MEMORY and keeps nothing.
TEST_F(Textures, BindAllocationFailures) {
  struct Case {
    const char* name;
    bool tableExists;
    unsigned fail;  // the allocation of the bind that fails
  } cases[] = {{"object", false, 1}, {"table", false, 2}, {"item", true, 2}, {"name's range", true, 3}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    if (c.tableExists) __glim_BindTextureTS(gc, GL_TEXTURE_2D, 30);
    __glim_BindTextureTS(gc, GL_TEXTURE_2D, 0);
    const unsigned live = NtTestLiveBlocks();
    NtTestFailAllocation(c.fail);
    __glim_BindTextureTS(gc, GL_TEXTURE_2D, 11);
    NtTestFailAllocation(0);
    EXPECT_EQ(takeError(), static_cast<GLenum>(GL_OUT_OF_MEMORY));
    EXPECT_EQ(gc->tex.boundObject[TEX_TARGET_2D], &gc->tex.defaults[TEX_TARGET_2D]);
    EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].name, 0u);
    EXPECT_EQ(__glim_IsTextureTS(gc, 11), GL_FALSE);
    EXPECT_EQ(NtTestLiveBlocks(), live);
  }
}

TEST_F(Textures, PrioritiesAreClampedIntoObjectAndMirror) {
  gen(gc, 3);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 1);
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 2);
  const GLuint names[] = {1, 0, 2, 3, 99};
  const GLclampf priorities[] = {2.5f, 0.3f, -1.0f, 0.5f, 0.5f};
  __glim_PrioritizeTexturesTS(gc, 5, names, priorities);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(object(gc, 1)->machine.priority, 1.0f);
  EXPECT_EQ(object(gc, 2)->machine.priority, 0.0f);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].priority, 1.0f);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_1D].priority, 0.0f);
  EXPECT_EQ(__glim_IsTextureTS(gc, 3), GL_FALSE);  // names without objects are skipped
  // The priority goes with the object through a bind and back.
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 0);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].priority, 1.0f);  // the default's
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 0);
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 2);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_1D].priority, 0.0f);
  __glim_PrioritizeTexturesTS(gc, -1, names, priorities);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_INVALID_VALUE));
  // glTexParameter sets the bound object's priority, the default's too, as
  // clamped; integers as colour components are.
  __glim_TexParameterfTS(gc, GL_TEXTURE_1D, GL_TEXTURE_PRIORITY, 0.25f);
  EXPECT_EQ(object(gc, 2)->machine.priority, 0.25f);
  const GLfloat high = 7.0f;
  __glim_TexParameterfvTS(gc, GL_TEXTURE_1D, GL_TEXTURE_PRIORITY, &high);
  EXPECT_EQ(object(gc, 2)->machine.priority, 1.0f);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, 0x3FFFFFFF);
  EXPECT_NEAR(gc->fe.mirror.texture.params[TEX_TARGET_2D].priority, 0.5f, 1e-6);
  GLfloat got = -1;
  __glim_GetTexParameterfvTS(gc, GL_TEXTURE_2D, GL_TEXTURE_PRIORITY, &got);
  EXPECT_NEAR(got, 0.5f, 1e-6);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 1);
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].priority, 1.0f);  // object 1's own
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 0);
  EXPECT_NEAR(gc->fe.mirror.texture.params[TEX_TARGET_2D].priority, 0.5f, 1e-6);  // the default's, kept
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// glPushAttrib(GL_TEXTURE_BIT) keeps the bindings with the parameters of the
// textures bound, the environment and the generation; glPopAttrib puts them
// back without touching the object bound in between.
TEST_F(Textures, AttributeStackKeepsTheTextureGroup) {
  const GLfloat plane[4] = {1, 2, 3, 4};
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 5);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
  __glim_TexEnviTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_DECAL);
  __glim_TexGenfvTS(gc, GL_S, GL_OBJECT_PLANE, plane);
  gl()->PushAttrib(gc, GL_TEXTURE_BIT);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 6);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  __glim_TexEnviTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_BLEND);
  __glim_TexGeniTS(gc, GL_S, GL_TEXTURE_GEN_MODE, GL_SPHERE_MAP);
  const GLfloat zero[4] = {};
  __glim_TexGenfvTS(gc, GL_S, GL_OBJECT_PLANE, zero);
  gl()->PopAttrib(gc);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc->tex.boundMachine[TEX_TARGET_2D]->name, 5u);
  EXPECT_EQ(gc->urp.texParams[1].minFilter, static_cast<GLenum>(GL_LINEAR));
  EXPECT_EQ(gc->urp.texEnvMode, static_cast<GLenum>(GL_DECAL));
  EXPECT_EQ(gc->urp.texGen[0].mode, static_cast<GLenum>(GL_EYE_LINEAR));
  EXPECT_EQ(gc->urp.texGen[0].objectPlane[3], 4.0f);
  EXPECT_EQ(object(gc, 6)->machine.minFilter, static_cast<GLenum>(GL_NEAREST));
  EXPECT_EQ(gc->fe.mirror.texture.params[TEX_TARGET_2D].name, 5u);
}

// A pushed binding whose name was deleted and made a texture of the other
// target since: the pop raises no error (its only errors are the stack's and
// glBegin's) and leaves that binding as it is; the other target's comes back.
TEST_F(Textures, APopLeavesABindingWhoseNameChangedTarget) {
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 5);
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 7);
  gl()->PushAttrib(gc, GL_TEXTURE_BIT);
  const GLuint five = 5;
  __glim_DeleteTexturesTS(gc, 1, &five);
  __glim_BindTextureTS(gc, GL_TEXTURE_1D, 5);
  ASSERT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  gl()->PopAttrib(gc);
  EXPECT_EQ(takeError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(gc->tex.boundMachine[TEX_TARGET_2D]->name, 0u);
  EXPECT_EQ(gc->tex.boundMachine[TEX_TARGET_1D]->name, 7u);
}

// wglCopyContext with GL_TEXTURE_BIT copies the parameters as the source's
// pipeline holds them, and leaves the destination's binding its own.
TEST_F(Textures, ContextCopyTakesParametersNotBindings) {
  GlContext* b = create();
  ASSERT_NE(b, nullptr);
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 5);
  __glim_TexParameteriTS(gc, GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP);
  __glim_TexEnviTS(gc, GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  ASSERT_EQ(__glCopyContext(gc, b, GL_TEXTURE_BIT), 0);
  const GlTextureMirror& m = b->fe.mirror.texture;
  EXPECT_EQ(m.params[TEX_TARGET_2D].wrapT, static_cast<GLenum>(GL_CLAMP));
  EXPECT_EQ(m.params[TEX_TARGET_2D].name, 0u);
  EXPECT_EQ(m.env.mode, static_cast<GLenum>(GL_REPLACE));
  DrvDeleteContext(reinterpret_cast<HGLRC>(b));
}
}  // namespace

namespace {
// A mipmapped texture is consistent when every level down to 1 x 1 halves the
// one before and keeps its border, components and requested format; without
// mipmapping level 0 is enough. The minification filter is the pipeline's.
TEST_F(Textures, ConsistencyOfTheMipmapChain) {
  struct Case {
    const char* name;
    GLenum minFilter;
    int levels;             // levels present: 4 x 4, 2 x 2, 1 x 1
    int odd;                // the level given another requested format (-1: none)
    bool consistent;
  } cases[] = {
      {"full chain", GL_LINEAR_MIPMAP_LINEAR, 3, -1, true},
      {"level 1 of another format", GL_NEAREST_MIPMAP_NEAREST, 3, 1, false},
      {"the same without mipmaps", GL_LINEAR, 3, 1, true},
      {"chain cut short", GL_NEAREST_MIPMAP_LINEAR, 2, -1, false},
      {"no level 0", GL_NEAREST, 0, -1, false},
  };
  __glim_BindTextureTS(gc, GL_TEXTURE_2D, 1);
  TexMachine* m = gc->tex.boundMachine[TEX_TARGET_2D];
  TexLevel levels[3] = {};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (int i = 0; i < 3; ++i) {
      TexLevel& l = levels[i];
      l = TexLevel{};
      l.w = l.h = 4 >> i, l.W = l.H = 4 >> i;
      l.components = 3;
      l.requestedFormat = i == c.odd ? GL_RGBA : GL_RGB;
      m->levels[i].level = i < c.levels ? &l : nullptr;
    }
    gc->urp.texParams[1].minFilter = c.minFilter;
    EXPECT_EQ(IsTextureConsistent(gc, m), c.consistent);
    // The object's own filter stays: the check writes nothing into the object.
    EXPECT_EQ(m->minFilter, static_cast<GLenum>(GL_NEAREST_MIPMAP_LINEAR));
  }
  for (TexLevelSlot& s : m->levels) s.level = nullptr;
  EXPECT_FALSE(IsTextureConsistent(gc, nullptr));
}
}  // namespace
