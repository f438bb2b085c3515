// The light, light-model, material and colour-material entries through the
// context's dispatch table: what each stores, its changed bits and change
// items, and that bad arguments record their error and change nothing.
#include <cmath>
#include <cstring>
#include <functional>
#include "context_fixture.h"
#include "oglnt/urp/urplight.h"

namespace {
using Call = std::function<void(const GlDispatchTable*, GlContext*)>;

// The helper resets only the records that the tests read back. Lights, materials and matrices keep
// their values, so a test that needs initial GL state has to call renew() as well.
class LightEntries : public CurrentContext {
 protected:
  // Run this just before the call under test, so that the bits, items and errors seen afterwards
  // can only come from that call. It writes through gc, so the context must already exist.
  void clean() {
    gc->urp.UrpChangedMask = 0;
    std::memset(gc->fe.changeWords, 0, sizeof gc->fe.changeWords);
    gc->glError = gc->urpError = 0;
  }
};

// Compares only as many leading elements as the list holds, so a three-value list leaves a fourth
// component unchecked; the array must be at least as long as the list. The absolute tolerance also
// absorbs integer colour conversion, where GL maps 0 to about 2.3e-10 rather than exactly 0.
bool near(const float* a, std::initializer_list<float> b) {
  int i = 0;
  for (float x : b)
    if (std::fabs(a[i++] - x) > 1e-6f) return false;
  return true;
}

// One row of the table: set makes the GL calls, holds inspects the context afterwards, and item
// and changed say what must have been marked on the way.
struct EntryCase {
  const char* name;
  Call set;
  std::function<bool(GlContext*)> holds;
  // Items for a light parameter are a base plus the light's number, so the position of light 2 is
  // GLCHG_LIGHT_POSITION + 2.
  int item;          // change item marked, 0 for none
  uint32_t changed;  // changed bits that must be set
};

TEST_F(LightEntries, EachEntryStoresItsValueWithItsChangedBitsAndItems) {
  // These are static so that the lambdas in the table can name them without capturing anything.
  // Colours are given in GL's order, red first and alpha last, while the expected lists below have
  // alpha first.
  static const float zero4[4] = {0, 0, 0, 0}, point[4] = {1, 2, 3, 2}, xAxis[4] = {1, 0, 0, 0}, red[4] = {1, 0, 0, 0.5f},
                     colour[4] = {0.25f, 0.5f, 0.75f, 1};
  // The largest integer stands for 1 and the smallest for -1, so intDiffuse is red 1, green 0,
  // blue -1, alpha 0 and is expected back as {0, 1, 0, -1}: the negative blue is not clamped.
  static const GLint maxAmbient[4] = {2147483647, 0, 0, 2147483647}, intDiffuse[4] = {2147483647, 0, -2147483647 - 1, 0};
  // Two rows turn on unusual input. An all-zero position is to be stored as {0, 0, 1, 0}, and a
  // local viewer of -0.0f counts as off, since negative zero equals zero though its sign bit is
  // set.
  const EntryCase cases[] = {
      {"position all zero", [](auto t, auto g) { t->Lightfv(g, GL_LIGHT0, GL_POSITION, zero4); },
       [](GlContext* g) { return near(g->urp.lights[0].eyePosition, {0, 0, 1, 0}); }, GLCHG_LIGHT_POSITION,
       URP_CHG_LIGHTING},
      // GL's stored position keeps w; lighting uses the divided copy.
      {"positional light", [](auto t, auto g) { t->Lightfv(g, GL_LIGHT2, GL_POSITION, point); },
       [](GlContext* g) {
         // Dividing (1, 2, 3) by the w of 2 gives the point (0.5, 1, 1.5), while eyePosition still
         // holds all four values as passed.
         const UrpLight& L = g->urp.lights[2];
         return near(L.eyePosition, {1, 2, 3, 2}) && near(L.eyePoint, {0.5f, 1, 1.5f});
       },
       GLCHG_LIGHT_POSITION + 2, URP_CHG_LIGHTING},
      // Directions go through the modelview's upper 3x3, as GL transforms them.
      {"spot direction under scale x 2",
       [](auto t, auto g) {
         // The scale has to come first, because the direction is transformed by the modelview in
         // force when glLight is called. The result of 2 also shows that the stored direction is
         // not normalised.
         t->Scalef(g, 2, 1, 1);
         t->Lightfv(g, GL_LIGHT1, GL_SPOT_DIRECTION, xAxis);
       },
       [](GlContext* g) { return near(g->urp.lights[1].eyeSpotDirection, {2, 0, 0, 0}); },
       GLCHG_LIGHT_SPOT_DIRECTION + 1, URP_CHG_LIGHTING},
      {"directional position under scale x 2",
       [](auto t, auto g) {
         t->Scalef(g, 2, 1, 1);
         t->Lightfv(g, GL_LIGHT1, GL_POSITION, xAxis);
       },
       [](GlContext* g) { return near(g->urp.lights[1].eyePosition, {2, 0, 0, 0}); }, GLCHG_LIGHT_POSITION + 1,
       URP_CHG_LIGHTING},
      // The whole modelview, bottom row too: under w_e = w + x/4 a direction
      // gets w 1/2 and lights as the point it has become.
      {"directional position under a modelview whose w follows x",
       [](auto t, auto g) {
         // The matrix is in column order, so the 0.25 at index 3 is the bottom row's x term. For
         // d, w becomes 2 * 0.25 + 0 = 0.5.
         const float m[16] = {1, 0, 0, 0.25f, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
         static const float d[4] = {2, 0, 1, 0};
         t->LoadMatrixf(g, m);
         t->Lightfv(g, GL_LIGHT1, GL_POSITION, d);
       },
       [](GlContext* g) {
         const UrpLight& L = g->urp.lights[1];
         // With w at 0.5 the divide doubles the coordinates, taking (2, 0, 1) to (4, 0, 2).
         return near(L.eyePosition, {2, 0, 1, 0.5f}) && near(L.eyePoint, {4, 0, 2});
       },
       GLCHG_LIGHT_POSITION + 1, URP_CHG_LIGHTING},
      {"cut-off 180 keeps the cosine",
       [](auto t, auto g) {
         // The first call leaves a cosine that can be recognised, cos 45 degrees or about 0.7071.
         // The second must store 180 yet leave that cosine alone; recomputing it would give -1.
         t->Lightf(g, GL_LIGHT1, GL_SPOT_CUTOFF, 45);
         t->Lightf(g, GL_LIGHT1, GL_SPOT_CUTOFF, 180);
       },
       [](GlContext* g) {
         const UrpLight& L = g->urp.lights[1];
         return L.spotCutoff == 180 && std::fabs(L.spotCosCutoff - std::cos(0.785398f)) < 1e-6f;
       },
       GLCHG_LIGHT_SPOT_CUTOFF + 1, URP_CHG_LIGHTING},
      {"cut-off 0", [](auto t, auto g) { t->Lightf(g, GL_LIGHT3, GL_SPOT_CUTOFF, 0); },
       [](GlContext* g) { return g->urp.lights[3].spotCutoff == 0 && g->urp.lights[3].spotCosCutoff == 1; },
       GLCHG_LIGHT_SPOT_CUTOFF + 3, URP_CHG_LIGHTING},
      {"spot exponent", [](auto t, auto g) { t->Lighti(g, GL_LIGHT3, GL_SPOT_EXPONENT, 128); },
       [](GlContext* g) { return g->urp.lights[3].spotExponent == 128; }, GLCHG_LIGHT_SPOT_EXPONENT + 3,
       URP_CHG_LIGHTING},
      {"quadratic attenuation", [](auto t, auto g) { t->Lightf(g, GL_LIGHT7, GL_QUADRATIC_ATTENUATION, 0.5f); },
       [](GlContext* g) { return g->urp.lights[7].quadraticAttenuation == 0.5f; },
       GLCHG_LIGHT_QUADRATIC_ATTENUATION + 7, URP_CHG_LIGHTING},
      {"diffuse with its luminance", [](auto t, auto g) { t->Lightfv(g, GL_LIGHT4, GL_DIFFUSE, red); },
       [](GlContext* g) {
         const UrpLight& L = g->urp.lights[4];
         // Only red is non-zero, so the luminance is red's weight of 0.3 alone; the alpha of 0.5
         // does not scale it.
         return near(L.diffuse, {0.5f, 1, 0, 0}) && std::fabs(L.diffuseLuminance - 0.3f) < 1e-6f;
       },
       GLCHG_LIGHT_DIFFUSE + 4, URP_CHG_LIGHTING},
      {"integer diffuse", [](auto t, auto g) { t->Lightiv(g, GL_LIGHT5, GL_DIFFUSE, intDiffuse); },
       [](GlContext* g) { return near(g->urp.lights[5].diffuse, {0, 1, 0, -1}); }, GLCHG_LIGHT_DIFFUSE + 5,
       URP_CHG_LIGHTING},
      {"model ambient from integers", [](auto t, auto g) { t->LightModeliv(g, GL_LIGHT_MODEL_AMBIENT, maxAmbient); },
       [](GlContext* g) { return near(g->urp.lightModelAmbient, {1, 1, 0, 0}); }, GLCHG_LIGHT_MODEL_AMBIENT,
       URP_CHG_LIGHTING},
      {"two-sided lighting", [](auto t, auto g) { t->LightModeli(g, GL_LIGHT_MODEL_TWO_SIDE, 1); },
       [](GlContext* g) {
         // The sign is kept in every vertex's materials, so the switch has to reach all of them
         // and not just the current vertex.
         for (const UrpVertex& v : g->urp.v)
           if (v.back.normalSign != -1.0f || v.front.normalSign != 1.0f) return false;
         return true;
       },
       GLCHG_LIGHT_MODEL_TWO_SIDE, URP_CHG_LIGHTING | URP_CHG_FACES},
      {"local viewer", [](auto t, auto g) { t->LightModelf(g, GL_LIGHT_MODEL_LOCAL_VIEWER, -0.0f); },
       [](GlContext* g) { return g->urp.localViewer == 0; }, GLCHG_LIGHT_MODEL_LOCAL_VIEWER, URP_CHG_LIGHTING},
      {"material specular", [](auto t, auto g) { t->Materialfv(g, GL_FRONT, GL_SPECULAR, colour); },
       [](GlContext* g) {
         // Material colours are stored scaled by 256, so 0.25 becomes 64 and an alpha of 1 becomes
         // 256. The back keeps GL's initial specular, black with alpha 1. In each byte of
         // materialGiven bit 2 must be set for the front and bit 6 clear for the back.
         const UrpVertex* v = g->urp.currentVertex;
         return near(v->front.specular, {256, 64, 128, 192}) && near(v->back.specular, {256, 0, 0, 0}) &&
                (g->urp.masks.materialGiven & 0x44444444) == 0x04040404 && (g->urp.flags.pf & URP_PF_MATERIAL_CHANGED);
       },
       GLCHG_MATERIAL_SPECULAR, URP_CHG_LIGHTING},
      {"back shininess resets its table",
       [](auto t, auto g) {
         // Plants a value in the back table so that the -1 found later proves the entry was reset
         // by the call rather than never filled.
         g->urp.specular[1].table[7] = 0.5f;
         t->Materialf(g, GL_BACK, GL_SHININESS, 10);
       },
       [](GlContext* g) {
         const UrpMaterial& b = g->urp.currentVertex->back;
         // The mask looks at bits 3 and 4 of each byte and wants only bit 4, so setting the back
         // shininess must not count as giving the front one.
         return b.shininess == 10 && g->urp.specular[1].table[7] == -1.0f &&
                (g->urp.masks.given & 0x18181818) == 0x10101010 && b.specularEpsilon > 0.5f;
       },
       GLCHG_MATERIAL_SHININESS, 0},
      {"colour indexes", [](auto t, auto g) { const GLint i[3] = {1, 8, 15}; t->Materialiv(g, GL_FRONT_AND_BACK, GL_COLOR_INDEXES, i); },
       [](GlContext* g) {
         const UrpMaterial& b = g->urp.currentVertex->back;
         return b.ambientIndex == 1 && b.diffuseIndex == 8 && b.specularIndex == 15;
       },
       GLCHG_MATERIAL_INDEXES, 0},
      // What colour material tracks is not set by glMaterial.
      {"colour material front diffuse",
       [](auto t, auto g) {
         // Tracking has to be on before the two glMaterial calls, as they are what it must hold
         // off. The second names both colours, and only its ambient half may take effect.
         t->ColorMaterial(g, GL_FRONT, GL_DIFFUSE);
         t->Enable(g, GL_COLOR_MATERIAL);
         t->Color4f(g, 0.5f, 0.5f, 0.5f, 1);
         t->Materialfv(g, GL_FRONT, GL_DIFFUSE, red);
         t->Materialfv(g, GL_FRONT, GL_AMBIENT_AND_DIFFUSE, red);
       },
       [](GlContext* g) {
         urpftsTrackColorMaterial(g);  // (unlit: the material as a read finds it)
         const UrpMaterial& f = g->urp.currentVertex->front;
         // Diffuse is the current colour, 0.5 grey with alpha 1, or {256, 128, 128, 128}. Ambient
         // is not tracked and takes red with its alpha of 0.5, or {128, 256, 0, 0}.
         return near(f.diffuse, {256, 128, 128, 128}) && near(f.ambient, {128, 256, 0, 0});
       },
       GLCHG_MATERIAL_AMBIENT, 0},
      {"colour material specular copies at once",
       [](auto t, auto g) {
         // The colour is set before specular is chosen and no glColor follows, so the material can
         // only have received it through the copy made by the later calls.
         t->Color4f(g, 0.25f, 0.5f, 0.75f, 1);
         t->Enable(g, GL_COLOR_MATERIAL);
         t->ColorMaterial(g, GL_FRONT, GL_SPECULAR);
       },
       [](GlContext* g) {
         // (unlit: the hook is chosen, and installed once lighting is on)
         return near(g->urp.currentVertex->front.specular + 1, {64, 128, 192}) &&
                g->urp.procs.colorMaterialProcs[0] == urpftsColorToFrontSpecular && !g->urp.procs.colorProc;
       },
       GLCHG_COLOR_MATERIAL, URP_CHG_LIGHTING},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each row needs initial state: two rows scale x by 2, and on a shared modelview the second
    // would see 4. The assertion ends the test if the context cannot be renewed.
    ASSERT_NO_FATAL_FAILURE(renew());
    // Comes after renew() so that marks left by setting up the context are not taken for the row's
    // own.
    clean();
    c.set(gl(), gc);
    EXPECT_EQ(gc->glError, 0u);
    EXPECT_TRUE(c.holds(gc));
    // Only the listed bits are required. Other bits may be set too, and a row with 0 here demands
    // none.
    EXPECT_EQ(gc->urp.UrpChangedMask & c.changed, c.changed);
    // The word is a mark and not a count: the cut-off row calls glLight twice and still expects 1.
    if (c.item) { EXPECT_EQ(gc->fe.changeWords[c.item], 1u); }
    // A change to one light must also mark the summary item GLCHG_LIGHTS, which is itself outside
    // the range tested. The material items below do the same for GLCHG_MATERIAL.
    const bool light = c.item >= GLCHG_LIGHT_AMBIENT && c.item < GLCHG_LIGHTS;
    if (light) { EXPECT_EQ(gc->fe.changeWords[GLCHG_LIGHTS], 1u); }
    if (c.item >= GLCHG_MATERIAL_INDEXES && c.item <= GLCHG_MATERIAL_SHININESS) {
      EXPECT_EQ(gc->fe.changeWords[GLCHG_MATERIAL], 1u);
    }
  }
}

// The first call puts the value in place, clean() drops the bits it may have set, and the second
// call passes the same value. Only the lighting bit is checked, not the change items.
TEST_F(LightEntries, RepeatingAValueSetsNoChangedBit) {
  const float blue[4] = {0, 0, 1, 1}, dir[3] = {0, 1, 0}, pos[4] = {1, 2, 3, 1};
  const Call calls[] = {
      [&](auto t, auto g) { t->Lightfv(g, GL_LIGHT0, GL_SPECULAR, blue); },
      [&](auto t, auto g) { t->Lightfv(g, GL_LIGHT0, GL_SPOT_DIRECTION, dir); },
      [&](auto t, auto g) { t->Lightfv(g, GL_LIGHT0, GL_POSITION, pos); },
      [&](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_LINEAR_ATTENUATION, 0.25f); },
  };
  for (const Call& call : calls) {
    call(gl(), gc);
    clean();
    call(gl(), gc);
    EXPECT_EQ(gc->urp.UrpChangedMask & URP_CHG_LIGHTING, 0u);
  }
}

// The call must leave exactly this GL error behind.
struct BadCase {
  const char* name;
  Call call;
  GLenum error;
};

// Everything the entries may touch, compared as bytes before and after.
struct Snapshot {
  // The sizes here decide how much take() copies, so each array must be no longer than its source
  // in the context. Materials need no field of their own, as they lie inside the vertices.
  UrpLight lights[8];
  UrpVertex v[4];
  float ambient[4];
  uint32_t localViewer;
  GLenum cmFace, cmMode;
  uint32_t changeWords[GLCHG_COUNT + 1];
  // Copies bytes rather than assigning members, so that padding inside the structures comes along
  // and a later memcmp finds a difference only where the context changed.
  void take(const GlContext* g) {
    std::memcpy(lights, g->urp.lights, sizeof lights);
    std::memcpy(v, g->urp.v, sizeof v);
    std::memcpy(ambient, g->urp.lightModelAmbient, sizeof ambient);
    localViewer = g->urp.localViewer;
    cmFace = g->urp.colorMaterialFace, cmMode = g->urp.colorMaterialMode;
    std::memcpy(changeWords, g->fe.changeWords, sizeof changeWords);
  }
};

// All rows share one context, which works because none of them may alter it and each takes its own
// snapshot first. Many values sit just past a limit: light 8 after 0 to 7, exponent and shininess
// 129 after 128, cut-off 90.5 after 90.
TEST_F(LightEntries, BadArgumentsRecordTheirErrorAndChangeNothing) {
  static const float one[4] = {1, 1, 1, 1};
  const BadCase cases[] = {
      {"light 8", [](auto t, auto g) { t->Lightfv(g, GL_LIGHT0 + 8, GL_AMBIENT, one); }, GL_INVALID_ENUM},
      {"light name shininess", [](auto t, auto g) { t->Lightfv(g, GL_LIGHT0, GL_SHININESS, one); }, GL_INVALID_ENUM},
      {"scalar light colour", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_AMBIENT, 1); }, GL_INVALID_ENUM},
      {"spot exponent -1", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_SPOT_EXPONENT, -1); }, GL_INVALID_VALUE},
      {"spot exponent 129", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_SPOT_EXPONENT, 129); }, GL_INVALID_VALUE},
      {"cut-off 90.5", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_SPOT_CUTOFF, 90.5f); }, GL_INVALID_VALUE},
      {"cut-off -1", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_SPOT_CUTOFF, -1); }, GL_INVALID_VALUE},
      {"negative attenuation", [](auto t, auto g) { t->Lightf(g, GL_LIGHT0, GL_CONSTANT_ATTENUATION, -0.5f); },
       GL_INVALID_VALUE},
      {"negative integer attenuation", [](auto t, auto g) { t->Lighti(g, GL_LIGHT0, GL_LINEAR_ATTENUATION, -1); },
       GL_INVALID_VALUE},
      {"scalar model ambient", [](auto t, auto g) { t->LightModelf(g, GL_LIGHT_MODEL_AMBIENT, 1); }, GL_INVALID_ENUM},
      {"model name", [](auto t, auto g) { t->LightModelfv(g, GL_AMBIENT, one); }, GL_INVALID_ENUM},
      {"material name", [](auto t, auto g) { t->Materialfv(g, GL_FRONT, GL_POSITION, one); }, GL_INVALID_ENUM},
      {"material face", [](auto t, auto g) { t->Materialfv(g, GL_LEFT, GL_AMBIENT, one); }, GL_INVALID_ENUM},
      {"shininess 129", [](auto t, auto g) { t->Materialf(g, GL_FRONT, GL_SHININESS, 129); }, GL_INVALID_VALUE},
      {"shininess -1", [](auto t, auto g) { t->Materiali(g, GL_FRONT, GL_SHININESS, -1); }, GL_INVALID_VALUE},
      {"scalar material colour", [](auto t, auto g) { t->Materialf(g, GL_FRONT, GL_AMBIENT, 1); }, GL_INVALID_ENUM},
      {"light inside begin",
       [](auto t, auto g) {
         // The exponent of 2 is legal, so the error can come only from being between begin and
         // end. The pair is closed within the row, or the rows after it would run inside it too.
         t->Begin(g, GL_POINTS);
         t->Lightf(g, GL_LIGHT0, GL_SPOT_EXPONENT, 2);
         t->End(g);
       },
       GL_INVALID_OPERATION},
      {"light model inside begin",
       [](auto t, auto g) {
         t->Begin(g, GL_POINTS);
         t->LightModeli(g, GL_LIGHT_MODEL_TWO_SIDE, 1);
         t->End(g);
       },
       GL_INVALID_OPERATION},
  };
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    // GL keeps the first error until it is read, so one left by the previous row would hide this
    // row's. Clearing before the snapshot also makes any change item marked by the call show up as
    // a difference.
    clean();
    Snapshot before{}, after{};  // (zeroed: the comparison covers the padding)
    before.take(gc);
    c.call(gl(), gc);
    after.take(gc);
    EXPECT_EQ(gc->glError, c.error);
    EXPECT_EQ(gc->urpError, 0u);
    // The next comparison covers the lights as well; this one tells on failure whether they were
    // what changed.
    EXPECT_EQ(std::memcmp(before.lights, after.lights, sizeof before.lights), 0);
    EXPECT_EQ(std::memcmp(&before, &after, sizeof before), 0);
  }
  // A bad glColorMaterial still marks its item (it does so before it checks).
  clean();
  gl()->ColorMaterial(gc, GL_LEFT, GL_DIFFUSE);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_ENUM));
  // GL_FRONT_AND_BACK is GL's initial face, and no row above calls glColorMaterial, so finding it
  // here means GL_LEFT was not stored.
  EXPECT_EQ(gc->urp.colorMaterialFace, static_cast<GLenum>(GL_FRONT_AND_BACK));
  EXPECT_EQ(gc->fe.changeWords[GLCHG_COLOR_MATERIAL], 1u);
  // glMaterial is legal between glBegin and glEnd.
  clean();
  gl()->Begin(gc, GL_POINTS);
  gl()->Materialf(gc, GL_FRONT, GL_SHININESS, 5);
  EXPECT_EQ(gc->glError, 0u);
  // Read before glEnd, so the new shininess must already be in the current vertex while the pair
  // is still open.
  EXPECT_EQ(gc->urp.currentVertex->front.shininess, 5);
  gl()->End(gc);
}
}  // namespace
