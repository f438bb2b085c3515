// The pipeline's state and matrix entries behind the front end's setters, on
// a current context: the pipeline state, the mirror, the change words and the
// changed bits a setter leaves; what bad arguments leave alone; enables;
// matrix stacks with their depth limits; glClear and the depth-range flips.
#include <bit>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>
#include "context_fixture.h"
#include "oglnt/core/fbobj.h"
#include "oglnt/urp/urpcore.h"
#include "oglnt/urp/urpstate.h"

namespace {
using Call = std::function<void(const GlDispatchTable*, GlContext*)>;
// Stands in a table row where no change word is tested; being zero it reads as false, so the loops
// skip that check with a plain if.
constexpr GlChangeItem kNoItem = static_cast<GlChangeItem>(0);

// Adds only a reset of the change records to the current-context fixture; the pipeline state
// itself carries over from one table row to the next within a test.
class Setters : public CurrentContext {
 protected:
  // Clears what a call leaves behind as evidence, not the state it set. The errors must be dropped
  // by hand because the tests read glError directly, and only glGetError would reset it. The
  // board's framebuffer object and the in-begin flag are left alone.
  void clean() {
    gc->urp.UrpChangedMask = 0;
    std::memset(gc->fe.changeWords, 0, sizeof gc->fe.changeWords);
    gc->glError = gc->urpError = 0;
  }
  float zBound(uint32_t w) { return std::bit_cast<float>(w); }
};

// One row of the setter table: a single call and what has to be true after it. The name goes into
// the failure trace, as all rows share the same checks.
struct SetCase {
  const char* name;
  Call set;
  // Looks at the values the call left in the pipeline, the mirror or the board; it returns one
  // bool, so a failure names the row but not the field.
  std::function<bool(GlContext*)> holds;
  // The change word that must read 1 after the call.
  GlChangeItem item;
  uint32_t changed;  // bits that must be set in UrpChangedMask
};

// Runs each row against the same context, so a row sees the values set by the rows above it. The
// changed bits are tested as a minimum: further bits in UrpChangedMask do not fail a row.
TEST_F(Setters, EachSetterReachesPipelineMirrorAndChangeWords) {
  // Red and green lie outside 0 to 1 on purpose, to show the clamp; blue at 0.5 shows that the
  // scaled result is not rounded.
  const float fogColor[4] = {2, -1, 0.5f, 1};
  const SetCase cases[] = {
      {"point size 20", [](auto t, auto g) { t->PointSize(g, 20); },
       [](GlContext* g) {
         // The size itself is kept as given, in pipeline and mirror alike; only the two
         // whole-number sizes are limited, here from 20 to 11. The rows below show their lower
         // end: 1.6 gives 1 and 2, and 0.5 gives 1 and 1, never 0.
         return g->urp.pointSize == 20 && g->urp.pointSizeTrunc == 11 && g->urp.pointSizeRound == 11 &&
                g->fe.mirror.pointSize == 20;
       },
       GLCHG_POINT_SIZE, URP_CHG_POINT_LINE},
      {"point size 1.6", [](auto t, auto g) { t->PointSize(g, 1.6f); },
       [](GlContext* g) { return g->urp.pointSizeTrunc == 1 && g->urp.pointSizeRound == 2; }, GLCHG_POINT_SIZE,
       URP_CHG_POINT_LINE},
      {"point size 0.5", [](auto t, auto g) { t->PointSize(g, 0.5f); },
       [](GlContext* g) { return g->urp.pointSize == 0.5f && g->urp.pointSizeTrunc == 1 && g->urp.pointSizeRound == 1; },
       GLCHG_POINT_SIZE, URP_CHG_POINT_LINE},
      {"line width 11.7", [](auto t, auto g) { t->LineWidth(g, 11.7f); },
       [](GlContext* g) { return g->urp.lineWidth == 11 && g->fe.mirror.line.width == 11.7f; }, GLCHG_LINE,
       URP_CHG_POINT_LINE},
      {"line width 0.2", [](auto t, auto g) { t->LineWidth(g, 0.2f); },
       [](GlContext* g) { return g->urp.lineWidth == 1; }, GLCHG_LINE, URP_CHG_POINT_LINE},
      {"line stipple 300", [](auto t, auto g) { t->LineStipple(g, 300, 0xF0F0); },
       [](GlContext* g) {
         // The repeat factor is limited to 1 to 256 before it is stored, so the mirror too holds
         // 256 and not 300. The next row has the lower end, where 0 becomes 1.
         return g->urp.stipple.factor == 256 && g->urp.stipple.pattern == 0xF0F0 && g->fe.mirror.line.repeat == 256 &&
                g->fe.mirror.line.stipple == 0xF0F0;
       },
       GLCHG_LINE, URP_CHG_STIPPLE},
      {"line stipple 0", [](auto t, auto g) { t->LineStipple(g, 0, 0x1234); },
       [](GlContext* g) { return g->urp.stipple.factor == 1 && g->urp.stipple.bitIndex == 0; }, GLCHG_LINE,
       URP_CHG_STIPPLE},
      {"polygon mode front line", [](auto t, auto g) { t->PolygonMode(g, GL_FRONT, GL_LINE); },
       [](GlContext* g) {
         // Only the front was named, so the back must still have its GL_FILL. This relies on no
         // earlier row having changed the back mode.
         return g->urp.face.frontMode == GL_LINE && g->urp.face.backMode == GL_FILL &&
                g->fe.mirror.polygon.frontMode == GL_LINE && g->fe.mirror.polygon.backMode == GL_FILL;
       },
       GLCHG_POLYGON_MODE, URP_CHG_FACES},
      {"cull face front", [](auto t, auto g) { t->CullFace(g, GL_FRONT); },
       [](GlContext* g) { return g->urp.face.cullFace == GL_FRONT && g->fe.mirror.polygon.cullFace == GL_FRONT; },
       GLCHG_CULL_FACE, URP_CHG_FACES},
      {"front face cw", [](auto t, auto g) { t->FrontFace(g, GL_CW); },
       [](GlContext* g) { return g->urp.face.clockwise == 1 && g->fe.mirror.polygon.frontFace == GL_CW; },
       GLCHG_FRONT_FACE, URP_CHG_FACES},
      {"shade model flat", [](auto t, auto g) { t->ShadeModel(g, GL_FLAT); },
       [](GlContext* g) { return (g->urp.flags.pf & URP_PF_FLAT) && g->fe.mirror.lighting.shadeModel == GL_FLAT; },
       GLCHG_SHADE_MODEL, URP_CHG_FRAGMENT},
      {"scissor", [](auto t, auto g) { t->Scissor(g, 1, 2, 30, 40); },
       [](GlContext* g) {
         // The pipeline keeps edges where the mirror keeps a size: 1 + 30 = 31 and 2 + 40 = 42, so
         // the maximum is one past the last pixel of the box.
         const UrpWindowTransform& x = g->urp.xform;
         return x.scissorXMin == 1 && x.scissorXMax == 31 && x.scissorYMin == 2 && x.scissorYMax == 42 &&
                g->fe.mirror.scissor.width == 30 && g->fe.mirror.scissor.height == 40;
       },
       GLCHG_SCISSOR_BOX, URP_CHG_OFFSET_SCISSOR | URP_CHG_WINDOW},
      {"depth range reversed", [](auto t, auto g) { t->DepthRange(g, 1.0, 0.0); },
       [](GlContext* g) {
         // The scale is (far - near) / 2 = (0 - 1) / 2 = -0.5 and the offset (near + far) / 2 =
         // 0.5. The bounds are put in order, 0 then 1, even for a reversed range; they are stored
         // as words, hence the bit casts. The mirror keeps near as it was given.
         const UrpWindowTransform& x = g->urp.xform;
         return x.zScale == -0.5f && x.zOffset == 0.5f && std::bit_cast<float>(g->urp.bounds.zMin) == 0 &&
                std::bit_cast<float>(g->urp.bounds.zMax) == 1 && g->fe.mirror.viewport.depthNear == 1.0;
       },
       GLCHG_DEPTH_RANGE, URP_CHG_DEPTH_RANGE},
      {"fog colour", [&](auto t, auto g) { t->Fogfv(g, GL_FOG_COLOR, fogColor); },
       [](GlContext* g) {
         // The argument 2, -1, 0.5, 1 is clamped to 1, 0, 0.5, 1, scaled by 255 and stored with
         // alpha first, so blue comes out as 127.5.
         const float* c = g->urp.fog.color;  // A, R, G, B
         return c[0] == 255 && c[1] == 255 && c[2] == 0 && c[3] == 127.5f;
       },
       GLCHG_FOG_COLOR, URP_CHG_FOG},
      {"fog index", [](auto t, auto g) { t->Fogi(g, GL_FOG_INDEX, 3); },
       [](GlContext* g) { return g->urp.fog.index == 12.0f; }, GLCHG_FOG_INDEX, URP_CHG_FOG},
      {"fog mode", [](auto t, auto g) { t->Fogf(g, GL_FOG_MODE, static_cast<float>(GL_LINEAR)); },
       [](GlContext* g) { return g->urp.fog.mode == GL_LINEAR; }, GLCHG_FOG_MODE, URP_CHG_FOG},
      {"fog end", [](auto t, auto g) { t->Fogf(g, GL_FOG_END, 7.5f); },
       [](GlContext* g) { return g->urp.fog.end == 7.5f; }, GLCHG_FOG_END, URP_CHG_FOG},
      // The fixture's window: 200 x 100 at (10, 20).
      {"viewport", [](auto t, auto g) { t->Viewport(g, 0, 0, 100, 50); },
       [](GlContext* g) {
         // Half the size gives scales of 50 and 25, with y negative because window rows run
         // downwards. The centre is at x = 10 + 50 = 60 and y = 20 + 100 - 25 = 95; the stored
         // offsets differ from these by small fractions, so the tolerance has to stay well below
         // 0.001.
         const UrpWindowTransform& x = g->urp.xform;
         return x.xScale == 50 && x.yScale == -25 && std::fabs(x.xOffset - 60.063f) < 1e-4f &&
                std::fabs(x.yOffset - 94.999f) < 1e-4f && g->fe.mirror.viewport.width == 100;
       },
       GLCHG_VIEWPORT, URP_CHG_WINDOW},
      {"viewport larger than the window", [](auto t, auto g) { t->Viewport(g, 0, 0, 500, 500); },
       [](GlContext* g) { return g->urp.viewport.width == 500 && g->fe.mirror.viewport.height == 500; },
       GLCHG_VIEWPORT, URP_CHG_WINDOW},
      {"matrix mode texture", [](auto t, auto g) { t->MatrixMode(g, GL_TEXTURE); },
       [](GlContext* g) { return g->urp.currentMatrix == g->urp.texture && g->fe.mirror.matrixMode == GL_TEXTURE; },
       GLCHG_MATRIX_MODE, 0},
      {"colour mask", [](auto t, auto g) { t->ColorMask(g, 1, 0, 1, 0); },
       [](GlContext* g) {
         // The lanes follow the argument order red, green, blue, alpha. They are tested for zero
         // or not zero only, as the board's words need not be 1.
         const uint32_t* m = g->board.fb->colorMask;
         return m[0] && !m[1] && m[2] && !m[3] && !g->fe.mirror.colorBuffer.colorWritemask[1];
       },
       GLCHG_WRITEMASK, URP_CHG_HW_RASTER},
      {"depth mask", [](auto t, auto g) { t->DepthMask(g, GL_FALSE); },
       [](GlContext* g) { return !g->board.fb->depthWriteEnable && !g->fe.mirror.depth.writemask; }, kNoItem,
       URP_CHG_HW_RASTER},
      {"draw buffer front", [](auto t, auto g) { t->DrawBuffer(g, GL_FRONT); },
       [](GlContext* g) {
         // Both mirror fields must follow the call, as well as the board's own selection.
         return g->board.fb->updateLocMain == 2 && g->fe.mirror.colorBuffer.drawBuffer == GL_FRONT &&
                g->fe.mirror.colorBuffer.drawBufferMode == GL_FRONT;
       },
       GLCHG_DRAW_BUFFER, URP_CHG_HW_RASTER},
      // In RGBA mode the index is marked but leaves the current colour alone.
      {"index", [](auto t, auto g) { t->Color4f(g, 0.25f, 0.5f, 0.75f, 1); t->Indexf(g, 2.5f); },
       [](GlContext* g) {
         // The row sets its own colour first, since clean() does not reset the vertex. Vertex
         // colours are scaled by 256, not by 255 like the fog colour: 0.25, 0.5, 0.75, 1 become
         // 64, 128, 192, 256.
         const float* c = g->urp.currentVertex->color;
         return c[0] == 256.0f && c[1] == 64.0f && c[2] == 128.0f && c[3] == 192.0f;  // alpha, red, green, blue
       },
       GLCHG_CURRENT_INDEX, 0},
  };
  for (const SetCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Has to come before the call in each row, or marks from the row above and from the
    // glMatrixMode at the end of the loop would pass for this row's own.
    clean();
    c.set(gl(), gc);
    EXPECT_EQ(gc->glError, 0u);
    EXPECT_TRUE(c.holds(gc));
    // The test for zero keeps rows with kNoItem from reading change word 0.
    if (c.item) { EXPECT_EQ(gc->fe.changeWords[c.item], 1u); }
    EXPECT_EQ(gc->urp.UrpChangedMask & c.changed, c.changed);
    // Undoes the texture matrix row, so that later matrix calls work on the modelview stack again.
    gl()->MatrixMode(gc, GL_MODELVIEW);
  }
  // Unclamped colours compare unequal to the stored clamped ones; an in-range
  // colour repeated changes nothing the second time.
  clean();
  // The table has already set this colour, so the pipeline holds 1, 0, 0.5, 1. The arguments 2 and
  // -1 still differ from that, and the fog bit is set again though the result is the same.
  gl()->Fogfv(gc, GL_FOG_COLOR, fogColor);
  EXPECT_EQ(gc->urp.UrpChangedMask, URP_CHG_FOG);
  const float inRange[4] = {1, 0, 0.5f, 1};
  gl()->Fogfv(gc, GL_FOG_COLOR, inRange);
  // Drops whatever the first in-range call marked, so that the mask tested below belongs to the
  // repeat alone.
  clean();
  gl()->Fogfv(gc, GL_FOG_COLOR, inRange);
  EXPECT_EQ(gc->urp.UrpChangedMask, 0u);
}

// GL_FALSE goes first so that GL_TRUE is a real change whatever flag the vertex began with. The
// vertex pointer is taken once, so both calls must write to that same vertex.
TEST_F(Setters, EdgeFlagComparesWithTheCurrentVertex) {
  UrpVertex* v = gc->urp.currentVertex;
  gl()->EdgeFlag(gc, GL_FALSE);
  EXPECT_EQ(v->edgeFlag, 0u);
  gl()->EdgeFlag(gc, GL_TRUE);
  EXPECT_EQ(v->edgeFlag, 1u);
  EXPECT_EQ(gc->fe.changeWords[GLCHG_EDGE_FLAG], 1u);
}

// One row of the error table: a call that must raise exactly this error and leave the compared
// state as it was, byte for byte.
struct BadCase {
  const char* name;
  Call call;
  GLenum error;
  // The row is run with the in-begin flag set by hand, without a glBegin, so no primitive is
  // started.
  bool inBegin = false;
};

// Copies the pipeline, the front end and the framebuffer object before each call and compares them
// after it. A setter that stores or marks anything before it has finished its checks therefore
// fails, even if it raises the right error.
TEST_F(Setters, BadArgumentsAndCallsInsideBeginChangeNothing) {
  // A valid GL enum that is no fog mode, passed as a float because glFogfv takes its modes that
  // way.
  const float badMode[1] = {static_cast<float>(GL_FRONT)};
  // Some rows fix the order of the checks: glOrtho with near equal to far is GL_INVALID_VALUE by
  // itself, but inside glBegin the answer must be GL_INVALID_OPERATION. Likewise a rotation about
  // no axis is an error only inside glBegin. The point size of -0 shows that zero is refused
  // whatever its sign.
  const BadCase cases[] = {
      {"point size 0", [](auto t, auto g) { t->PointSize(g, 0.0f); }, GL_INVALID_VALUE},
      {"point size -0", [](auto t, auto g) { t->PointSize(g, -0.0f); }, GL_INVALID_VALUE},
      {"line width -1", [](auto t, auto g) { t->LineWidth(g, -1); }, GL_INVALID_VALUE},
      {"polygon mode face", [](auto t, auto g) { t->PolygonMode(g, GL_LINE, GL_FILL); }, GL_INVALID_ENUM},
      {"polygon mode mode", [](auto t, auto g) { t->PolygonMode(g, GL_FRONT, GL_FRONT); }, GL_INVALID_ENUM},
      {"cull face", [](auto t, auto g) { t->CullFace(g, GL_LINE); }, GL_INVALID_ENUM},
      {"front face", [](auto t, auto g) { t->FrontFace(g, GL_FRONT); }, GL_INVALID_ENUM},
      {"shade model", [](auto t, auto g) { t->ShadeModel(g, GL_LINE); }, GL_INVALID_ENUM},
      {"scissor", [](auto t, auto g) { t->Scissor(g, 0, 0, -1, 4); }, GL_INVALID_VALUE},
      {"viewport", [](auto t, auto g) { t->Viewport(g, 0, 0, 4, -1); }, GL_INVALID_VALUE},
      {"fog mode", [&](auto t, auto g) { t->Fogfv(g, GL_FOG_MODE, badMode); }, GL_INVALID_ENUM},
      {"fog name", [&](auto t, auto g) { t->Fogfv(g, GL_FOG_HINT, badMode); }, GL_INVALID_ENUM},
      {"fogf colour", [](auto t, auto g) { t->Fogf(g, GL_FOG_COLOR, 1.0f); }, GL_INVALID_ENUM},
      {"matrix mode", [](auto t, auto g) { t->MatrixMode(g, GL_LINE); }, GL_INVALID_ENUM},
      {"enable", [](auto t, auto g) { t->Enable(g, 0x1234); }, GL_INVALID_ENUM},
      {"disable", [](auto t, auto g) { t->Disable(g, GL_FRONT); }, GL_INVALID_ENUM},
      {"is enabled", [](auto t, auto g) { t->IsEnabled(g, GL_FRONT); }, GL_INVALID_ENUM},
      {"frustum near 0", [](auto t, auto g) { t->Frustum(g, -1, 1, -1, 1, 0, 10); }, GL_INVALID_VALUE},
      {"frustum empty", [](auto t, auto g) { t->Frustum(g, 1, 1, -1, 1, 1, 10); }, GL_INVALID_VALUE},
      {"ortho empty", [](auto t, auto g) { t->Ortho(g, 0, 0, 0, 1, -1, 1); }, GL_INVALID_VALUE},
      {"ortho empty in begin", [](auto t, auto g) { t->Ortho(g, 0, 1, 0, 1, 1, 1); }, GL_INVALID_OPERATION, true},
      {"rotate about no axis in begin", [](auto t, auto g) { t->Rotatef(g, 30, 0, 0, 0); }, GL_INVALID_OPERATION,
       true},
      {"depth range in begin", [](auto t, auto g) { t->DepthRange(g, 1, 0); }, GL_INVALID_OPERATION, true},
      {"fog density -1", [](auto t, auto g) { t->Fogf(g, GL_FOG_DENSITY, -1); }, GL_INVALID_VALUE},
      {"fogiv density -1", [](auto t, auto g) { GLint d = -1; t->Fogiv(g, GL_FOG_DENSITY, &d); }, GL_INVALID_VALUE},
      {"hint target", [](auto t, auto g) { t->Hint(g, GL_FOG, GL_NICEST); }, GL_INVALID_ENUM},
      {"hint mode", [](auto t, auto g) { t->Hint(g, GL_FOG_HINT, GL_FOG); }, GL_INVALID_ENUM},
      {"hint in begin", [](auto t, auto g) { t->Hint(g, GL_FOG_HINT, GL_NICEST); }, GL_INVALID_OPERATION, true},
      {"flush in begin", [](auto, auto g) { __glim_FlushTS(g); }, GL_INVALID_OPERATION, true},
      {"finish in begin", [](auto, auto g) { __glim_FinishTS(g); }, GL_INVALID_OPERATION, true},
      {"first begin with mode -1", [](auto t, auto g) { t->Begin(g, 0xFFFFFFFF); }, GL_INVALID_ENUM},
      {"begin mode", [](auto t, auto g) { t->Begin(g, GL_POLYGON + 1); }, GL_INVALID_ENUM},
      {"begin in begin", [](auto t, auto g) { t->Begin(g, GL_POINTS); }, GL_INVALID_OPERATION, true},
      {"point size in begin", [](auto t, auto g) { t->PointSize(g, 2); }, GL_INVALID_OPERATION, true},
      {"enable in begin", [](auto t, auto g) { t->Enable(g, GL_FOG); }, GL_INVALID_OPERATION, true},
      {"color mask in begin", [](auto t, auto g) { t->ColorMask(g, 0, 0, 0, 0); }, GL_INVALID_OPERATION, true},
      {"draw buffer in begin", [](auto t, auto g) { t->DrawBuffer(g, GL_FRONT); }, GL_INVALID_OPERATION, true},
      {"load identity in begin", [](auto t, auto g) { t->LoadIdentity(g); }, GL_INVALID_OPERATION, true},
      {"translate in begin", [](auto t, auto g) { t->Translatef(g, 1, 2, 3); }, GL_INVALID_OPERATION, true},
      {"push in begin", [](auto t, auto g) { t->PushMatrix(g); }, GL_INVALID_OPERATION, true},
      {"is enabled in begin", [](auto t, auto g) { t->IsEnabled(g, GL_FOG); }, GL_INVALID_OPERATION, true},
      {"clear in begin", [](auto t, auto g) { t->Clear(g, GL_COLOR_BUFFER_BIT); }, GL_INVALID_OPERATION, true},
      {"clear mask", [](auto t, auto g) { t->Clear(g, 0x8000); }, GL_INVALID_VALUE},
  };
  gl()->Viewport(gc, 0, 0, 100, 50);  // a viewport unlike the window's: a second viewport would show
  for (const BadCase& c : cases) {
    SCOPED_TRACE(c.name);
    clean();
    // Must be set before the copies are taken, because the flag lies in the pipeline state; set
    // later, it would itself show up as a difference.
    if (c.inBegin) gc->urp.flags.pf |= URP_PF_IN_BEGIN;
    // Whole structures are compared, so a new field is covered without a change here. What they
    // only point to, such as the state behind the framebuffer object, is not compared.
    std::vector<uint8_t> urp(sizeof gc->urp), fe(sizeof gc->fe), fb(sizeof *gc->board.fb);
    std::memcpy(urp.data(), &gc->urp, urp.size());
    std::memcpy(fe.data(), &gc->fe, fe.size());
    std::memcpy(fb.data(), gc->board.fb, fb.size());
    c.call(gl(), gc);
    // The error is the one trace allowed. It lies outside the three compared blocks, so recording
    // it does not upset the comparison.
    EXPECT_EQ(gc->glError, c.error);
    // Argument errors belong in glError alone; the pipeline's own error word must stay 0.
    EXPECT_EQ(gc->urpError, 0u);
    EXPECT_EQ(std::memcmp(urp.data(), &gc->urp, urp.size()), 0) << "pipeline";
    EXPECT_EQ(std::memcmp(fe.data(), &gc->fe, fe.size()), 0) << "mirror or change words";
    EXPECT_EQ(std::memcmp(fb.data(), gc->board.fb, fb.size()), 0) << "framebuffer object";
    // clean() does not touch this flag, so without this line the following rows would all run as
    // if inside glBegin.
    gc->urp.flags.pf &= ~URP_PF_IN_BEGIN;
  }
  // A rotation about no axis changes nothing and is no error outside glBegin/glEnd.
  clean();
  gl()->Rotatef(gc, 30, 0, 0, 0);
  EXPECT_EQ(gc->glError, 0u);
  EXPECT_EQ(gc->urp.UrpChangedMask, 0u);
}

// Hints are kept for the queries.
TEST_F(Setters, HintsAreKept) {
  gl()->Hint(gc, GL_FOG_HINT, GL_NICEST);
  gl()->Hint(gc, GL_PERSPECTIVE_CORRECTION_HINT, GL_FASTEST);
  EXPECT_EQ(gc->glError, 0u);
  EXPECT_EQ(gc->fe.mirror.hints.fog, static_cast<GLenum>(GL_NICEST));
  EXPECT_EQ(gc->fe.mirror.hints.perspectiveCorrection, static_cast<GLenum>(GL_FASTEST));
  // A hint that was not set still has the GL default, which shows that the two calls wrote to
  // their own fields only.
  EXPECT_EQ(gc->fe.mirror.hints.lineSmooth, static_cast<GLenum>(GL_DONT_CARE));
}

// Kept out of the table of bad arguments because glDrawBuffer marks its change word even when it
// fails, and that table allows no change there. GL_AUX0 is a known name without a buffer, hence
// GL_INVALID_OPERATION; 0x1234 is no name at all, hence GL_INVALID_ENUM.
TEST_F(Setters, DrawBufferTestsFirst) {
  // No auxiliary buffers: the error, no buffer changed, the item still marked.
  clean();
  const DWORD loc = gc->board.fb->updateLocMain;
  gl()->DrawBuffer(gc, GL_AUX0);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_OPERATION));
  EXPECT_EQ(gc->board.fb->updateLocMain, loc);
  EXPECT_EQ(gc->fe.mirror.colorBuffer.drawBuffer, static_cast<GLenum>(GL_BACK));
  EXPECT_EQ(gc->fe.changeWords[GLCHG_DRAW_BUFFER], 1u);
  // The first error has to go, or it would still be there when the second call is checked.
  clean();
  gl()->DrawBuffer(gc, 0x1234);
  EXPECT_EQ(gc->glError, static_cast<GLenum>(GL_INVALID_ENUM));
  EXPECT_EQ(gc->board.fb->updateLocMain, loc);
}

// One row of the capability table; the changed bits are again the least that must be set, and
// kNoItem skips the change word.
struct EnableCase {
  GLenum cap;
  GlChangeItem item;
  uint32_t changed;
  std::function<bool(GlContext*, bool)> board;  // what the framebuffer object holds, enabled or not
};

// Takes each capability through on, on again and off, then looks at three that need more than a
// row: lighting, the two texture targets that share one flag, and stencil.
TEST_F(Setters, EnablesMirrorMarkAndReachTheBoard) {
  // For capabilities where the table checks nothing on the board; it accepts both states.
  auto none = [](GlContext*, bool) { return true; };
  const EnableCase cases[] = {
      {GL_POINT_SMOOTH, GLCHG_ENABLE_POINT, URP_CHG_POINT_LINE, none},
      {GL_LINE_STIPPLE, GLCHG_ENABLE_LINE, URP_CHG_STIPPLE, none},
      {GL_CULL_FACE, GLCHG_ENABLE_POLYGON, URP_CHG_FACES, none},
      {GL_LIGHTING, kNoItem, URP_CHG_LIGHTING | URP_CHG_FRAGMENT | URP_CHG_MODELVIEW | URP_CHG_FACES, none},
      {GL_FOG, GLCHG_ENABLE_FOG, URP_CHG_BUFFER | URP_CHG_FOG | URP_CHG_FRAGMENT, none},
      {GL_NORMALIZE, GLCHG_ENABLE_TRANSFORM, URP_CHG_LIGHTING, none},
      {GL_DEPTH_TEST, GLCHG_ENABLE_DEPTH, URP_CHG_FRAGMENT | URP_CHG_HW_RASTER,
       [](GlContext* g, bool on) { return g->board.fb->depthTestEnable == static_cast<uint32_t>(on); }},
      {GL_ALPHA_TEST, kNoItem, URP_CHG_HW_RASTER,
       [](GlContext* g, bool on) { return g->board.fb->alphaEnable == static_cast<uint32_t>(on); }},
      {GL_BLEND, kNoItem, URP_CHG_BLEND | URP_CHG_HW_RASTER,
       [](GlContext* g, bool on) { return g->board.fb->blendEnable == static_cast<uint32_t>(on); }},
      {GL_SCISSOR_TEST, GLCHG_ENABLE_SCISSOR, URP_CHG_OFFSET_SCISSOR | URP_CHG_WINDOW, none},
      {GL_LIGHT3, GLCHG_ENABLE_LIGHTING, URP_CHG_LIGHTING, none},
      {GL_CLIP_PLANE2, GLCHG_ENABLE_TRANSFORM, URP_CHG_CLIP_PLANES, none},
      {GL_TEXTURE_GEN_T, kNoItem, URP_CHG_TEXTURE | URP_CHG_TEXTURE_MATRIX, none},
      {GL_TEXTURE_2D, kNoItem,
       URP_CHG_MODE_SWITCH | URP_CHG_BUFFER | URP_CHG_TEXTURE | URP_CHG_LIGHTING | URP_CHG_TEXTURE_MATRIX, none},
      {GL_POLYGON_OFFSET_FILL, kNoItem, URP_CHG_MODELVIEW, none},
      {GL_MAP2_VERTEX_3, GLCHG_ENABLE_EVAL, 0, none},
      {GL_AUTO_NORMAL, GLCHG_ENABLE_EVAL, 0, none},
  };
  for (const EnableCase& c : cases) {
    SCOPED_TRACE(testing::Message() << "capability 0x" << std::hex << c.cap);
    clean();
    gl()->Enable(gc, c.cap);
    EXPECT_EQ(gc->glError, 0u);
    EXPECT_EQ(gl()->IsEnabled(gc, c.cap), GL_TRUE);
    EXPECT_TRUE(c.board(gc, true));
    if (c.item) { EXPECT_EQ(gc->fe.changeWords[c.item], 1u); }
    EXPECT_EQ(gc->urp.UrpChangedMask & c.changed, c.changed);
    // A second enable changes no pipeline state.
    gc->urp.UrpChangedMask = 0;
    gl()->Enable(gc, c.cap);
    // The raster and blend bits are masked out, so a repeated enable may still set those two; any
    // other bit fails the test.
    EXPECT_EQ(gc->urp.UrpChangedMask & ~uint32_t{URP_CHG_HW_RASTER | URP_CHG_BLEND}, 0u);
    // Also leaves the capability off for the next row, so that rows do not build on each other.
    gl()->Disable(gc, c.cap);
    EXPECT_EQ(gl()->IsEnabled(gc, c.cap), GL_FALSE);
    EXPECT_TRUE(c.board(gc, false));
  }
  // Disabling lighting gives the current vertex the current colour again.
  gl()->Color4f(gc, 0.5f, 0.25f, 1, 1);
  gl()->Enable(gc, GL_LIGHTING);
  gl()->Disable(gc, GL_LIGHTING);
  // Index 1 is green here, as the mirror keeps the order red, green, blue, alpha; the pipeline's
  // vertex puts alpha first and would have red at that place.
  EXPECT_EQ(gc->fe.mirror.current.color[1], 0.25f);
  EXPECT_EQ(gc->urp.masks.colourLaneMask, static_cast<uint32_t>(URP_ATTR_COLOR));
  // Texturing stays on while the other target is on.
  gl()->Enable(gc, GL_TEXTURE_1D);
  // With both targets on, turning off 2D must leave the shared texture flag set because of 1D;
  // only when the second one goes as well may the flag drop.
  gl()->Enable(gc, GL_TEXTURE_2D);
  gl()->Disable(gc, GL_TEXTURE_2D);
  EXPECT_TRUE(gc->urp.flags.pf & URP_PF_TEXTURE);
  gl()->Disable(gc, GL_TEXTURE_1D);
  EXPECT_FALSE(gc->urp.flags.pf & URP_PF_TEXTURE);
  // Stencil moves drawing to the software rasterizer; it never sets a changed
  // bit of the pipeline.
  ASSERT_TRUE(gc->modes.stencilPresent);
  // Picks the stencil bit out of the third word of reasons for software drawing. It reads the
  // context anew at each call, so it can be used before and after a change.
  auto stencilReason = [&] { return (gc->render.reasons[2] >> SWREASON_STENCIL) & 1; };
  clean();
  gl()->Enable(gc, GL_STENCIL_TEST);
  EXPECT_EQ(gl()->IsEnabled(gc, GL_STENCIL_TEST), GL_TRUE);
  EXPECT_EQ(gc->board.fb->stencilEnable, 1u);
  EXPECT_EQ(stencilReason(), 1u);
  EXPECT_EQ(gc->urp.UrpChangedMask & ~uint32_t{URP_CHG_HW_RASTER}, 0u);
  gl()->Disable(gc, GL_STENCIL_TEST);
  EXPECT_EQ(stencilReason(), 0u);
  // Without stencil planes the enable is accepted but changes neither byte nor board.
  gc->modes.stencilPresent = false;
  clean();
  gl()->Enable(gc, GL_STENCIL_TEST);
  EXPECT_EQ(gc->glError, 0u);
  EXPECT_EQ(gl()->IsEnabled(gc, GL_STENCIL_TEST), GL_FALSE);
  EXPECT_EQ(gc->board.fb->stencilEnable, 0u);
  EXPECT_EQ(gc->urp.UrpChangedMask, 0u);
}

// The levels count the matrix that is there from the start: with 32 levels, 31 pushes succeed and
// the 32nd overflows. The refused push must not move the stack, as exactly 31 pops have to work
// before the next one underflows.
TEST_F(Setters, MatrixStacksKeepTheirDepthLimits) {
  const struct {
    GLenum mode;
    int levels;
  } stacks[] = {{GL_MODELVIEW, 32}, {GL_PROJECTION, 10}, {GL_TEXTURE, 10}};
  for (const auto& s : stacks) {
    SCOPED_TRACE(s.mode);
    gl()->MatrixMode(gc, s.mode);
    for (int i = 1; i < s.levels; ++i) gl()->PushMatrix(gc);
    EXPECT_EQ(gc->glError, 0u);
    gl()->PushMatrix(gc);
    // glGetError is used instead of reading glError because it also resets it; the check after the
    // pops relies on finding 0.
    EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_STACK_OVERFLOW));
    for (int i = 1; i < s.levels; ++i) gl()->PopMatrix(gc);
    EXPECT_EQ(gc->glError, 0u);
    gl()->PopMatrix(gc);
    EXPECT_EQ(gl()->GetError(gc), static_cast<GLenum>(GL_STACK_UNDERFLOW));
  }
  // A pop reloads the pipeline's matrix only when the level changed it.
  gl()->MatrixMode(gc, GL_MODELVIEW);
  gl()->LoadIdentity(gc);
  gl()->PushMatrix(gc);
  gl()->Translatef(gc, 1, 2, 3);
  // Matrices are stored by columns, so elements 12, 13 and 14 are the x, y and z translation and
  // element 13 holds the 2.
  EXPECT_EQ(gc->urp.modelview[13], 2.0f);
  gl()->PopMatrix(gc);
  EXPECT_EQ(gc->urp.modelview[13], 0.0f);
  gl()->PushMatrix(gc);
  // Cleared after the push, so the mask tested below shows the pop alone.
  gc->urp.UrpChangedMask = 0;
  gl()->PopMatrix(gc);
  EXPECT_EQ(gc->urp.UrpChangedMask, 0u);
  // A changed level under an unchanged one is still restored.
  gl()->Scalef(gc, 2, 2, 2);
  gl()->PushMatrix(gc);
  gl()->PushMatrix(gc);
  gl()->Rotatef(gc, 45, 0, 1, 0);
  gl()->PopMatrix(gc);
  gl()->PopMatrix(gc);
  EXPECT_EQ(gc->urp.modelview[0], 2.0f);
  EXPECT_EQ(gc->urp.modelview[2], 0.0f);
}

TEST_F(Setters, TransformCommands) {
  UrpState& u = gc->urp;
  // The texture matrix's bit, and no other.
  gl()->MatrixMode(gc, GL_TEXTURE);
  gc->urp.UrpChangedMask = 0;
  gl()->Scalef(gc, 2, 2, 2);
  // Compared for equality, unlike the setter table, so a stray modelview bit would fail here.
  EXPECT_EQ(u.UrpChangedMask, static_cast<uint32_t>(URP_CHG_TEXTURE_MATRIX));
  EXPECT_EQ(u.texture[10], 2.0f);
  gl()->MatrixMode(gc, GL_MODELVIEW);
  // The axis is made unit length; the angle goes through pi in single precision.
  gl()->Rotatef(gc, 90, 0, 0, 2);
  EXPECT_FLOAT_EQ(u.modelview[0], static_cast<float>(std::cos(90 * 0.017453293005625408)));
  // The angle in single precision lies just past a right angle, so its cosine is about -4.4e-8. It
  // must be kept and not tidied to 0.
  EXPECT_NE(u.modelview[0], 0.0f);
  EXPECT_FLOAT_EQ(u.modelview[1], 1.0f);
  EXPECT_FLOAT_EQ(u.modelview[4], -1.0f);
  EXPECT_EQ(u.modelview[15], 1.0f);
  // glFrustum and glOrtho multiply the current matrix by the OpenGL matrices.
  gl()->LoadIdentity(gc);
  gl()->Frustum(gc, -1, 3, -2, 2, 1, 3);
  // By columns: 2n / (r - l) = 2 / 4 = 0.5, the same for y, (r + l) / (r - l) = 2 / 4 = 0.5 in
  // element 8, -(f + n) / (f - n) = -4 / 2 = -2 in element 10 and -2fn / (f - n) = -6 / 2 = -3 in
  // element 14.
  const float frustum[16] = {0.5f, 0, 0, 0, 0, 0.5f, 0, 0, 0.5f, 0, -2, -1, 0, 0, -3, 0};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(u.modelview[i], frustum[i]) << i;
  gl()->LoadIdentity(gc);
  gl()->Ortho(gc, 0, 4, 0, 2, -1, 1);
  // The scales are 2 / 4, 2 / 2 and -2 / 2; the translations -(4 + 0) / 4 = -1 and -(2 + 0) / 2 =
  // -1, with 0 for z because near and far lie evenly about 0.
  const float ortho[16] = {0.5f, 0, 0, 0, 0, 1, 0, 0, 0, 0, -1, 0, -1, -1, 0, 1};
  for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(u.modelview[i], ortho[i]) << i;
  // With the compatibility word, half-pixel bounds move by half a pixel.
  u.dma.option[0] = 1;
  // Not every half-pixel pair is moved: the last one, -0.5 to 639.5, has to stay as it is.
  const struct {
    double l, r, expectL, expectR;
  } shifts[] = {{0.5, 640.5, 1.0, 641.0}, {-0.5, 1279.5, 0.0, 1280.0}, {-0.5, 639.5, -0.5, 639.5}};
  for (const auto& s : shifts) {
    gl()->LoadIdentity(gc);
    gl()->Ortho(gc, s.l, s.r, 0, 1, -1, 1);
    EXPECT_FLOAT_EQ(u.modelview[0], static_cast<float>(2 / (s.expectR - s.expectL))) << s.l;
    // Moving both bounds keeps the width, so the scale cannot show the shift; the translation can.
    // For the first pair it is -642 / 640 when moved and would be -641 / 640 otherwise.
    EXPECT_FLOAT_EQ(u.modelview[12], static_cast<float>(-(s.expectR + s.expectL) / (s.expectR - s.expectL))) << s.l;
  }
  u.dma.option[0] = 0;
  // glLoadMatrixd takes its doubles as floats; glMultMatrixd multiplies.
  const double m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 5, 6, 7, 1};
  gl()->LoadMatrixd(gc, m);
  // The same translation twice adds up to 10, 12, 14. A load that multiplied would keep some of
  // the last glOrtho matrix, and a multiply that loaded would leave 5, 6, 7.
  gl()->MultMatrixd(gc, m);
  EXPECT_EQ(u.modelview[12], 10.0f);
  EXPECT_EQ(u.modelview[14], 14.0f);
}

// Follows one run of depth ranges and clears in which each step depends on the count, flags and
// stamp left by the one before, so the calls cannot be reordered.
TEST_F(Setters, ClearAndDepthRangeFlips) {
  UrpState& u = gc->urp;
  // Feedback mode: no effect, no error.
  u.renderMode = GL_FEEDBACK;
  // Serves twice: to show that feedback mode leaves the stamp alone, and as the base for the count
  // of eight further down.
  const uint32_t stamp = u.frameStamp;
  gl()->Clear(gc, GL_COLOR_BUFFER_BIT);
  EXPECT_EQ(u.frameStamp, stamp);
  EXPECT_EQ(gc->glError, 0u);
  u.renderMode = GL_RENDER;
  // Six reversals between two clears turn the flip mode on; the pipeline then
  // sees the range from 0 and every further reversal asks for a depth clear.
  for (int i = 0; i < 6; ++i) gl()->DepthRange(gc, i % 2 ? 0.0 : 1.0, i % 2 ? 1.0 : 0.0);
  EXPECT_EQ(gc->depthFlipCount, 6u);
  EXPECT_TRUE(u.flags.pf2 & DEPTH_FLIP_MODE);
  EXPECT_EQ(u.viewport.depthNear, 0.0f);
  EXPECT_EQ(u.viewport.depthFar, 1.0f);
  // Emptied first, so that the depth bit found below can only come from the single reversal that
  // follows.
  gc->board.fb->state->clearMask = 0;
  gl()->DepthRange(gc, 1.0, 0.0);
  EXPECT_EQ(gc->board.fb->state->clearMask & ZAN_CLEAR_DEPTH, uint32_t{ZAN_CLEAR_DEPTH});
  // A clear: the depth clear for the board, the count back to 0, and the next
  // glDepthRange leaves the flip mode.
  gl()->Clear(gc, GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
  EXPECT_EQ(gc->glError, 0u);
  EXPECT_EQ(gc->depthFlipCount, 0u);
  EXPECT_EQ(u.frameStamp, stamp + 8);  // seven reversals and the clear
  // There is no clean() in this test, so the bits set by the seven depth ranges must be gone once
  // glClear returns; only the buffer bit may remain.
  EXPECT_EQ(u.UrpChangedMask & ~uint32_t{URP_CHG_BUFFER}, 0u);
  gl()->DepthRange(gc, 0.25, 0.75);
  EXPECT_FALSE(u.flags.pf2 & DEPTH_FLIP_MODE);
  // Out of the flip mode the pipeline gets the near value as it was given.
  EXPECT_EQ(u.viewport.depthNear, 0.25f);
  // Clears of the colour alone between the reversals leave the count: the
  // depth buffer they stand in for is not cleared.
  gl()->Clear(gc, GL_DEPTH_BUFFER_BIT);
  // Here the first step reverses the 0.25 to 0.75 set above, so all six calls count. The narrower
  // range shows that the count does not depend on the full 0 to 1.
  for (int i = 0; i < 6; ++i) {
    gl()->Clear(gc, GL_COLOR_BUFFER_BIT);
    gl()->DepthRange(gc, i % 2 ? 0.25 : 0.75, i % 2 ? 0.75 : 0.25);
  }
  EXPECT_EQ(gc->depthFlipCount, 6u);
  EXPECT_TRUE(u.flags.pf2 & DEPTH_FLIP_MODE);
  // The depth bit alone is enough to reset the count, in contrast to the colour clears in the
  // loop.
  gl()->Clear(gc, GL_DEPTH_BUFFER_BIT);
  EXPECT_EQ(gc->depthFlipCount, 0u);
  gl()->DepthRange(gc, 0.0, 1.0);
  EXPECT_FALSE(u.flags.pf2 & DEPTH_FLIP_MODE);
}
}  // namespace
