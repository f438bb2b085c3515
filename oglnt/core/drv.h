// Internal interface of the driver entry and the board channel.
#pragma once
#include <windows.h>
#include "oglnt/glescape.h"

struct GlContext;

// The header of a request, with the parameter word its sub-command takes.
inline GlCmdHeader GlHeader(GlSubCommand sub) { return GlCmdHeader{sub, GlFindSubCommand(sub)->param, 0, 0}; }
// One OPENGL_CMD escape; the result is above 0 on success.
int GlSendCommand(HDC hdc, void* in, int inSize, void* out, int outSize);

BOOL GLInitializeThread();
void GLUninitializeThread();
BOOL GLCheckThread();
void ConfigureEnvironment();
void ReadDebugRegistry();
void StereoHookSet(const LAYERPLANEDESCRIPTOR* lpd, int pixelFormat);
void StereoCheck(const LAYERPLANEDESCRIPTOR* lpd);
void StereoEnable(BOOL flag);
void StereoExit();
const char* qlPartnerGetString(unsigned name);

int zanfAllocSharedStateBuffer(HDC displayDC, unsigned bytes, const void* request);
int zanfAllocSharedDmaBuffers(HDC displayDC, UrpDmaBufferDesc* desc);
void zanfFreeSharedThreadBuffers(UrpDmaBufferDesc* desc);
int zanfAllocSharedPixelBuffer(const void* request);
int zanfAllocSharedTextureBuffer(const void* request);
int zanfAllocSharedBitmapBuffer(const void* request);
void zanfFreeSharedBuffer();

// Makes the context current after the kernel bound it to the window, and
// returns the client procedure table.
const void* GlMakeContextCurrent(GlContext* gc, const GlSetContextOut& reply);
int __glCopyContext(GlContext* source, GlContext* destination, unsigned mask);

// Process-wide words.
extern const void* pfnCallbackProcs;
extern DWORD bUnigraphicsSupport, b3DStudioMaxSupport;
extern DWORD pelqDebugLevel, pelqDebugMask, pelqDebugOptions;
extern int32_t stereoOn, stereoPixelFormat;
extern "C" BOOL DrvDescribeLayerPlane(HDC hdc, int pixelFormat, int layer, UINT bytes, LAYERPLANEDESCRIPTOR* lpd);
