// The light pipe as validation builds it: stage counts, the light chain,
// constant ambient and the fused choice per light configuration; fused
// routines against the stage path; the specular table.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <random>
#include <vector>
#include "context_fixture.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urplight.h"
#include "oglnt/urp/urplitpoint.h"
#include "oglnt/urp/urpoutput.h"

namespace {
// Fixture for the light pipe tests. The helpers only set GL state; the pipe shows it after
// validate(), and a test then reads the stage slots and the light chain through pipe(). All of
// them work on the fixture's gc, so a test that swaps gc turns the helpers to another context.
class Pipe : public CurrentContext {
 protected:
  // With w = 0 the light is directional. The ambient is 0.3 grey even for a dark light, which
  // blacks only diffuse and specular, so a dark light still gives ambient. The position goes
  // through the modelview in force at the call, so a matrix set earlier in the test counts.
  void directional(int i, float x, float y, float z, bool dark = false) {
    const float p[4] = {x, y, z, 0}, black[4] = {0, 0, 0, 1}, grey[4] = {0.3f, 0.3f, 0.3f, 1};
    gl()->Lightfv(gc, GL_LIGHT0 + i, GL_POSITION, p);
    gl()->Lightfv(gc, GL_LIGHT0 + i, GL_AMBIENT, grey);
    if (dark) gl()->Lightfv(gc, GL_LIGHT0 + i, GL_DIFFUSE, black), gl()->Lightfv(gc, GL_LIGHT0 + i, GL_SPECULAR, black);
    else gl()->Lightfv(gc, GL_LIGHT0 + i, GL_DIFFUSE, grey), gl()->Lightfv(gc, GL_LIGHT0 + i, GL_SPECULAR, grey);
    gl()->Enable(gc, GL_LIGHT0 + i);
  }
  // Sets cutoff and all three attenuation factors on each call, so a light used again keeps none
  // of its earlier ones. Ambient is left as it was. With attenuated the divisor is 0.4 + 0.3 d +
  // 0.05 d d: at distance 2 that is 0.4 + 0.6 + 0.2 = 1.2. A cutoff of 180 means no spot.
  void positional(int i, float x, float y, float z, float cutoff = 180, bool attenuated = false) {
    const float p[4] = {x, y, z, 1}, c[4] = {0.5f, 0.6f, 0.7f, 1};
    gl()->Lightfv(gc, GL_LIGHT0 + i, GL_POSITION, p);
    gl()->Lightfv(gc, GL_LIGHT0 + i, GL_DIFFUSE, c);
    gl()->Lightfv(gc, GL_LIGHT0 + i, GL_SPECULAR, c);
    gl()->Lightf(gc, GL_LIGHT0 + i, GL_SPOT_CUTOFF, cutoff);
    gl()->Lightf(gc, GL_LIGHT0 + i, GL_CONSTANT_ATTENUATION, attenuated ? 0.4f : 1.0f);
    gl()->Lightf(gc, GL_LIGHT0 + i, GL_LINEAR_ATTENUATION, attenuated ? 0.3f : 0.0f);
    gl()->Lightf(gc, GL_LIGHT0 + i, GL_QUADRATIC_ATTENUATION, attenuated ? 0.05f : 0.0f);
    gl()->Enable(gc, GL_LIGHT0 + i);
  }
  // One validation for triangles.
  void validate() {
    // The empty Begin / End pair brings pending state into the pipe. No vertex is sent between
    // them, so the list is left as the set-up built it, before a run reorganises it.
    gl()->Enable(gc, GL_LIGHTING);
    gl()->Begin(gc, GL_TRIANGLES);
    gl()->End(gc);
  }
  // Looks gc up at each call and returns a reference: what it names changes with the next
  // validation.
  UrpLightPipe& pipe() { return gc->urp.lightPipe; }
};

TEST_F(Pipe, NoLightFusesToTheBaseColour) {
  ASSERT_EQ(gc, &QLgc);
  validate();
  // Slots 0 and 1 hold the preparing stages, so slot 2 is the first that computes colour. When the
  // pipe is fused, one routine there stands for the whole rest of the list and the count is 3.
  EXPECT_EQ(pipe().stageProcs[2], urpfntsLightOneNoDiff);
  EXPECT_EQ(pipe().stageCount, 3u);
  EXPECT_EQ(pipe().fused, 1u);
  EXPECT_EQ(pipe().firstLight, URP_LIGHT_END);
}

TEST_F(Pipe, EightLightsInEyeSpaceRunTenStagesAfterTheFirstVertex) {
  gl()->Scalef(gc, 1, 2, 3);  // not a uniform scale: eye space, never fused
  for (int i = 0; i < 8; ++i) directional(i, 0.1f * i, 1, 1);
  validate();
  // Two preparing stages, the first stage in slot 2, eight light stages in slots 3 to 10 and the
  // combine stage in slot 11: 2 + 1 + 8 + 1 = 12.
  EXPECT_EQ(pipe().stageCount, 12u);
  EXPECT_EQ(pipe().fused, 0u);
  EXPECT_EQ(pipe().stageProcs[2], urpftsMovePntEyeSpaceInitColorInfEye);
  urpftsLightPipeSupervisor(gc);
  // One run takes the two preparing stages out of the list. The low 16 bits now hold the 10 stages
  // left and the high bits hold 2, which together make the 12 from before.
  EXPECT_EQ(pipe().stageCount, 10u | (2u << 16));
}

TEST_F(Pipe, ADarkDirectionalLightOnlyAddsToTheConstantAmbient) {
  directional(0, 0, 0, 1);
  directional(1, 0, 1, 0, true);
  directional(2, 1, 0, 0);
  validate();
  // The chain goes 0, 2, end. Light 1 is enabled but has no diffuse or specular to compute per
  // vertex, so it is left out of the chain and lives on only in the constant ambient.
  EXPECT_EQ(pipe().firstLight, 0u);
  EXPECT_EQ(gc->urp.lights[0].nextLight, 2u);
  EXPECT_EQ(gc->urp.lights[2].nextLight, URP_LIGHT_END);
  EXPECT_FLOAT_EQ(pipe().constantAmbient[0], 0.9f);  // three ambients of 0.3, constant spot 1
}

TEST_F(Pipe, TheFirstStageFollowsTheModelScale) {
  // The plain stage must hold for scales a little off 1, up to the last float below 1.01; at 1.02
  // the stage that rescales the normal is due.
  struct Case {
    float scale;
    UrpGcFn stage;
  } cases[] = {
      {1.005f, urpftsMovePntModelSpaceInitColorInfEye},
      {std::nextafter(1.01f, 0.0f), urpftsMovePntModelSpaceInitColorInfEye},
      {1.02f, urpftsMovePntModelSpaceScaleInitColorInfEye},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.scale);
    // Scalef multiplies onto the current matrix, so without the reset the scales of the cases
    // would pile up: 1.005 times 1.01 is already about 1.015.
    gl()->LoadIdentity(gc);
    gl()->Scalef(gc, c.scale, c.scale, c.scale);
    positional(0, 1, 1, 1, 45);  // a spot light is never fused: slot 2 stays the first stage
    validate();
    EXPECT_EQ(pipe().stageProcs[2], c.stage);
    EXPECT_EQ(pipe().fused, 0u);
  }
}

// A modelview that moves alone, the chain as chosen standing, leaves the pipe
// and the lights as a set-up under the new modelview makes them: half vectors,
// constant spots and the ambient they give, the stage list and its count
// after vertices ran it, the flags that start it again. A scale that moves
// the first stage chooses the chain again.
TEST_F(Pipe, AModelviewChangeAloneLeavesThePipeASetUpMakes) {
  // The lights are set by a function, not stored as data, because it must run after the modelview
  // is reset: positions and spot directions are transformed when they are given. The scale is
  // applied later, together with the rotation. Only the last case leaves unit scale and so needs
  // another first stage.
  struct Case {
    const char* name;
    std::function<void()> lights;
    float scale;
  } cases[] = {
      {"directional, specular", [&] { directional(0, 0.2f, 0.3f, 1); }, 1},
      {"directional spot",
       [&] {
         const float down[3] = {0, 0, -1};
         directional(0, 0, 0, 1);
         gl()->Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, 30);
         gl()->Lightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, down);
       },
       1},
      {"two directional, local viewer",
       [&] {
         directional(0, 0.2f, 0.3f, 1), directional(3, -1, 0.5f, 0.25f);
         gl()->LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
       },
       1},
      {"attenuated positional and a spot", [&] { positional(1, 1, 2, 3, 180, true), positional(2, -1, 0, 2, 45); }, 1},
      {"directional, scaled past the unit stage", [&] { directional(0, 0.2f, 0.3f, 1); }, 1.5f},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases share one context, so the lights and the viewer of the case before are switched
    // off first.
    for (int i = 0; i < 8; ++i) gl()->Disable(gc, GL_LIGHT0 + i);
    gl()->LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, 0);
    gl()->LoadIdentity(gc);
    c.lights();
    validate();
    gl()->Begin(gc, GL_TRIANGLES);  // the vertices run the list, which reorganises itself
    for (int i = 0; i < 3; ++i) gl()->Normal3f(gc, 0, 0.6f, 0.8f), gl()->Vertex3f(gc, 0.1f * i, 0.2f, 0);
    gl()->End(gc);
    // Only the matrix changes from here to the next validation; no light or material call may come
    // between, or the path for a lone modelview change would not be the one tested.
    gl()->Rotatef(gc, 150, 1, 0.5f, 0.25f);
    gl()->Translatef(gc, 0.5f, -0.25f, 1);
    gl()->Scalef(gc, c.scale, c.scale, c.scale);
    validate();
    // Copied by value, since the second validation writes over the pipe that pipe() refers to.
    const UrpLightPipe moved = pipe();
    UrpLight movedLights[8];
    std::memcpy(movedLights, gc->urp.lights, sizeof movedLights);
    const uint32_t movedFlags = gc->urp.flags.pf;
    // Marking lighting as changed by hand makes the next validation do the full set-up although no
    // GL state differs, which gives the result to compare with.
    gc->urp.UrpChangedMask |= URP_CHG_LIGHTING;  // the set-up under the same modelview
    validate();
    // Compares raw bytes, so both ways must leave the same bits in each field, the stage pointers
    // and the slots past the count included. A field that one way leaves stale shows up here even
    // if no stage reads it.
    EXPECT_EQ(std::memcmp(&moved, &pipe(), sizeof moved), 0);
    EXPECT_EQ(std::memcmp(movedLights, gc->urp.lights, sizeof movedLights), 0);
    EXPECT_EQ(movedFlags, gc->urp.flags.pf);
  }
}

TEST_F(Pipe, DirectionalLightsChooseTheUnrolledRoutineOnTheStaticContextOnly) {
  ASSERT_EQ(gc, &QLgc);
  const float specular[4] = {0.5f, 0.5f, 0.5f, 1};
  // A specular colour other than black is needed here: with the default black material the choice
  // falls on the routines without specular.
  gl()->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  for (int i = 0; i < 3; ++i) directional(i, 0.2f * i, 0.5f, 1);
  validate();
  EXPECT_EQ(pipe().stageProcs[2], urpfntsLightThreeDirectInfEye);
  // Two-sided lighting rules out the unrolled routine for three lights, and the general one for
  // many lights takes its place.
  gl()->LightModeli(gc, GL_LIGHT_MODEL_TWO_SIDE, 1);
  validate();
  EXPECT_EQ(pipe().stageProcs[2], urpfntsLightManyDirectInfEye);
  // The same lights on a second context take the TS routine.
  GlContext* other = create();
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(other), nullptr), nullptr);
  // The helpers and pipe() use the fixture's gc, so swapping it sends the following calls to the
  // second context, which has just been made current.
  std::swap(gc, other);
  gl()->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
  for (int i = 0; i < 3; ++i) directional(i, 0.2f * i, 0.5f, 1);
  validate();
  EXPECT_EQ(pipe().stageProcs[2], urpftsLightManyDirectInfEye);
  // The order matters: gc must name the fixture's own context again before the other is deleted,
  // and that context is then made current so that later code finds it in place.
  std::swap(gc, other);
  DrvDeleteContext(reinterpret_cast<HGLRC>(other));
  ASSERT_NE(DrvSetContext(hdc, reinterpret_cast<HGLRC>(gc), nullptr), nullptr);
}

// Light from a directional source reaches all vertices along the same line, so the spot factor is
// one number for the light. Here the light shines along (0, 0, -1). Against down the cosine is 1,
// above cos 30 = 0.866, and the default exponent 0 gives exactly 1; against up it is -1, outside
// the cone, which gives 0.
TEST_F(Pipe, ConstantSpotOfADirectionalLight) {
  const float down[3] = {0, 0, -1}, up[3] = {0, 0, 1};
  directional(0, 0, 0, 1);
  gl()->Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, 30);
  gl()->Lightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, down);
  validate();
  EXPECT_EQ(gc->urp.lights[0].constantSpot, 1.0f);
  gl()->Lightfv(gc, GL_LIGHT0, GL_SPOT_DIRECTION, up);
  validate();
  EXPECT_EQ(gc->urp.lights[0].constantSpot, 0.0f);
}

TEST_F(Pipe, SpecularTableFillsOnlyWhatALookupTouches) {
  UrpMaterial& m = gc->urp.currentVertex->front;
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 30);
  // 1.0 x 255 is 255, the last entry, and the lookup fills that one and its lower neighbour 254,
  // as the checks below expect.
  EXPECT_EQ(urpftsSpecularPower(&m, 1.0f), 1.0f);
  int filled = 0;
  // An entry of -1 means not yet computed; a power of a value from 0 to 1 cannot be negative, so
  // the mark cannot be taken for a result.
  for (int i = 0; i < 256; ++i) filled += m.specularTable[i] != -1.0f;
  EXPECT_EQ(filled, 2);
  EXPECT_NE(m.specularTable[254], -1.0f);
  EXPECT_EQ(m.specularTable[255], 1.0f);
  EXPECT_GT(urpftsSpecularPower(&m, 1.01f), 1.0f);  // above 1: pow directly
  EXPECT_EQ(urpftsSpecularPower(&m, std::nanf("")), 0.0f);
}

// The inline lookup against the full computation (which fills the entries it
// touches), in every rounding mode: the inline part must leave exactly the
// cases it cannot do to the full one. Every k / 255 and its neighbours take
// x x 255 onto an integer, or either side of one, in each interval; the
// second round has every entry computed, so that the inline part takes all
// it can.
TEST_F(Pipe, SpecularPowerEqualsItsFullComputationInEveryRoundingMode) {
  UrpMaterial& m = gc->urp.currentVertex->front;
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 24);
  // Zeros of both signs, a tiny value, midpoints between entries, the floats just below and above
  // 1, and input outside the table: above 1, negative, infinite and NaN.
  std::vector<float> xs = {0.0f, -0.0f, 1e-30f, 0.5f / 255, 1.5f / 255, 0.25f, 0.77f, 0.99999994f, 1.0f, 1.0000001f,
                           2.0f, -0.5f, INFINITY, NAN};
  for (int k = 0; k <= 255; ++k) {
    const float x = k / 255.0f;
    xs.insert(xs.end(), {std::nextafter(x, 0.0f), x, std::nextafter(x, 2.0f)});
  }
  // The rounding mode belongs to the thread and outlives the test, so it is saved here and put
  // back at the end.
  const unsigned saved = _MM_GET_ROUNDING_MODE();
  for (int round = 0; round < 2; ++round) {
    for (unsigned mode : {_MM_ROUND_NEAREST, _MM_ROUND_DOWN, _MM_ROUND_UP, _MM_ROUND_TOWARD_ZERO}) {
      _MM_SET_ROUNDING_MODE(mode);
      for (float x : xs) {
        // The initialisers run left to right, so the full computation comes first and has filled
        // the entries for x by the time the inline one looks.
        const float full = urpftsSpecularPowerSlow(&m, x), inline_ = urpftsSpecularPower(&m, x);
        // Comparing bits lets a NaN equal itself and tells -0 from +0, neither of which a float
        // comparison would do.
        EXPECT_EQ(std::bit_cast<uint32_t>(full), std::bit_cast<uint32_t>(inline_))
            << "x " << x << ", mode " << mode << ", round " << round;
      }
    }
    _MM_SET_ROUNDING_MODE(_MM_ROUND_NEAREST);
    // (i + 0.5) / 255 lands halfway between two entries and so touches both; i from 0 to 254
    // covers entries 0 to 255. This runs in nearest mode so that each input falls in its intended
    // interval.
    for (int i = 0; i < 255; ++i) urpftsSpecularPowerSlow(&m, (i + 0.5f) / 255);  // entries i and i + 1
  }
  _MM_SET_ROUNDING_MODE(saved);
  for (int i = 0; i < 256; ++i) EXPECT_NE(m.specularTable[i], -1.0f) << i;
}

// A power taken twice (the second time from what the first kept) follows
// every change of shininess: glMaterial, and glPopAttrib bringing an earlier
// one back.
TEST_F(Pipe, SpecularPowerFollowsEveryShininessChange) {
  UrpMaterial& m = gc->urp.currentVertex->front;
  const float x = 0.9f;
  // The second call may answer from what the first one kept, and must give the same bits.
  const auto twice = [&] {
    const float first = urpftsSpecularPower(&m, x), second = urpftsSpecularPower(&m, x);
    EXPECT_EQ(std::bit_cast<uint32_t>(first), std::bit_cast<uint32_t>(second));
    return second;
  };
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 50);
  const float p50 = twice();
  // 0.9 to the 50th is about 0.005 and to the 10th about 0.349, so a value kept from the wrong
  // shininess misses the tolerance of 0.001 by far.
  EXPECT_NEAR(p50, std::pow(x, 50.0f), 1e-3f);
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 10);
  const float p10 = twice();
  EXPECT_NEAR(p10, std::pow(x, 10.0f), 1e-3f);
  gl()->PushAttrib(gc, GL_LIGHTING_BIT);
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 50);
  // Exact equality is meant: going back to shininess 50 must give the very value computed for it
  // before.
  EXPECT_EQ(twice(), p50);
  gl()->PopAttrib(gc);
  // PopAttrib changes the shininess without a Materialf call, so this checks that the value kept
  // for 50 is dropped on that path too.
  EXPECT_EQ(twice(), p10);
}

TEST_F(Pipe, NanNormalsGiveFiniteColours) {
  // The uneven scale and the spot light both keep the pipe from being fused, so the NaN normal
  // passes through the separate stages, one spot and one directional light.
  gl()->Scalef(gc, 1, 2, 3);
  positional(0, 1, 1, 1, 45);
  directional(1, 0, 0, 1);
  validate();
  UrpVertex* v = gc->urp.currentVertex;
  // The normal is written straight into the current vertex, and the supervisor is then called by
  // hand in place of sending a vertex.
  v->normal[0] = v->normal[1] = v->normal[2] = std::nanf("");
  gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
  urpftsLightPipeSupervisor(gc);
  for (float c : v->color) EXPECT_TRUE(std::isfinite(c));
}

// Fused routines against the stage path they replace, on random normals and
// positions: the stage list is put back from its kept slots.
TEST_F(Pipe, EachFusedRoutineEqualsTheStagePath) {
  // point asks for positional lights, but a case with a single light may also ask for one through
  // its name, see the choice in the loop below. noSpec leaves the material's specular at its
  // default.
  struct Case {
    const char* name;
    bool point, local, normalize, noSpec;
    int lights;
    bool attenuated = false;
  } cases[] = {
      {"one point, attenuated", true, false, false, false, 1, true},
      {"one point, attenuated, normalize", true, false, true, false, 1, true},
      {"one point, attenuated, no specular", true, false, false, true, 1, true},
      {"one point, no specular", true, false, false, true, 1},
      {"one directional", false, false, false, false, 1}, {"one directional, normalize", false, false, true, false, 1},
      {"one point", false, false, true, false, 1},        {"one point, local", false, true, true, false, 1},
      {"one directional, local", false, true, true, false, 1}, {"one directional, no specular", false, false, true, true, 1},
      {"many directional", false, false, false, false, 3}, {"many point, local", true, true, true, false, 2},
      {"many directional, no specular", false, false, false, true, 4}, {"eight directional", false, false, false, false, 8},
  };
  const float rotation[4] = {25, 0.3f, 1, 0.2f};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The cases only add state (specular, lights, local viewer, normalize) and do not take it
    // back, so each starts with renew(). Pointers into the context are fetched after it.
    ASSERT_NO_FATAL_FAILURE(renew());
    // A rotation keeps lengths, so the scale stays 1 and the pipe can fuse, while object and eye
    // space still differ enough to expose a mix-up of the two.
    gl()->Rotatef(gc, rotation[0], rotation[1], rotation[2], rotation[3]);
    const float specular[4] = {0.4f, 0.5f, 0.6f, 1};
    if (!c.noSpec) gl()->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    gl()->Materialf(gc, GL_FRONT_AND_BACK, GL_SHININESS, 12);
    for (int i = 0; i < c.lights; ++i) {
      // The name is part of the test: character 4 of "one point" is p and of "one directional" is
      // d. Renaming a case with one light can change the kind of its light.
      if (c.point || (c.lights == 1 && c.name[4] == 'p')) positional(i, 1.0f + i, 2, 3, 180, c.attenuated);
      else directional(i, 0.3f * i - 0.5f, 0.4f, 1);
    }
    if (c.local) gl()->LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    if (c.normalize) gl()->Enable(gc, GL_NORMALIZE);
    validate();
    UrpLightPipe& p = pipe();
    // Must stop here if it fails: only in a fused pipe does slot 2 hold the routine that the loop
    // calls and later puts back.
    ASSERT_EQ(p.fused, 1u);
    const UrpGcFn routine = p.stageProcs[2];
    UrpVertex* v = gc->urp.currentVertex;
    // The fixed seed gives each case and each run the same normals and positions, so a failure can
    // be repeated from the printed k.
    std::mt19937 rng(3);
    std::uniform_real_distribution<float> u(-1, 1);
    for (int k = 0; k < 200; ++k) {
      const float n[3] = {u(rng), u(rng), u(rng)}, o[3] = {u(rng), u(rng), u(rng)};
      std::memcpy(v->normal, n, sizeof n), std::memcpy(v->obj, o, sizeof o);
      gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
      routine(gc);
      float fusedColour[4];
      std::memcpy(fusedColour, v->color, sizeof fusedColour);
      // The stage path: the first stage by the table, the kept light and combine slots.
      p.stageProcs[0] = urpftsReorganizeLightPipe;
      // Slots 0 and 1 are written anew for each vertex because running the list reorganises it.
      // The first stage was overwritten by the fused routine, so it is picked again from normalize
      // and viewer; slots 3 up to the combine slot were left untouched by fusing.
      p.stageProcs[1] = urpftsPrepareLightsOnce;
      p.stageProcs[2] = c.normalize ? (c.local ? urpftsMovePntModelSpaceNormalizeInitColorLclEye
                                               : urpftsMovePntModelSpaceNormalizeInitColorInfEye)
                                    : (c.local ? urpftsMovePntModelSpaceInitColorLclEye : urpftsMovePntModelSpaceInitColorInfEye);
      // The combine stage is last, so its slot plus one is the count: with one light it sits in
      // slot 4, which gives 5 stages, with eight in slot 11, which gives 12.
      p.stageCount = p.combineSlot + 1;
      p.fused = 0;
      gc->urp.flags.pf &= ~URP_PF_LIGHT_PIPE_FUSED;
      gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
      urpftsLightPipeSupervisor(gc);
      // The two paths round differently, so they agree to 0.002 for colours up to 1 and in
      // proportion above that: 2.5 allows 0.005.
      for (int i = 0; i < 4; ++i)
        EXPECT_NEAR(v->color[i], fusedColour[i], 2e-3f * std::max(1.0f, fusedColour[i])) << k << " " << i;
      // Puts the fused routine, count and mark back, so that the next vertex starts from the fused
      // pipe.
      p.stageProcs[2] = routine;
      p.stageCount = 3;
      p.fused = 1;
    }
  }
}

// The inline table inverse square root is the context table's estimate with
// one Newton step, y (3 - x y y) / 2, bit for bit: every exponent, every
// table entry, the ends of each entry's interval; 0 for zero and denormals.
// The same in four lanes, each value taken in every lane beside others.
TEST_F(Pipe, TableInverseSquareRootIsTheTablesEstimateWithOneNewtonStep) {
  // The reference below reads the same table as the code under test, so what is checked is how an
  // entry is picked, scaled and refined, not the entries themselves.
  const uint32_t* table = gc->urp.sqrtTables.inverseSqrt;
  const auto reference = [table](float x) {
    const uint32_t b = std::bit_cast<uint32_t>(x);
    if ((b & 0x7F800000u) == 0) return 0.0f;
    // x = f 4^k with f in [0.5, 2): the entry gives 1 / sqrt(f) to eight bits.
    const uint32_t i = (b >> 17) & 0x7F;
    const int32_t e = static_cast<int32_t>((b >> 23) & 0xFF) - 127;
    // The shift must round down for negative exponents too. For x = 2, e = 1 and i = 0 give k = 1,
    // so f = 0.5; for x = 0.25, e = -2 and i = 64 give k = -1, so f = 1.
    const int32_t k = (e + (i < 64 ? 1 : 0)) >> 1;
    const uint32_t exponent = static_cast<uint32_t>((i < 64 ? 127 : 126) - k) & 0xFF;
    const float y = std::bit_cast<float>((exponent << 23) | ((table[i] >> 1) & 0x7F8000));
    // The order of the operations is part of the reference, since results are compared bit for
    // bit. One step on x = 1 from y = 0.998 gives 0.998 x 2.003996 / 2, about 0.999994.
    return y * (3.0f - x * y * y) * 0.5f;
  };
  // Shared by both loops, so that a broken routine prints at most five failures and not one for
  // each of some fifty thousand inputs.
  int bad = 0;
  std::vector<float> xs;
  // 256 exponents, 64 mantissa intervals and 3 points in each (first, second and last float) make
  // 49152 inputs. Exponent 255 brings infinity and NaN patterns, which must match the reference as
  // well.
  for (uint32_t e = 0; e < 256; ++e)
    for (uint32_t m = 0; m < 64; ++m)
      for (uint32_t low : {0u, 1u, 0x1FFFFu}) {
        const float x = std::bit_cast<float>((e << 23) | (m << 17) | low);
        const uint32_t want = std::bit_cast<uint32_t>(reference(x));
        if ((std::bit_cast<uint32_t>(urpFastInvSqrt(x)) != want ||
             std::bit_cast<uint32_t>(urpftsFastInvSqrt(gc, x)) != want) && bad++ < 5)
          ADD_FAILURE() << std::hex << std::bit_cast<uint32_t>(x);
        xs.push_back(x);
      }
  // The window moves by one value at a time, so neighbouring windows overlap and a value passes
  // through the four lanes in turn. That makes the loads unaligned.
  for (size_t i = 0; i + 4 <= xs.size(); ++i) {
    alignas(16) float r[4];
    _mm_store_ps(r, urpFastInvSqrt4(_mm_loadu_ps(&xs[i])));
    for (int lane = 0; lane < 4; ++lane)
      if (std::bit_cast<uint32_t>(r[lane]) != std::bit_cast<uint32_t>(reference(xs[i + lane])) && bad++ < 5)
        ADD_FAILURE() << "lane " << lane << " " << std::hex << std::bit_cast<uint32_t>(xs[i + lane]);
  }
}

// The NTS routines on the static context compute what their TS twins do.
TEST_F(Pipe, NtsRoutinesEqualTheirTsTwins) {
  ASSERT_EQ(gc, &QLgc);
  gl()->Rotatef(gc, 40, 1, 0, 0);
  const float specular[4] = {0.4f, 0.5f, 0.6f, 1};
  gl()->Materialfv(gc, GL_FRONT, GL_SPECULAR, specular);
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 7);
  directional(0, 0.2f, 0.4f, 1);
  directional(1, -0.5f, 0.1f, 1);
  positional(2, 1, 2, 3);
  validate();
  // The routines are called directly, whatever the optimizer chose for these lights. The last pair
  // sets the unrolled routine for three lights against the general loop, which it must match too.
  const UrpGcFn pairs[][2] = {{urpftsLightManyDirectInfEye, urpfntsLightManyDirectInfEye},
                              {urpftsLightManyPointLclEye, urpfntsLightManyPointLclEye},
                              {urpftsLightOneDirectInfEye, urpfntsLightOneDirectInfEye},
                              {urpftsLightManyDirectInfEye, urpfntsLightThreeDirectInfEye}};
  UrpVertex* v = gc->urp.currentVertex;
  std::mt19937 rng(5);
  std::uniform_real_distribution<float> u(-1, 1);
  for (auto& pair : pairs) {
    for (int k = 0; k < 50; ++k) {
      v->normal[0] = u(rng), v->normal[1] = u(rng), v->normal[2] = u(rng);
      v->obj[0] = u(rng), v->obj[1] = u(rng), v->obj[2] = u(rng);
      gc->urp.flags.pf |= URP_PF_MATERIAL_CHANGED;
      pair[0](gc);
      float ts[4];
      std::memcpy(ts, v->color, sizeof ts);
      pair[1](gc);
      // Not a tolerance but the same bits: the twins may differ in how they reach the context, not
      // in the arithmetic or its order.
      EXPECT_EQ(std::memcmp(ts, v->color, sizeof ts), 0);
    }
  }
}
}  // namespace

namespace {
// One light 0 of each kind the set-up tells apart, and what it builds.
struct LightRow {
  const char* name;
  float w;                    // 0 directional
  // spot sets a cutoff of 60 and attenuated a linear factor of 0.5. Either makes the ambient of a
  // positional light depend on the vertex.
  bool spot, attenuated, darkAmbient, darkDiffuseSpecular, local;
  UrpGcFn stage;              // nullptr: no stage
  float constantAmbient;      // R of constantAmbient
  // The stage that also adds the vertex's own ambient sum is due only where a light has an ambient
  // that is not black and varies by vertex; elsewhere the diffuse one is enough.
  UrpGcFn combine;
};

class Classify : public Pipe {
 protected:
  // Sets each property a row can vary, on or off, because the rows share light 0 and one context.
  void light0(const LightRow& r) {
    const float pos[4] = {0.2f, 0.3f, 1, r.w}, grey[4] = {0.25f, 0.25f, 0.25f, 1}, black[4] = {0, 0, 0, 1},
                white[4] = {1, 1, 1, 1};
    gl()->Lightfv(gc, GL_LIGHT0, GL_POSITION, pos);
    gl()->Lightfv(gc, GL_LIGHT0, GL_AMBIENT, r.darkAmbient ? black : grey);
    gl()->Lightfv(gc, GL_LIGHT0, GL_DIFFUSE, r.darkDiffuseSpecular ? black : white);
    gl()->Lightfv(gc, GL_LIGHT0, GL_SPECULAR, r.darkDiffuseSpecular ? black : white);
    gl()->Lightf(gc, GL_LIGHT0, GL_SPOT_CUTOFF, r.spot ? 60 : 180);
    gl()->Lightf(gc, GL_LIGHT0, GL_LINEAR_ATTENUATION, r.attenuated ? 0.5f : 0);
    gl()->LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, r.local);
    gl()->Enable(gc, GL_LIGHT0);
  }
};

TEST_F(Classify, EachLightKindGetsItsStageConstantAmbientAndCombine) {
  const UrpGcFn diff = urpftsProcessVertexColorDiff, ambDiff = urpftsProcessVertexColorAmbDiff;
  // A dark light without attenuation or spot needs no stage, its ambient being constant. A dark
  // attenuated one keeps a stage for ambient alone, as that still varies by vertex.
  const LightRow rows[] = {
      {"directional", 0, false, false, false, false, false, urpftsCalcVertexLightDirectNAttenInfEyeOGLSpec, 0.25f, diff},
      {"directional, local viewer", 0, false, false, false, false, true, urpftsCalcVertexLightDirectNAttenLclEyeOGLSpec, 0.25f, diff},
      {"directional, dark", 0, false, false, false, true, false, nullptr, 0.25f, diff},
      {"positional spot", 1, true, false, false, false, false, urpftsCalcVertexLightNDirectNAttenSpotInfEyeOGLSpec, 0, ambDiff},
      {"positional", 1, false, false, false, false, false, urpftsCalcVertexLightNDirectNAttenNSpotInfEyeOGLSpec, 0.25f, diff},
      {"positional, local", 1, false, false, false, false, true, urpftsCalcVertexLightNDirectNAttenNSpotLclEyeOGLSpec, 0.25f, diff},
      {"positional, dark", 1, false, false, false, true, false, nullptr, 0.25f, diff},
      {"attenuated spot, ambient black", 1, true, true, true, false, false, urpftsCalcVertexLightDiffSpecNDirectAttenSpotInfEyeOGLSpec, 0, diff},
      {"attenuated spot, dark", 1, true, true, false, true, false, urpftsCalcVertexLightAmbNDirectAttenSpotOGLSpec, 0, ambDiff},
      {"attenuated spot", 1, true, true, false, false, false, urpftsCalcVertexLightAmbDiffSpecNDirectAttenSpotInfEyeOGLSpec, 0, ambDiff},
      {"attenuated spot, local", 1, true, true, false, false, true, urpftsCalcVertexLightAmbDiffSpecNDirectAttenSpotLclEyeOGLSpec, 0, ambDiff},
      {"attenuated, ambient black", 1, false, true, true, false, false, urpftsCalcVertexLightDiffSpecNDirectAttenNSpotInfEyeOGLSpec, 0, diff},
      {"attenuated, dark", 1, false, true, false, true, false, urpftsCalcVertexLightAmbNDirectAttenNSpotOGLSpec, 0, ambDiff},
      {"attenuated", 1, false, true, false, false, false, urpftsCalcVertexLightAmbDiffSpecNDirectAttenNSpotInfEyeOGLSpec, 0, ambDiff},
      {"attenuated, local", 1, false, true, false, false, true, urpftsCalcVertexLightAmbDiffSpecNDirectAttenNSpotLclEyeOGLSpec, 0, ambDiff},
  };
  for (const LightRow& r : rows) {
    SCOPED_TRACE(r.name);
    // The reset comes before light0 so that the position is taken under the identity, and the
    // uneven scale after it, so that it affects the choice of space but not the light's position.
    gl()->LoadIdentity(gc);
    light0(r);
    gl()->Scalef(gc, 1, 2, 3);  // eye space: the list is kept as built
    validate();
    const UrpLightPipe& p = pipe();
    const uint32_t stages = r.stage ? 1 : 0;
    // Without a light stage the list fuses to the base colour, in any space.
    EXPECT_EQ(p.stageCount, r.stage ? 5u : 3u);
    EXPECT_EQ(p.fused, r.stage ? 0u : 1u);
    if (r.stage) EXPECT_EQ(p.stageProcs[3], r.stage);
    else EXPECT_EQ(p.stageProcs[2], urpfntsLightOneNoDiff);
    EXPECT_EQ(p.firstLight, r.stage ? 0u : URP_LIGHT_END);
    // The combine slot follows the light stages: slot 4 with one, slot 3 with none. In the second
    // case the fused count of 3 ends before it, yet the slot stays filled.
    EXPECT_EQ(p.combineSlot, 3 + stages);
    EXPECT_EQ(p.stageProcs[p.combineSlot], r.combine);
    EXPECT_FLOAT_EQ(p.constantAmbient[0], r.constantAmbient);
  }
}

// The fused choice by light count, kind, specular, viewer and normalisation.
TEST_F(Classify, TheOptimizerChoosesTheFusedRoutine) {
  ASSERT_EQ(gc, &QLgc);
  // The w here is that of the lights' positions, 0 for directional. Two lights take the general
  // routine for many, while eight directional ones have an unrolled one.
  struct Row {
    const char* name;
    int lights;
    float w;
    bool specular, local, normalize;
    UrpGcFn routine;
  } rows[] = {
      {"one point", 1, 1, true, false, false, urpfntsLightOnePointInfEye},
      {"one point, local", 1, 1, true, true, false, urpfntsLightOnePointLclEye},
      {"one directional, normalize", 1, 0, true, false, true, urpfntsLightOneDirectInfEyeNorm},
      {"one directional, local", 1, 0, true, true, false, urpfntsLightOneDirectLclEye},
      {"one directional, no specular", 1, 0, false, false, false, urpfntsLightOneDirectNoSpec},
      {"one directional, no specular, normalize", 1, 0, false, false, true, urpfntsLightOneDirectNoSpecNorm},
      {"one point, no specular", 1, 1, false, false, false, urpfntsLightOnePointNoSpec},
      {"two directional, normalize", 2, 0, true, false, true, urpfntsLightManyDirectInfEyeNorm},
      {"two directional, no specular, normalize", 2, 0, false, false, true, urpfntsLightManyDirectNoSpecNorm},
      {"two point, local", 2, 1, true, true, false, urpfntsLightManyPointLclEye},
      {"two point, no specular", 2, 1, false, false, false, urpfntsLightManyPointNoSpec},
      {"eight directional", 8, 0, true, false, false, urpfntsLightEightDirectInfEye},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    ASSERT_NO_FATAL_FAILURE(renew());
    const float specular[4] = {0.5f, 0.5f, 0.5f, 1};
    if (r.specular) gl()->Materialfv(gc, GL_FRONT_AND_BACK, GL_SPECULAR, specular);
    for (int i = 0; i < r.lights; ++i) {
      if (r.w == 0) directional(i, 0.1f * i, 0.2f, 1);
      else positional(i, 1.0f + i, 1, 2);
    }
    if (r.local) gl()->LightModeli(gc, GL_LIGHT_MODEL_LOCAL_VIEWER, 1);
    if (r.normalize) gl()->Enable(gc, GL_NORMALIZE);
    validate();
    EXPECT_EQ(pipe().fused, 1u);
    EXPECT_EQ(pipe().stageProcs[2], r.routine);
    // A fused pipe also swaps the preparing stage in slot 1 for its optimized form; a stage path
    // needs the plain one.
    EXPECT_EQ(pipe().stageProcs[1], urpftsPrepareLightsOnceOptimized);
  }
}

TEST_F(Classify, ColourIndexLightingIsNeverFused) {
  // The flag is set directly, in place of a colour index context. A lone directional light like
  // this one would otherwise be fused.
  gc->urp.flags.pf |= URP_PF_INDEX_MODE;
  directional(0, 0, 0, 1);
  validate();
  EXPECT_EQ(pipe().fused, 0u);
  EXPECT_EQ(pipe().stageProcs[pipe().combineSlot], urpftsProcessVertexColorAmbDiffSpec);
  EXPECT_EQ(pipe().specularCombineProc, urpftsProcessVertexColorAmbDiffSpec);
  // Cleared again before the fixture takes the context back; the checks above do not end the test
  // on failure, so this line is reached.
  gc->urp.flags.pf &= ~URP_PF_INDEX_MODE;
}
}  // namespace
