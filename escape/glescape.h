// The escape channel between the client driver and the board's display driver:
// escape numbers, the request header, the OPENGL_CMD sub-commands and their
// records, and the three blocks the kernel fills for the client. Every pointer
// and handle in a record is a 32-bit word. Both sides include this header; the
// sizes in oglcmd.def are what the client sends, and the display driver keeps
// its own sizes of the records it reads (a test compares the two).
#pragma once
#include <windows.h>
#include <cstddef>
#include <cstdint>

#define OPENGL_CMD 4352
#define STEREO_CMD 32813
#define OPENGL_GETINFO 4353

enum GlSubCommand : DWORD {
#define OGLCMD(name, number, param, in, out) OGLCMD_##name = number,
#include "oglcmd.def"
#undef OGLCMD
};

// One row of the sub-command table; outBytes -1 means "as the request says".
struct GlSubCommandInfo {
  const char* name;
  DWORD number;
  DWORD param;
  int inBytes;
  int outBytes;
};
inline constexpr GlSubCommandInfo kGlSubCommands[] = {
#define OGLCMD(name, number, param, in, out) {#name, number, param, in, out},
#include "oglcmd.def"
#undef OGLCMD
};
constexpr const GlSubCommandInfo* GlFindSubCommand(DWORD number) {
  for (const GlSubCommandInfo& c : kGlSubCommands)
    if (c.number == number) return &c;
  return nullptr;
}

#define TEXMEM_ALLOC 11
#define TEXMEM_FREE 12

typedef uint32_t GlWord;  // a 32-bit pointer or handle inside a record

struct GlCmdHeader {
  DWORD subCommand;
  DWORD param;
  DWORD reserved0;
  DWORD reserved1;
};

struct GlSetContextIn { GlCmdHeader hdr; GlWord hdc, context, kernelHandle, sharedHw; };
struct GlSetContextOut { DWORD unused[4]; LONG left, top, right, bottom; GlWord kernelHandle; };
struct GlDeleteContextIn { GlCmdHeader hdr; DWORD layer; GlWord kernelHandle, sharedHw, kernelWord; };
struct GlReleaseContextIn { GlCmdHeader hdr; GlWord context; DWORD layer; GlWord kernelHandle, sharedHw; };
struct GlCreateContextIn { GlCmdHeader hdr; GlWord hdc; DWORD pixelFormat; DWORD layer; };
struct GlDescribeLayerPlaneIn { GlCmdHeader hdr; DWORD pixelFormat; DWORD layer; DWORD bytes; };
struct GlDescribeLayerPlaneOut { DWORD unused[4]; LAYERPLANEDESCRIPTOR lpd; };
struct GlGetLayerPaletteIn { GlCmdHeader hdr; DWORD unused; DWORD layer, first, count; };
struct GlGetLayerPaletteOut { DWORD unused[4]; COLORREF entries[256]; };
struct GlRealizeLayerPaletteIn { GlCmdHeader hdr; DWORD unused; DWORD layer; BOOL realize; };
struct GlSetLayerPaletteIn { GlCmdHeader hdr; DWORD unused; DWORD layer, first, count; COLORREF entries[256]; };
struct GlSwapLayerBuffersIn { GlCmdHeader hdr; DWORD unused; DWORD planes; };
struct GlWriteRectIn { GlCmdHeader hdr; LONG x, y, width, height; DWORD transfer; GlWord sharedHw, pixels; };
struct GlWriteRectInvertedIn { GlCmdHeader hdr; LONG x, y, width, height; DWORD pitch, transfer; GlWord pixels, sharedHw; };
struct GlWriteStencilRectIn { GlCmdHeader hdr; LONG x, y, width, height; GlWord sharedHw, values; };
struct GlReadRectIn { GlCmdHeader hdr; LONG x, y, width, height; GlWord sharedHw; DWORD plane; };
struct GlThreadAttachIn { GlCmdHeader hdr; DWORD zero; };
struct GlThreadDetachIn { GlCmdHeader hdr; GlWord kernelHandle; };
struct GlGetWindowRectIn { GlCmdHeader hdr; };
struct GlGetWindowRectOut { LONG left, top, right, bottom; };
struct GlTextureMemoryIn { GlCmdHeader hdr; DWORD operation; DWORD word0; DWORD reserved; DWORD word1, word2, word3; };
struct GlTextureMemoryOut { DWORD word0, unused, word1, word2, word3; };
struct GlLoadTextureLevelIn { GlCmdHeader hdr; DWORD boardAddr, wordsPerRow, rows, border; GlWord image; };
struct GlDrawBitmapIn {
  GlCmdHeader hdr;
  LONG x, y, width, height;
  DWORD zero0, zero1, lsbFirst, skipRows, rowStride, skipPixels, rowGap, color;
  GlWord sharedHw, bits;
};
struct GlCopyPixelsIn { GlCmdHeader hdr; LONG srcX, srcTop, dstX, dstTop, width, height; GlWord sharedHw; DWORD readCode, drawCode; };

// The submission request of the DMA stream (OGLCMD_FLUSH_DMA and _WIDE).
struct UrpFlushDmaRequest { GlCmdHeader hdr; GlWord first, secondView; DWORD bytes; GlWord sharedHw; DWORD reemit, param; };

// Board plane codes of the read-rectangle request.
enum { GLPLANE_FRONT = 2, GLPLANE_BACK = 3, GLPLANE_STENCIL = 4, GLPLANE_DEPTH = 0x10 };

// The kernel's reply to OGLCMD_CREATE_CONTEXT.
struct GlCreateContextReply {
  GlWord regBase;               // 0
  DWORD fbArgs0;                // 4: replaced by the kind before the bytes from 4 on go to the framebuffer
  DWORD fbArgs1;                // 8
  DWORD screenWidth;            // 12
  DWORD screenHeight;           // 16
  DWORD fbArgs5[5];             // 20..39
  DWORD colorDepthCode;         // 40
  DWORD fbArgs10;               // 44
  WORD defaultAlpha;            // 48
  WORD fbArgs11;                // 50
  DWORD fbArgs12[13];           // 52..103
  GlWord innerPtr;              // 104: set by the client to the address of bytes 116..127
  DWORD fbArgs25[2];            // 108..115
  GlWord privateCopy;           // 116: set by the client
  GlWord sharedHwCopy;          // 120: set by the client
  GlWord regBaseCopy;           // 124: set by the client
  DWORD fbArgs31[11];           // 128..171
  DWORD ancillaryPlanes;        // 172
  DWORD depthVisualCode;        // 176
  DWORD pixelFormatCode;        // 180
  DWORD colorOrder;             // 184
  DWORD writeMaskMode;          // 188
  LONG left, top, right, bottom;  // 192..207
  GlWord sharedHw;              // 208
  DWORD kernelWord;             // 212
};

// The 504-byte block the kernel maps for each context; the client keeps a
// private copy of the same layout as its register shadow. Word indexes, from
// the byte offsets.
enum : unsigned {
  GLSHW_WORDS = 126,
  GLSHW_STATUS = 8 / 4,
  GLSHW_WIN_LEFT = 12 / 4,
  GLSHW_WIN_TOP = 16 / 4,
  GLSHW_WIN_RIGHT = 20 / 4,
  GLSHW_WIN_BOTTOM = 24 / 4,
  GLSHW_SCREEN_WIDTH = 36 / 4,
  GLSHW_SCREEN_HEIGHT = 40 / 4,
  GLSHW_DIRTY11 = 44 / 4,
  GLSHW_DIRTY12 = 48 / 4,
  GLSHW_DIRTY13 = 52 / 4,
  GLSHW_DIRTY14 = 56 / 4,
  GLSHW_FASTCLEAR = 60 / 4,
  GLSHW_CLEAR_REQUEST = 64 / 4,
  GLSHW_LOAD_MARKER = 104 / 4,
  // The register shadow: words the framebuffer object composes.
  GLSHW_MAIN_LOC = 116 / 4,  // main-plane update location; the rectangle writes pass the kernel's on
  GLSHW_OVERLAY0 = 120 / 4,  // the kernel's overlay words: both non-zero when overlay planes are in use
  GLSHW_OVERLAY_COLOR = 124 / 4,
  GLSHW_OVERLAY_LOC = 128 / 4,
  GLSHW_OVERLAY1 = 132 / 4,
  GLSHW_CLIP = 136 / 4,  // right, bottom, left, top, each << 4; with mode and width, register group 0x400
  GLSHW_MODE = 152 / 4,
  GLSHW_WIDTH_FORMAT = 156 / 4,
  GLSHW_TEXTURE = 164 / 4,  // texture control; through the environment colour, register group 0x5C0
  GLSHW_TEX_BORDER = 168 / 4,
  GLSHW_ALPHA_BLEND = 172 / 4,
  GLSHW_FOG = 176 / 4,
  GLSHW_TEX_ENV = 180 / 4,
  GLSHW_LINE_STIPPLE = 184 / 4,
  GLSHW_WORD47 = 188 / 4,
  GLSHW_MIP_COUNT = 192 / 4,
  GLSHW_MIP = 196 / 4,  // 13 mipmap base-level words, register group 0x500
  GLSHW_POLY_STIPPLE = 244 / 4,  // 32 rows
  GLSHW_COLOR_MASK = 372 / 4,
  GLSHW_OVERLAY_COLOR_WORD = 376 / 4,
  GLSHW_ROP_BLEND = 388 / 4,
  GLSHW_UNIT = 392 / 4,
  GLSHW_BLEND_A = 404 / 4,
  GLSHW_BLEND_B = 408 / 4,
  GLSHW_WRITE_MASK = 428 / 4,
  GLSHW_ZCONST = 432 / 4,
  GLSHW_DEPTH_MASK = 440 / 4,
  GLSHW_OVERLAY_ROP = 444 / 4,
  GLSHW_DEPTH_CONTROL = 448 / 4,
  GLSHW_STENCIL_ENABLE = 468 / 4,
  GLSHW_STENCIL_MASK = 472 / 4,
  GLSHW_STENCIL_OP = 476 / 4,
  GLSHW_STENCIL_VALUE = 480 / 4,
  GLSHW_REG_BASE = 492 / 4,
  GLSHW_SINGLE_WIDTH = 496 / 4,
  GLSHW_CHIP_COUNT = 500 / 4,
};
#define GLSHW_STATUS_WINDOW_CHANGED 0x1u
struct GlSharedHwState {
  DWORD w[GLSHW_WORDS];
};

// The kernel's description of a thread's two DMA buffers.
struct UrpDmaBufferDesc {
  GlWord buffer0;        // 0: client address
  GlWord buffer0View;    // 4: second-view address
  GlWord buffer1;        // 8
  GlWord buffer1View;    // 12
  DWORD bufferBytes;     // 16
  DWORD submitParam;     // 20
  DWORD unused24;        // 24
  DWORD feature1;        // 28
  DWORD feature2;        // 32
  DWORD option0;         // 36
  DWORD option1;         // 40
  GlWord kernelHandle;   // 44
};

// Layouts as the display driver reads them.
#define GLREC_CHECK(type, size) static_assert(sizeof(type) == (size), #type " size")
#define GLREC_AT(type, field, offset) static_assert(offsetof(type, field) == (offset), #type "." #field)
static_assert(sizeof(void*) == 4, "the records carry 32-bit pointers");
GLREC_CHECK(GlCmdHeader, 16);
GLREC_CHECK(GlSetContextIn, 32); GLREC_AT(GlSetContextIn, hdc, 16); GLREC_AT(GlSetContextIn, context, 20);
GLREC_AT(GlSetContextIn, kernelHandle, 24); GLREC_AT(GlSetContextIn, sharedHw, 28);
GLREC_CHECK(GlSetContextOut, 36); GLREC_AT(GlSetContextOut, left, 16); GLREC_AT(GlSetContextOut, top, 20);
GLREC_AT(GlSetContextOut, right, 24); GLREC_AT(GlSetContextOut, bottom, 28); GLREC_AT(GlSetContextOut, kernelHandle, 32);
GLREC_CHECK(GlDeleteContextIn, 32); GLREC_AT(GlDeleteContextIn, layer, 16); GLREC_AT(GlDeleteContextIn, kernelHandle, 20);
GLREC_AT(GlDeleteContextIn, sharedHw, 24); GLREC_AT(GlDeleteContextIn, kernelWord, 28);
GLREC_CHECK(GlReleaseContextIn, 32); GLREC_AT(GlReleaseContextIn, context, 16); GLREC_AT(GlReleaseContextIn, layer, 20);
GLREC_AT(GlReleaseContextIn, kernelHandle, 24); GLREC_AT(GlReleaseContextIn, sharedHw, 28);
GLREC_CHECK(GlCreateContextIn, 28); GLREC_AT(GlCreateContextIn, hdc, 16); GLREC_AT(GlCreateContextIn, pixelFormat, 20);
GLREC_AT(GlCreateContextIn, layer, 24);
GLREC_CHECK(GlDescribeLayerPlaneIn, 28); GLREC_AT(GlDescribeLayerPlaneIn, pixelFormat, 16);
GLREC_AT(GlDescribeLayerPlaneIn, layer, 20); GLREC_AT(GlDescribeLayerPlaneIn, bytes, 24);
GLREC_CHECK(LAYERPLANEDESCRIPTOR, 32); GLREC_CHECK(PIXELFORMATDESCRIPTOR, 40);
GLREC_CHECK(GlDescribeLayerPlaneOut, 48); GLREC_AT(GlDescribeLayerPlaneOut, lpd, 16);
GLREC_CHECK(GlGetLayerPaletteIn, 32); GLREC_AT(GlGetLayerPaletteIn, layer, 20); GLREC_AT(GlGetLayerPaletteIn, first, 24);
GLREC_AT(GlGetLayerPaletteIn, count, 28);
GLREC_CHECK(GlGetLayerPaletteOut, 1040); GLREC_AT(GlGetLayerPaletteOut, entries, 16);
GLREC_CHECK(GlRealizeLayerPaletteIn, 28); GLREC_AT(GlRealizeLayerPaletteIn, layer, 20);
GLREC_AT(GlRealizeLayerPaletteIn, realize, 24);
GLREC_CHECK(GlSetLayerPaletteIn, 1056); GLREC_AT(GlSetLayerPaletteIn, layer, 20); GLREC_AT(GlSetLayerPaletteIn, first, 24);
GLREC_AT(GlSetLayerPaletteIn, count, 28); GLREC_AT(GlSetLayerPaletteIn, entries, 32);
GLREC_CHECK(GlSwapLayerBuffersIn, 24); GLREC_AT(GlSwapLayerBuffersIn, planes, 20);
GLREC_CHECK(GlWriteRectIn, 44); GLREC_AT(GlWriteRectIn, x, 16); GLREC_AT(GlWriteRectIn, height, 28);
GLREC_AT(GlWriteRectIn, transfer, 32); GLREC_AT(GlWriteRectIn, sharedHw, 36); GLREC_AT(GlWriteRectIn, pixels, 40);
GLREC_CHECK(GlWriteRectInvertedIn, 48); GLREC_AT(GlWriteRectInvertedIn, pitch, 32);
GLREC_AT(GlWriteRectInvertedIn, transfer, 36); GLREC_AT(GlWriteRectInvertedIn, pixels, 40);
GLREC_AT(GlWriteRectInvertedIn, sharedHw, 44);
GLREC_CHECK(GlWriteStencilRectIn, 40); GLREC_AT(GlWriteStencilRectIn, sharedHw, 32); GLREC_AT(GlWriteStencilRectIn, values, 36);
GLREC_CHECK(GlReadRectIn, 40); GLREC_AT(GlReadRectIn, x, 16); GLREC_AT(GlReadRectIn, y, 20); GLREC_AT(GlReadRectIn, width, 24);
GLREC_AT(GlReadRectIn, height, 28); GLREC_AT(GlReadRectIn, sharedHw, 32); GLREC_AT(GlReadRectIn, plane, 36);
GLREC_CHECK(GlThreadAttachIn, 20); GLREC_AT(GlThreadAttachIn, zero, 16);
GLREC_CHECK(GlThreadDetachIn, 20); GLREC_AT(GlThreadDetachIn, kernelHandle, 16);
GLREC_CHECK(GlGetWindowRectIn, 16); GLREC_CHECK(GlGetWindowRectOut, 16);
GLREC_CHECK(GlTextureMemoryIn, 40); GLREC_AT(GlTextureMemoryIn, operation, 16); GLREC_AT(GlTextureMemoryIn, word0, 20);
GLREC_AT(GlTextureMemoryIn, word1, 28); GLREC_AT(GlTextureMemoryIn, word2, 32); GLREC_AT(GlTextureMemoryIn, word3, 36);
GLREC_CHECK(GlTextureMemoryOut, 20); GLREC_AT(GlTextureMemoryOut, word1, 8); GLREC_AT(GlTextureMemoryOut, word3, 16);
GLREC_CHECK(GlLoadTextureLevelIn, 36); GLREC_AT(GlLoadTextureLevelIn, boardAddr, 16); GLREC_AT(GlLoadTextureLevelIn, image, 32);
GLREC_CHECK(GlDrawBitmapIn, 72); GLREC_AT(GlDrawBitmapIn, lsbFirst, 40); GLREC_AT(GlDrawBitmapIn, color, 60);
GLREC_AT(GlDrawBitmapIn, sharedHw, 64); GLREC_AT(GlDrawBitmapIn, bits, 68);
GLREC_CHECK(GlCopyPixelsIn, 52); GLREC_AT(GlCopyPixelsIn, srcX, 16); GLREC_AT(GlCopyPixelsIn, sharedHw, 40);
GLREC_AT(GlCopyPixelsIn, readCode, 44); GLREC_AT(GlCopyPixelsIn, drawCode, 48);
GLREC_CHECK(UrpFlushDmaRequest, 40); GLREC_AT(UrpFlushDmaRequest, first, 16); GLREC_AT(UrpFlushDmaRequest, secondView, 20);
GLREC_AT(UrpFlushDmaRequest, bytes, 24); GLREC_AT(UrpFlushDmaRequest, sharedHw, 28); GLREC_AT(UrpFlushDmaRequest, reemit, 32);
GLREC_AT(UrpFlushDmaRequest, param, 36);
GLREC_CHECK(GlCreateContextReply, 216); GLREC_AT(GlCreateContextReply, screenWidth, 12);
GLREC_AT(GlCreateContextReply, colorDepthCode, 40); GLREC_AT(GlCreateContextReply, defaultAlpha, 48);
GLREC_AT(GlCreateContextReply, innerPtr, 104); GLREC_AT(GlCreateContextReply, privateCopy, 116);
GLREC_AT(GlCreateContextReply, regBaseCopy, 124); GLREC_AT(GlCreateContextReply, ancillaryPlanes, 172);
GLREC_AT(GlCreateContextReply, pixelFormatCode, 180); GLREC_AT(GlCreateContextReply, writeMaskMode, 188);
GLREC_AT(GlCreateContextReply, left, 192); GLREC_AT(GlCreateContextReply, bottom, 204);
GLREC_AT(GlCreateContextReply, sharedHw, 208); GLREC_AT(GlCreateContextReply, kernelWord, 212);
GLREC_CHECK(GlSharedHwState, 504);
GLREC_CHECK(UrpDmaBufferDesc, 48); GLREC_AT(UrpDmaBufferDesc, bufferBytes, 16); GLREC_AT(UrpDmaBufferDesc, submitParam, 20);
GLREC_AT(UrpDmaBufferDesc, feature1, 28); GLREC_AT(UrpDmaBufferDesc, option0, 36); GLREC_AT(UrpDmaBufferDesc, kernelHandle, 44);
static_assert(GLSHW_MIP * 4 == 196 && GLSHW_STENCIL_VALUE * 4 == 480 && GLSHW_CHIP_COUNT * 4 == 500);

// Input and output sizes as the table gives them.
static_assert(GlFindSubCommand(OGLCMD_SET_CONTEXT)->inBytes == sizeof(GlSetContextIn));
static_assert(GlFindSubCommand(OGLCMD_SET_CONTEXT)->outBytes == sizeof(GlSetContextOut));
static_assert(GlFindSubCommand(OGLCMD_CREATE_CONTEXT)->outBytes == sizeof(GlCreateContextReply));
static_assert(GlFindSubCommand(OGLCMD_SET_LAYER_PALETTE)->inBytes == sizeof(GlSetLayerPaletteIn));
static_assert(GlFindSubCommand(OGLCMD_GET_LAYER_PALETTE)->outBytes == sizeof(GlGetLayerPaletteOut));
static_assert(GlFindSubCommand(OGLCMD_FLUSH_DMA)->inBytes == sizeof(UrpFlushDmaRequest));
static_assert(GlFindSubCommand(OGLCMD_THREAD_ATTACH)->outBytes == sizeof(UrpDmaBufferDesc));
static_assert(GlFindSubCommand(OGLCMD_DRAW_BITMAP)->inBytes == sizeof(GlDrawBitmapIn));
static_assert(GlFindSubCommand(OGLCMD_COPY_PIXELS)->inBytes == sizeof(GlCopyPixelsIn));

// The 32-bit word of a pointer in a record, and back.
inline GlWord GlPtrWord(const void* p) { return static_cast<GlWord>(reinterpret_cast<uintptr_t>(p)); }
template <class T> inline T* GlWordPtr(GlWord w) { return reinterpret_cast<T*>(static_cast<uintptr_t>(w)); }
