// The framebuffer (board-state) object of a context: the board's raster state
// as register words with dirty bits, and what loads it.
#pragma once
#include <windows.h>
#include <cstdint>

struct GlContext;
struct GlSharedHwState;

// Raster state the pipeline sets, as last recorded; the board-state code
// turns it into register words.
struct GlFbRasterState {
  int32_t scissorEnable;
  int32_t scissorRect[4];  // inclusive: x0, y0, x1, y1
  int32_t clearBorder[4];  // left, top, right, bottom
  int32_t depthWrite, antialias, polyStipple, fog, texture, blend, texDirectMipSel;
  float lineWidth, pointSize;
  float fogColor[4];  // as passed: red, blue, green, 0
  int32_t lineStippleEnable, lineStippleCode;
  uint32_t lineStipplePattern;
};

struct GlFrameBuffer {
  RECT screen;  // the screen, right and bottom its size
  RECT window;  // the drawable on the screen
  DWORD layerMain;  // 1 while the context draws in the main plane
  DWORD updateLoc;  // 2 front buffer, 3 back buffer
  GlSharedHwState* privateHw;
  GlSharedHwState* kernelHw;
  uint32_t regBase;
  GlFbRasterState raster;
};

struct GlFbClass {
  const char* name;
};
const GlFbClass* ZanBoot3DFrameBuffer();

// Creates the object from the creation arguments of the kernel's reply.
GlFrameBuffer* ZanCreateFrameBuffer(GlContext* gc, const void* args);
void ZanDestroyFrameBuffer(GlContext* gc, GlFrameBuffer* fb);
void ZanUpdateLayer(GlFrameBuffer* fb, DWORD mainPlane);
void ZanGeometry(GlFrameBuffer* fb, const RECT* window);
void ZanSetGeometry(GlFrameBuffer* fb, const RECT* window);
void ZanUpdateLoc(GlFrameBuffer* fb, DWORD location);
// Whether the board needs a submission even with nothing in the stream.
int ZanGetFlushNecessary(GlFrameBuffer* fb, int reason);
void ZanSetClearFlags(GlFrameBuffer* fb, GlSharedHwState* privateHw, GlSharedHwState* kernelHw);
// Composes changed board state into the register shadow.
void ZanOglRealizeState(GlFrameBuffer* fb);
void ZanRealizeAll(GlFrameBuffer* fb);
int MayILoad(GlFrameBuffer* fb);
// Appends register-load packets for the changed state at the given position;
// returns the new position and updates the previous-packet position.
uint32_t* LoadState(GlFrameBuffer* fb, uint32_t* position, uint32_t* viewPosition, uint32_t** previous);

// Raster state calls of the pipeline's validation; each records its value.
void ZanSetScissorEnable(GlFrameBuffer* fb, int on);
void ZanSetScissorRect(GlFrameBuffer* fb, int x0, int y0, int x1, int y1);
void ZanSetClearBorder(GlFrameBuffer* fb, int left, int top, int right, int bottom);
void ZanSetDepthBufWriteEnable(GlFrameBuffer* fb, int on);
void ZanSetAntialiasingEnable(GlFrameBuffer* fb, int on);
void ZanSetLineWidth(GlFrameBuffer* fb, float width);
void ZanSetPointSize(GlFrameBuffer* fb, float size);
void ZanSetPolyStippleEnable(GlFrameBuffer* fb, int on);
void ZanSetFogEnable(GlFrameBuffer* fb, int on);
void ZanSetFogColor(GlFrameBuffer* fb, float red, float blue, float green, float unused);
void ZanSetTexEnable(GlFrameBuffer* fb, int on);
void ZanSetBlendEnable(GlFrameBuffer* fb, int on);
void ZanSetTexDirectMipSel(GlFrameBuffer* fb, int on);
void ZanSetLineStippleEnable(GlFrameBuffer* fb, int on);
void ZanSetLineStipple(GlFrameBuffer* fb, int code, uint32_t pattern);
