// The framebuffer (board-state) object of a context: the board's raster state
// as register words with dirty bits, and what loads it.
#pragma once
#include <windows.h>
#include <cstdint>

struct GlContext;
struct GlSharedHwState;

struct GlFrameBuffer {
  RECT screen;  // the screen, right and bottom its size
  RECT window;  // the drawable on the screen
  DWORD layerMain;  // 1 while the context draws in the main plane
  DWORD updateLoc;  // 2 front buffer, 3 back buffer
  GlSharedHwState* privateHw;
  GlSharedHwState* kernelHw;
  uint32_t regBase;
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
