// The rasterizer tables and their choice at Begin-time validation.
#include "oglnt/urp/urpcore.h"
#include "srsetup.h"

// Turns the state bits of a triangle, line or point into an index: each slot function returns a
// position in its primitive's table. Table order and slot arithmetic form one contract, so moving
// an entry means changing the matching formula.
const SrTriangleFn SRDrawTriangleFunctPtrTables[SR_TRIANGLE_SLOTS] = {
    urpftsSmoothScanTri,          urpftsFlatScanTri,          urpftsSmoothZbufScanTri,
    urpftsFlatZbufScanTri,        urpftsSmoothZbufScanPerspTri, urpftsSmoothZbufScanPerspTri,
    urpftsSmoothZbufScanTexTri,   urpftsSmoothZbufScanPerspTexTri, urpftsAATri,
    urpftsAATexTri,               urpftsAAPerspTri,           urpftsAAPerspTexTri};
// Shares srTriangleSlot's numbering with the table above; only slots 0 to 3 hold different
// entries.
const SrTriangleFn SRDrawFastTriangleFunctPtrTables[SR_TRIANGLE_SLOTS] = {
    urpftsSmoothScanTriFast,      urpftsFlatScanTriFast,      urpftsSmoothZbufScanTriFast,
    urpftsFlatZbufScanTriFast,    urpftsSmoothZbufScanPerspTri, urpftsSmoothZbufScanPerspTri,
    urpftsSmoothZbufScanTexTri,   urpftsSmoothZbufScanPerspTexTri, urpftsAATri,
    urpftsAATexTri,               urpftsAAPerspTri,           urpftsAAPerspTexTri};
const SrLineFn SRDrawLineFunctPtrTables[SR_LINE_SLOTS + 8] = {
    urpftsBrSmoothLine,         urpftsBrFlatLine,          urpftsBrSmoothZbufLine,       urpftsBrFlatZbufLine,
    urpftsBrTexLine,            urpftsBrTexZbufLine,       urpftsBrWideLine,             urpftsBrWideZbufLine,
    urpftsBrWideTexLine,        urpftsBrWideTexZbufLine,   urpftsBrSmoothZbufPerspLine,  urpftsBrTexZbufPerspLine,
    urpftsBrWideZbufPerspLine,  urpftsBrWideTexZbufPerspLine, urpftsAALine,              urpftsAATexLine,
    urpftsAAPerspLine,          urpftsAAPerspTexLine};
const SrPointFn SRDrawPointFunctPtrTables[SR_POINT_SLOTS + 3] = {urpftsSizePnt, urpftsAAPnt, urpftsTexPnt,
                                                                  urpftsAATexPnt, urpftsSizeOnePnt};

// The slot of each rasterizer for the state of the primitive about to be drawn.
int srTriangleSlot(uint32_t pf, uint32_t pf2) {
  const int tex = (pf & URP_PF_TEXTURE) ? 1 : 0, persp = (pf & URP_PF_PERSPECTIVE) ? 1 : 0;
  const int depth = (pf2 & URP_PF2_DEPTH_TEST) ? 1 : 0, flat = (pf & URP_PF_FLAT) ? 1 : 0;
  // Tested first, so smoothing overrides depth, flat and fog: with texture and perspective, 8 + 1
  // + 2 = 11, urpftsAAPerspTexTri.
  if (pf2 & URP_PF2_POLYGON_SMOOTH) return 8 + tex + 2 * persp;
  // Depth is left out because the scans in these slots send their spans through
  // slufpProcessPixelSpanWithZ either way.
  if (persp || tex) return 4 + persp + 2 * tex;
  // Set-up mixes fog into each vertex's colour, so even a flat triangle can vary across its face;
  // the flat scan would fill it with the top vertex's colour alone.
  if (pf & URP_PF_FOG) return 2 * depth;
  return flat + 2 * depth;
}
int srLineSlot(uint32_t pf, uint32_t pf2, int width) {
  const int tex = (pf & URP_PF_TEXTURE) ? 1 : 0, persp = (pf & URP_PF_PERSPECTIVE) ? 1 : 0;
  const int depth = (pf2 & URP_PF2_DEPTH_TEST) ? 1 : 0, flat = (pf & URP_PF_FLAT) ? 1 : 0;
  if (pf2 & URP_PF2_LINE_SMOOTH) return 14 + tex + 2 * persp;
  // Any width but 1, even 0, counts as wide: width 3 with texture gives 12 + 1 = 13,
  // urpftsBrWideTexZbufPerspLine.
  if (persp) return (width == 1 ? 10 : 12) + tex;
  if (width == 1) return tex ? 4 + depth : (pf & URP_PF_FOG) ? 2 * depth : flat + 2 * depth;
  // The wide entries have no flat variants, so the flat bit is dropped here.
  return tex ? 8 + depth : 6 + depth;
}
int srPointSlot(uint32_t pf, uint32_t pf2, int size) {
  const int i = ((pf2 & URP_PF2_POINT_SMOOTH) ? 1 : 0) + 2 * ((pf & URP_PF_TEXTURE) ? 1 : 0);
  // Size 1 matters only to a plain point; a smooth or textured one keeps slot 1, 2 or 3.
  return i == 0 && size == 1 ? 4 : i;
}
