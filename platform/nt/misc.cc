// Last error, the thread environment block, environment variables and the
// floating-point control word.
#include <windows.h>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <xmmintrin.h>
#include "nt_environment.h"

// Keeps a thread's last error in its own thread-local block, and maps the Windows calls for debug
// text, environment variables and floating-point control onto the C library and the processor's
// registers. Changes made through SetEnvironmentVariableA also move a counter, which lets readers
// cache a setting until the count differs.
__thread TEB NtTebData __attribute__((tls_model("initial-exec"), visibility("default"))) = {};

extern "C" DWORD GetLastError(void) { return NtCurrentTeb()->lastError; }
extern "C" void SetLastError(DWORD code) { NtCurrentTeb()->lastError = code; }

extern "C" void OutputDebugStringA(LPCSTR text) {
  if (text) std::fputs(text, stderr);
}

extern "C" DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) {
    SetLastError(ERROR_ENVVAR_NOT_FOUND);
    return 0;
  }
  DWORD n = static_cast<DWORD>(std::strlen(v));
  // A five-character value needs size 6: with 5 nothing is copied and 6 is returned, with 6 it is
  // copied and 5 is returned.
  if (!buffer || size <= n) return n + 1;  // room needed, with the terminator
  std::memcpy(buffer, v, n + 1);
  return n;
}

namespace {
std::atomic<unsigned> environmentChanges{0};
}

extern "C" BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) return FALSE;
  const bool set = (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
  // Raised after the change and with release order, so a thread that reads the new count through
  // NtEnvironmentChanges also sees the work done before it.
  environmentChanges.fetch_add(1, std::memory_order_release);
  return set;
}

extern "C" unsigned NtEnvironmentChanges(void) { return environmentChanges.load(std::memory_order_acquire); }

// The control word of the runtime library, mapped onto both the MXCSR and the
// x87 control word: exception masks and (x87 only) precision control.
extern "C" unsigned int _controlfp(unsigned int newValue, unsigned int mask) {
  unsigned short x87;
  __asm__ volatile("fnstcw %0" : "=m"(x87));
  unsigned int cur = 0;
  if (x87 & 0x01) cur |= _EM_INVALID;
  if (x87 & 0x02) cur |= _EM_DENORMAL;
  if (x87 & 0x04) cur |= _EM_ZERODIVIDE;
  if (x87 & 0x08) cur |= _EM_OVERFLOW;
  if (x87 & 0x10) cur |= _EM_UNDERFLOW;
  if (x87 & 0x20) cur |= _EM_INEXACT;
  switch ((x87 >> 8) & 3) {
    case 0: cur |= _PC_24; break;
    case 2: cur |= _PC_53; break;
    default: cur |= _PC_64; break;
  }
  // Only bits chosen by the mask are replaced, so a mask of 0 just reads the current state.
  unsigned int v = (cur & ~mask) | (newValue & mask);
  // Clears the six exception masks and the two precision bits and keeps the rest. Asking for
  // _PC_53 with mask _MCW_PC turns 0x037F into 0x0040 here, and the lines below make it 0x027F.
  unsigned short nx = x87 & ~0x033Fu;
  if (v & _EM_INVALID) nx |= 0x01;
  if (v & _EM_DENORMAL) nx |= 0x02;
  if (v & _EM_ZERODIVIDE) nx |= 0x04;
  if (v & _EM_OVERFLOW) nx |= 0x08;
  if (v & _EM_UNDERFLOW) nx |= 0x10;
  if (v & _EM_INEXACT) nx |= 0x20;
  unsigned pc = v & _MCW_PC;
  nx |= static_cast<unsigned short>((pc == _PC_24 ? 0u : pc == _PC_53 ? 2u : 3u) << 8);
  __asm__ volatile("fldcw %0" : : "m"(nx));
  // The same six masks sit seven bits higher in the MXCSR, from 0x0080 to 0x1000.
  unsigned int csr = _mm_getcsr() & ~0x1F80u;
  if (v & _EM_INVALID) csr |= 0x0080;
  if (v & _EM_DENORMAL) csr |= 0x0100;
  if (v & _EM_ZERODIVIDE) csr |= 0x0200;
  if (v & _EM_OVERFLOW) csr |= 0x0400;
  if (v & _EM_UNDERFLOW) csr |= 0x0800;
  if (v & _EM_INEXACT) csr |= 0x1000;
  _mm_setcsr(csr);
  return v;
}
