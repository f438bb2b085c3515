// The software rasterizer: the fragment back end, the triangle, line and
// point rasterizers with their tables, and software texturing.
#pragma once
#include <cstdint>
#include "sfb.h"

struct GlContext;
struct UrpVertex;

typedef void (*SrBackEndFn)(GlContext* gc);
typedef void (*SrTriangleFn)(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c);
typedef void (*SrLineFn)(GlContext* gc, UrpVertex* a, UrpVertex* b);
typedef void (*SrPointFn)(GlContext* gc, UrpVertex* v);

// Process-wide back-end entries the rasterizers call through.
extern SrBackEndFn slufpProcessPixelSpan, slufpProcessPixelSpanWithZ, slufpProcessPixelArray;
void fftsControlSpan(GlContext* gc);
void fftsControlSpanWithZ(GlContext* gc);
void fftsControlArray(GlContext* gc);
// Points the three entries at the back end.
void srSetBackEnd();

void urpmPutPixel(int x, int y, uint32_t z, uint32_t color);
void* GetMeAPtrToMyFBPixel(GlContext* gc, int x, int y);

// Stage functions, span and array forms.
#define SR_STAGE(name) void name##Span(GlContext* gc); void name##Array(GlContext* gc);
SR_STAGE(ffDepthBufferWithMoveFunct)
SR_STAGE(ffDepthBufferFunctWithCheck)
SR_STAGE(ffBlendAndMoveFunct)
SR_STAGE(ffBlendAndMoveFunctWithCheck)
SR_STAGE(ffBlendFullFunctionality)
SR_STAGE(ffScissor)
SR_STAGE(ffPolygonStippleWithCheck)
SR_STAGE(ffAlphaTestWithCheck)
SR_STAGE(ffStencilFunctWithCheck)
SR_STAGE(ffStencilOpWithCheck)
SR_STAGE(ffLogicOpFunctWithCheck)
SR_STAGE(ffDitherAndLogicOpFunctWithCheck)
SR_STAGE(ffDitherInFrameBufferWithCheck)
#undef SR_STAGE
void ffLoadDepthSpan(GlContext* gc);
void ffMoveToFrameSpan(GlContext* gc);
void fmMoveToFrameWithCheckSpan(GlContext* gc);
void fmDepthTestWCheckSpanLT(GlContext* gc);
extern const int32_t fdDitherTable[16];

// The pipeline's side: host buffers, the shadow refresh, the rasterizer
// choice, and the board state forced while software draws.
bool srResizeBuffers(GlContext* gc, int width, int height);
void srFreeBuffers(GlContext* gc);
void urpftsUpdateFBShadowCopy(GlContext* gc);
void srBeginSoftware(GlContext* gc);
void srForcePointSize(GlContext* gc, bool software);
int srTriangleSlot(uint32_t pf, uint32_t pf2);
int srLineSlot(uint32_t pf, uint32_t pf2, int width);
int srPointSlot(uint32_t pf, uint32_t pf2, int size);

// Rasterizer tables.
constexpr int SR_TRIANGLE_SLOTS = 12, SR_LINE_SLOTS = 18, SR_POINT_SLOTS = 5;
extern const SrTriangleFn SRDrawTriangleFunctPtrTables[SR_TRIANGLE_SLOTS];
extern const SrTriangleFn SRDrawFastTriangleFunctPtrTables[SR_TRIANGLE_SLOTS];
extern const SrLineFn SRDrawLineFunctPtrTables[SR_LINE_SLOTS + 8];
extern const SrPointFn SRDrawPointFunctPtrTables[SR_POINT_SLOTS + 3];

// Triangles.
#define SR_TRI(name) void name(GlContext* gc, UrpVertex* a, UrpVertex* b, UrpVertex* c);
SR_TRI(urpftsSmoothScanTri) SR_TRI(urpftsFlatScanTri) SR_TRI(urpftsSmoothZbufScanTri) SR_TRI(urpftsFlatZbufScanTri)
SR_TRI(urpftsSmoothScanTriFast) SR_TRI(urpftsFlatScanTriFast) SR_TRI(urpftsSmoothZbufScanTriFast)
SR_TRI(urpftsFlatZbufScanTriFast) SR_TRI(urpftsSmoothZbufScanTexTri) SR_TRI(urpftsAATri) SR_TRI(urpftsAATexTri)
SR_TRI(urpftsSmoothZbufScanPerspTri) SR_TRI(urpftsSmoothZbufScanPerspTexTri) SR_TRI(urpftsAAPerspTri)
SR_TRI(urpftsAAPerspTexTri)
#undef SR_TRI

// Lines.
struct SrLineColor {
  int32_t r, g, b, a;  // 16.16
  float fog;
};
struct SrLineTexCoord {
  float s, t, lod;
};
#define SR_LINE(name) void name(GlContext* gc, UrpVertex* a, UrpVertex* b);
SR_LINE(urpftsBrSmoothLine) SR_LINE(urpftsBrFlatLine) SR_LINE(urpftsBrSmoothZbufLine) SR_LINE(urpftsBrFlatZbufLine)
SR_LINE(urpftsBrTexLine) SR_LINE(urpftsBrTexZbufLine) SR_LINE(urpftsBrWideLine) SR_LINE(urpftsBrWideZbufLine)
SR_LINE(urpftsBrWideTexLine) SR_LINE(urpftsBrWideTexZbufLine) SR_LINE(urpftsBrSmoothZbufPerspLine)
SR_LINE(urpftsBrTexZbufPerspLine) SR_LINE(urpftsBrWideZbufPerspLine) SR_LINE(urpftsBrWideTexZbufPerspLine)
SR_LINE(urpftsAALine) SR_LINE(urpftsAATexLine) SR_LINE(urpftsAAPerspLine) SR_LINE(urpftsAAPerspTexLine)
#undef SR_LINE
void sluftsDrawWPixelIntZBuf(GlContext* gc, int x, int y, int z, SrLineColor* colour, int direction);
void sluftsDrawWPixelIntZBufTex(GlContext* gc, int x, int y, int z, SrLineColor* colour, SrLineTexCoord* texture,
                                int direction);

// Points.
#define SR_POINT(name) void name(GlContext* gc, UrpVertex* v);
SR_POINT(urpftsSizePnt) SR_POINT(urpftsAAPnt) SR_POINT(urpftsTexPnt) SR_POINT(urpftsAATexPnt) SR_POINT(urpftsSizeOnePnt)
#undef SR_POINT

// Texturing.
struct SrTriVertex {
  float x, y, depth, w;
  float r, g, b, a;
  float s, t, lod, fog;
};
void __QL_CurrentTexture(GlContext* gc, const SrTexture* texture);
// The texture machine of the enabled target with the pipeline's parameters of
// that target becomes the current texture: its board-layout levels, the
// minification filter, wraps and border colour, with the pipeline's
// environment and the level range the filter uses.
struct TexMachine;
struct UrpTexParams;
void __QL_CurrentTexture(GlContext* gc, const TexMachine* machine, const UrpTexParams* params);
void sluftsTexture2dSpan(GlContext* gc);
void sluftsTexture2dArray(GlContext* gc);
void slufCalculateDTriangle(GlContext* gc, SrTriVertex* v0, SrTriVertex* v1, SrTriVertex* v2);
// The same, and when perPixel the planes slufPerspectiveLod reads for the
// perspective walk.
void slufCalculateDTriangle(GlContext* gc, SrTriVertex* v0, SrTriVertex* v1, SrTriVertex* v2, bool perPixel);
int32_t slufCalcD(float p1, float p2, float p3, float p4, float p5);
// The lambda of a pixel of the perspective triangle being drawn from its
// texture coordinates (65535 = 1.0) and its depth word.
int32_t slufPerspectiveLod(GlContext* gc, int32_t s, int32_t t, uint32_t depth);
void slufCalculateDLine(GlContext* gc, float* lod0, float* lod1, float X0, float Y0, float Z0, float s0, float t0,
                        float X1, float Y1, float Z1, float s1, float t1);
void slufGetTexel(uint8_t out[4], int u, int v, int texelBits, int components, const SrTexLevel* level);
