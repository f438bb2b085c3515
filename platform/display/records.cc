// The display driver's own sizes of the records it reads and fills, from the
// record layouts themselves: a request is taken only at exactly its record's
// size, whatever the client's table says.
#include "display_internal.h"

namespace {
constexpr int kAsRequested = -1;  // the output size is given by the request
constexpr DispRecordSize kSizes[] = {
    {OGLCMD_SET_CONTEXT, sizeof(GlSetContextIn), sizeof(GlSetContextOut)},
    {OGLCMD_DELETE_CONTEXT, sizeof(GlDeleteContextIn), 0},
    {OGLCMD_RELEASE_CONTEXT, sizeof(GlReleaseContextIn), 0},
    {OGLCMD_CREATE_CONTEXT, sizeof(GlCreateContextIn), sizeof(GlCreateContextReply)},
    {OGLCMD_DESCRIBE_LAYER_PLANE, sizeof(GlDescribeLayerPlaneIn), sizeof(GlDescribeLayerPlaneOut)},
    {OGLCMD_GET_LAYER_PALETTE, sizeof(GlGetLayerPaletteIn), sizeof(GlGetLayerPaletteOut)},
    {OGLCMD_REALIZE_LAYER_PALETTE, sizeof(GlRealizeLayerPaletteIn), 0},
    {OGLCMD_SET_LAYER_PALETTE, sizeof(GlSetLayerPaletteIn), 0},
    {OGLCMD_SWAP_LAYER_BUFFERS, sizeof(GlSwapLayerBuffersIn), 0},
    {OGLCMD_WRITE_RECT, sizeof(GlWriteRectIn), 0},
    {OGLCMD_READ_RECT, sizeof(GlReadRectIn), kAsRequested},
    {OGLCMD_TEXTURE_MEMORY, sizeof(GlTextureMemoryIn), sizeof(GlTextureMemoryOut)},
    {OGLCMD_THREAD_ATTACH, sizeof(GlThreadAttachIn), sizeof(UrpDmaBufferDesc)},
    {OGLCMD_FLUSH_DMA, sizeof(UrpFlushDmaRequest), 0},
    {OGLCMD_LOAD_TEXTURE_LEVEL, sizeof(GlLoadTextureLevelIn), 0},
    {OGLCMD_DRAW_BITMAP, sizeof(GlDrawBitmapIn), 0},
    {OGLCMD_COPY_PIXELS, sizeof(GlCopyPixelsIn), 0},
    {OGLCMD_THREAD_DETACH, sizeof(GlThreadDetachIn), 0},
    {OGLCMD_WRITE_RECT_INVERTED, sizeof(GlWriteRectInvertedIn), 0},
    {OGLCMD_GET_WINDOW_RECT, sizeof(GlGetWindowRectIn), sizeof(GlGetWindowRectOut)},
    {OGLCMD_WRITE_STENCIL_RECT, sizeof(GlWriteStencilRectIn), 0},
    {OGLCMD_FLUSH_DMA_WIDE, sizeof(UrpFlushDmaRequest), 0},
};
}  // namespace

const DispRecordSize* DispFindRecordSize(DWORD subCommand) {
  for (const DispRecordSize& r : kSizes)
    if (r.subCommand == subCommand) return &r;
  return nullptr;
}
