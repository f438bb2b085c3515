// The OpenGL runtime's view of the installable client driver it loads.
#pragma once
#include <windows.h>

struct IcdProcs {
  BOOL (*DllInitialize)(HMODULE, DWORD, LPVOID);
  BOOL (*DrvValidateVersion)(ULONG);
  void (*DrvSetCallbackProcs)(int, const void*);
  HGLRC (*DrvCreateLayerContext)(HDC, int);
  BOOL (*DrvDeleteContext)(HGLRC);
  const void* (*DrvSetContext)(HDC, HGLRC, void*);
  BOOL (*DrvReleaseContext)(HGLRC);
  BOOL (*DrvShareLists)(HGLRC, HGLRC);
  BOOL (*DrvCopyContext)(HGLRC, HGLRC, UINT);
  PROC (*DrvGetProcAddress)(LPCSTR);
  BOOL (*DrvDescribeLayerPlane)(HDC, int, int, UINT, LAYERPLANEDESCRIPTOR*);
  int (*DrvGetLayerPaletteEntries)(HDC, int, int, int, COLORREF*);
  int (*DrvSetLayerPaletteEntries)(HDC, int, int, int, const COLORREF*);
  BOOL (*DrvRealizeLayerPalette)(HDC, int, BOOL);
  BOOL (*DrvSwapLayerBuffers)(HDC, UINT);
};

// Positions of the gl* commands in the client procedure table.
enum GlProcPosition {
#define GL11(Name, Ret, Params, Args) GLPOS_##Name,
#include "gl11procs.def"
#undef GL11
  GLPOS_COUNT
};

// The client procedure table a driver returns from DrvSetContext.
struct GlClientTable {
  int count;
  PROC entries[GLPOS_COUNT];
};
static_assert(GLPOS_COUNT == 336);

// The loaded driver, loading it on first use; null when it cannot be loaded.
const IcdProcs* IcdGet();
// The calling thread's client procedure table: the current context's, or, with
// none, IcdNoContextTable, whose every entry does nothing and returns zero.
extern __thread const GlClientTable* IcdTable __attribute__((tls_model("initial-exec"), visibility("hidden")));
extern const GlClientTable IcdNoContextTable __attribute__((visibility("hidden")));
// The entries of that table, copied into the thread's static TLS block when
// it is made the thread's, so that a gl* call jumps through its slot there
// without first loading the table's address.
extern __thread PROC IcdDispatch[GLPOS_COUNT] __attribute__((tls_model("initial-exec"), visibility("hidden")));
// Makes t the calling thread's table: IcdTable and the copy of its entries
// (past its count, the no-context entries).
void IcdSetTable(const GlClientTable* t) __attribute__((visibility("hidden")));
