// The loops that take a vertex stage's work into their own loop (the array
// engines' and the list executors' runs of the unlit inline-output core
// stages and of the one-light fast path) against the same stage's function
// called for every vertex: one draw each way, and what both leave compared
// (the board words with the texture registers, the attribute masks, the
// current colour, the four vertex records, the packet pointers, the change
// mask, what the lighting keeps of the last colour, the stage installed
// after). The set-ups the loops serve are one table of rows: context,
// projection, lighting.
#pragma once
#include <gtest/gtest.h>
#include <cstring>
#include <string>
#include <vector>
#include "board/board_test.h"
#include "oglnt/glcontext.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpdma.h"
#include "oglnt/urp/urplight.h"

namespace loopruns {
// The stage the per-vertex draw calls, through a function of another address,
// so that the loops call it for every vertex instead of taking its work in.
inline UrpVertexFn& stage() {
  static UrpVertexFn s;
  return s;
}
inline void throughCall(GlContext* gc, const float* v) { stage()(gc, v); }

struct Run {
  std::vector<float> words;
  UrpAttrMasks masks;
  float currentColor[4];
  UrpVertex v[4];
  float base[4], premulDiffuse[3];  // what the lighting keeps of the last colour
  ptrdiff_t writePos, lastPacketEnd, prevPacketEnd, softLimit;
  uint32_t changed;
  UrpVertexFn after, installed;
  bool litTextured;  // validation chose the textured lit run
};

// One draw on gc: begin() opens the primitive, body() sends the vertices,
// end() closes it and hands the packets to the board. perVertex: the
// installed stage called for every vertex; forced: the stage installed by
// hand after begin() (null: validation's), a lit one recorded as validation
// records it; nearLimit: the buffer's soft limit three packets on.
template <class Begin, class Body, class End>
Run draw(GlContext* gc, bool perVertex, UrpVertexFn forced, bool nearLimit, Begin begin, Body body, End end) {
  Run r;
  BoardTestReset();
  begin();
  UrpState& u = gc->urp;
  if (forced) {
    u.procs.vertexProc = forced;
    if (forced == urpfntsPersp3FastSimpleLightTrivialInSmooth || forced == urpfntsPersp3FastPointLightTrivialInSmooth)
      u.lit.proc = forced, u.lit.kind = URP_LIT_PERSP_TRIVIAL;
  }
  stage() = r.installed = u.procs.vertexProc;
  r.litTextured = u.lit.textured != 0;
  if (perVertex) u.procs.vertexProc = throughCall;
  if (nearLimit) u.pp.softLimit = u.pp.writePos + 3 * u.pp.stride;
  body();
  r.after = u.procs.vertexProc == throughCall ? stage() : u.procs.vertexProc;
  r.masks = u.masks;
  std::memcpy(r.currentColor, u.currentColor, sizeof r.currentColor);
  std::memcpy(r.v, u.v, sizeof r.v);
  r.writePos = u.pp.writePos - u.pp.bufferStart, r.lastPacketEnd = u.pp.lastPacketEnd - u.pp.bufferStart;
  r.prevPacketEnd = u.pp.prevPacketEnd - u.pp.bufferStart, r.softLimit = u.pp.softLimit - u.pp.bufferStart;
  r.changed = u.UrpChangedMask;
  std::memcpy(r.base, &u.lightPipe.diffuseAlpha, sizeof r.base);
  std::memcpy(r.premulDiffuse, u.lights[u.lightPipe.firstLight & 7].premulDiffuse, sizeof r.premulDiffuse);
  end();
  for (const BoardPrimitive& p : BoardTestPrimitives())
    for (int k = 0; k < p.count; ++k) {
      const BoardVertex& v = p.v[k];
      r.words.insert(r.words.end(), {v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v, v.kt, v.fog});
    }
  BoardTestReset();
  return r;
}

// The loops' draw against the per-vertex one: everything equal.
inline void expectSame(const Run& looped, const Run& called) {
  ASSERT_FALSE(called.words.empty());
  EXPECT_EQ(looped.words, called.words);
  EXPECT_EQ(std::memcmp(&looped.masks, &called.masks, sizeof called.masks), 0)
      << std::hex << looped.masks.given << " " << called.masks.given << " " << looped.masks.materialGiven << " "
      << called.masks.materialGiven << " " << looped.masks.pending << " " << called.masks.pending << " "
      << looped.masks.materialPending << " " << called.masks.materialPending;
  EXPECT_EQ(std::memcmp(looped.currentColor, called.currentColor, sizeof called.currentColor), 0);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(std::memcmp(&looped.v[k], &called.v[k], sizeof called.v[k]), 0) << "record " << k;
  EXPECT_EQ(looped.writePos, called.writePos);
  EXPECT_EQ(looped.lastPacketEnd, called.lastPacketEnd);
  EXPECT_EQ(looped.prevPacketEnd, called.prevPacketEnd);
  EXPECT_EQ(looped.softLimit, called.softLimit);
  EXPECT_EQ(looped.changed, called.changed);
  EXPECT_EQ(std::memcmp(looped.base, called.base, sizeof called.base), 0);
  EXPECT_EQ(std::memcmp(looped.premulDiffuse, called.premulDiffuse, sizeof called.premulDiffuse), 0);
  EXPECT_EQ(looped.after, called.after);
}

// ---- The set-ups --------------------------------------------------------------------
enum Projection { ORTHO, PERSP, PERSP_TRIVIAL };
// Unlit; one directional light with a specular material, the default
// material's black specular, GL_NORMALIZE, flat shading; one positional light,
// the same under GL_NORMALIZE, attenuated under GL_NORMALIZE; with colour material
// in the default mode, the same with a material refresh pending when the draw
// starts (as after a glMaterial), the diffuse mode (whose hook the loop does)
// and the emission mode (whose hook the loop leaves to the stage), the default
// mode lighting from an attenuated positional light.
enum Lighting {
  UNLIT, LIT, LIT_BLACK, LIT_NORMALIZE, LIT_FLAT, LIT_POINT, LIT_POINT_NORMALIZE, LIT_POINT_ATTEN,
  CM_DEFAULT, CM_REFRESH, CM_DIFFUSE, CM_EMISSION, CM_POINT
};
constexpr Lighting kLightings[] = {UNLIT,           LIT,        LIT_BLACK,  LIT_NORMALIZE, LIT_FLAT,
                                   LIT_POINT,       LIT_POINT_NORMALIZE,    LIT_POINT_ATTEN,
                                   CM_DEFAULT,      CM_REFRESH, CM_DIFFUSE, CM_EMISSION,   CM_POINT};
inline bool pointLight(Lighting l) {
  return l == LIT_POINT || l == LIT_POINT_NORMALIZE || l == LIT_POINT_ATTEN || l == CM_POINT;
}
struct SetUp {
  bool second;  // a second context, or the static one
  Projection projection;
  Lighting lighting;
};
// Every row: the trivially-inside forms work on the static context alone.
inline std::vector<SetUp> setUps() {
  std::vector<SetUp> rows;
  for (bool second : {false, true})
    for (Projection p : {ORTHO, PERSP, PERSP_TRIVIAL})
      for (Lighting l : kLightings)
        if (!(second && p == PERSP_TRIVIAL)) rows.push_back({second, p, l});
  return rows;
}
inline std::string nameOf(const testing::TestParamInfo<SetUp>& info) {
  static const char* const kProjections[] = {"Ortho", "Persp", "PerspTrivial"};
  static const char* const kNames[] = {"Unlit",     "Lit",       "LitBlack",  "LitNormalize", "LitFlat",    "LitPoint",
                                       "LitPointNormalize",        "LitPointAtten", "CmDefault", "CmRefresh",
                                       "CmDiffuse", "CmEmission", "CmPoint"};
  const SetUp& s = info.param;
  return std::string(s.second ? "Second" : "Static") + kProjections[s.projection] + kNames[s.lighting];
}
// The set-up through t on the current context gc, each state it changes set
// (the rows run one after another in one context); returns the stage to
// install by hand after Begin (the trivially-inside forms, which validation
// installs inside an accepted list section only), null for validation's.
inline UrpVertexFn apply(GlContext* gc, const GlDispatchTable* t, const SetUp& s) {
  t->MatrixMode(gc, GL_PROJECTION);
  t->LoadIdentity(gc);
  if (s.projection != ORTHO) t->Frustum(gc, -1, 1, -1, 1, 1, 10);
  t->MatrixMode(gc, GL_MODELVIEW);
  t->LoadIdentity(gc);
  if (s.projection != ORTHO) t->Translatef(gc, 0, 0, -2);
  const bool lit = s.lighting != UNLIT, material = s.lighting >= CM_DEFAULT;
  const float direction[4] = {0.3f, 0.4f, 1, 0}, specular[4] = {0.6f, 0.6f, 0.6f, 1}, black[4] = {0, 0, 0, 1};
  const float diffuse[4] = {0.5f, 0.6f, 0.7f, 0.8f}, point[4] = {0.2f, 0.5f, 1.2f, 1};
  const bool attenuated = s.lighting == LIT_POINT_ATTEN || s.lighting == CM_POINT;
  t->Lightfv(gc, GL_LIGHT0, GL_POSITION, pointLight(s.lighting) ? point : direction);
  t->Lightf(gc, GL_LIGHT0, GL_CONSTANT_ATTENUATION, attenuated ? 0.6f : 1.0f);
  t->Lightf(gc, GL_LIGHT0, GL_LINEAR_ATTENUATION, attenuated ? 0.25f : 0.0f);
  t->Lightf(gc, GL_LIGHT0, GL_QUADRATIC_ATTENUATION, attenuated ? 0.1f : 0.0f);
  t->Enable(gc, GL_LIGHT0);
  t->Disable(gc, GL_COLOR_MATERIAL);
  t->Materialfv(gc, GL_FRONT_AND_BACK, GL_DIFFUSE, diffuse);
  t->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, s.lighting == LIT_BLACK ? black : specular);
  t->Materialf(gc, GL_FRONT_AND_BACK, GL_SHININESS, s.lighting == LIT_BLACK ? 0 : 16);
  const bool normalize = s.lighting == LIT_NORMALIZE || s.lighting == LIT_POINT_NORMALIZE || s.lighting == LIT_POINT_ATTEN;
  normalize ? t->Enable(gc, GL_NORMALIZE) : t->Disable(gc, GL_NORMALIZE);
  t->ShadeModel(gc, s.lighting == LIT_FLAT ? GL_FLAT : GL_SMOOTH);
  lit ? t->Enable(gc, GL_LIGHTING) : t->Disable(gc, GL_LIGHTING);
  static constexpr GLenum kModes[] = {GL_AMBIENT_AND_DIFFUSE, GL_AMBIENT_AND_DIFFUSE, GL_DIFFUSE, GL_EMISSION,
                                      GL_AMBIENT_AND_DIFFUSE};
  t->ColorMaterial(gc, GL_FRONT_AND_BACK, material ? kModes[s.lighting - CM_DEFAULT] : GL_AMBIENT_AND_DIFFUSE);
  if (material) t->Enable(gc, GL_COLOR_MATERIAL);
  if (s.projection != PERSP_TRIVIAL) return nullptr;
  if (pointLight(s.lighting)) return urpfntsPersp3FastPointLightTrivialInSmooth;
  return lit ? urpfntsPersp3FastSimpleLightTrivialInSmooth : urpfntsPersp3NoCullOutputTrivialIn;
}
// The stage the row's draws take into the loops on gc (forced: apply's).
inline UrpVertexFn expectedStage(const GlContext* gc, const SetUp& s, UrpVertexFn forced) {
  const bool nts = gc == &QLgc, lit = s.lighting != UNLIT;
  if (forced) return forced;
  if (pointLight(s.lighting))
    return s.projection == ORTHO ? (nts ? urpfntsOrtho3FastPointLight : urpftsOrtho3FastPointLight)
                                 : (nts ? urpfntsPersp3FastPointLight : urpftsPersp3FastPointLight);
  if (lit) return s.projection == ORTHO ? (nts ? urpfntsOrtho3FastSimpleLight : urpftsOrtho3FastSimpleLight)
                                        : (nts ? urpfntsPersp3FastSimpleLight : urpftsPersp3FastSimpleLight);
  return s.projection == ORTHO ? (nts ? urpfntsOrtho3NoCullOutput : urpftsOrtho3NoCullOutput)
                               : (nts ? urpfntsPersp3NoCullOutput : urpftsPersp3NoCullOutput);
}
// The same for a textured row (texturedRun: lit by the one directional light,
// smooth): the core function, or on gc's static context its twin that lights
// and writes the textured packet inline.
inline UrpVertexFn expectedTexturedStage(const GlContext* gc, const SetUp& s, bool texturedRun) {
  const bool nts = gc == &QLgc, ortho = s.projection == ORTHO;
  if (nts && texturedRun) return ortho ? urpfntsOrtho3NoCullTextureLights : urpfntsPersp3NoCullTextureLights;
  return ortho ? (nts ? urpfntsOrtho3NoCullNoDraw : urpftsOrtho3NoCullNoDraw)
               : (nts ? urpfntsPersp3NoCullNoDraw : urpftsPersp3NoCullNoDraw);
}
// What each draw of the row starts with: a material refresh flagged for CM_REFRESH.
inline void beforeDraw(GlContext* gc, const SetUp& s) {
  if (s.lighting == CM_REFRESH) gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
}
}  // namespace loopruns
