// Windows types and services as this system's programs use them.
// The calls are provided by the stand-in libraries kernel32 (platform/nt),
// gdi32 (platform/gdi) and opengl32 (platform/opengl32).
#pragma once

// As the platform's header does, it brings the C library's memory,
// conversion and variable-argument declarations with it.
#include <limits.h>
#include <stdarg.h>
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#ifdef __cplusplus
#define Q7_EXTERN_C extern "C"
#else
#define Q7_EXTERN_C extern
#endif

#define WINAPI
#define PASCAL
#define FAR
#define NEAR
#define CONST const
#ifndef __stdcall
#define __stdcall
#endif
#ifndef __cdecl
#define __cdecl
#endif
#ifndef APIENTRY
#define APIENTRY
#endif
#define CALLBACK
#define WINGDIAPI Q7_EXTERN_C __attribute__((visibility("default")))
#define WINBASEAPI Q7_EXTERN_C __attribute__((visibility("default")))
#define WINUSERAPI Q7_EXTERN_C __attribute__((visibility("default")))

typedef int BOOL;
typedef unsigned char BYTE;
typedef unsigned short WORD;
typedef uint32_t DWORD;
typedef int32_t LONG;
typedef uint32_t ULONG;
typedef int INT;
typedef unsigned int UINT;
typedef float FLOAT;
typedef char CHAR;
typedef unsigned char UCHAR;
typedef short SHORT;
typedef unsigned short USHORT;
typedef int64_t LONGLONG;
typedef uint64_t ULONGLONG;
// The sized integers.
typedef signed char INT8;
typedef unsigned char UINT8;
typedef short INT16;
typedef unsigned short UINT16;
typedef int INT32;
typedef unsigned int UINT32;
typedef int64_t INT64;
typedef uint64_t UINT64;
typedef int LONG32;
typedef unsigned int ULONG32;
typedef int64_t LONG64;
typedef uint64_t ULONG64;
typedef uint64_t DWORD64;
typedef unsigned int DWORD32;
typedef INT32* PINT32;
typedef INT64* PINT64;
typedef UINT32* PUINT32;
typedef UINT64* PUINT64;
typedef BOOL* LPBOOL;
typedef int* LPINT;
typedef LONG* LPLONG;
typedef WORD* LPWORD;
typedef void* HGLOBAL;
typedef void VOID;
typedef char TCHAR;
typedef char* LPTSTR;
typedef const char* LPCTSTR;
#define TEXT(s) s
typedef void* PVOID;
typedef void* LPVOID;
typedef const void* LPCVOID;
typedef char* LPSTR;
typedef const char* LPCSTR;
typedef BYTE* LPBYTE;
typedef DWORD* LPDWORD;
typedef LONG* PLONG;
typedef intptr_t INT_PTR;
typedef uintptr_t UINT_PTR;
typedef intptr_t LONG_PTR;
typedef uintptr_t ULONG_PTR;
typedef ULONG_PTR SIZE_T;
typedef UINT_PTR WPARAM;
typedef LONG_PTR LPARAM;
typedef LONG_PTR LRESULT;
typedef DWORD COLORREF;
typedef LONG HRESULT;
typedef union _LARGE_INTEGER { struct { DWORD LowPart; LONG HighPart; } u; LONGLONG QuadPart; } LARGE_INTEGER;

#define DECLARE_HANDLE(name) struct name##__ { int unused; }; typedef struct name##__* name
typedef void* HANDLE;
typedef HANDLE HLOCAL;
DECLARE_HANDLE(HWND);
DECLARE_HANDLE(HDC);
DECLARE_HANDLE(HGLRC);
DECLARE_HANDLE(HKEY);
DECLARE_HANDLE(HINSTANCE);
typedef HINSTANCE HMODULE;
DECLARE_HANDLE(HMENU);
DECLARE_HANDLE(HICON);
typedef HICON HCURSOR;
DECLARE_HANDLE(HBRUSH);
typedef HANDLE HGDIOBJ;
typedef WORD ATOM;
typedef int (*FARPROC)(void);
typedef HKEY* PHKEY;
typedef HANDLE* LPHANDLE;
typedef const HANDLE* LPCHANDLE;

#define ZeroMemory(p, n) memset((p), 0, (n))
#define FillMemory(p, n, v) memset((p), (v), (n))
#define CopyMemory(d, s, n) memcpy((d), (s), (n))
#define MoveMemory(d, s, n) memmove((d), (s), (n))

#define TRUE 1
#define FALSE 0
#define INVALID_HANDLE_VALUE ((HANDLE)(LONG_PTR)-1)
#define MAX_PATH 260

typedef struct tagRECT { LONG left, top, right, bottom; } RECT, *LPRECT;
typedef const RECT* LPCRECT;
typedef struct tagPOINT { LONG x, y; } POINT, *LPPOINT;
typedef struct _SECURITY_ATTRIBUTES SECURITY_ATTRIBUTES, *LPSECURITY_ATTRIBUTES;

// ---- Errors --------------------------------------------------------------
#define ERROR_SUCCESS 0L
#define NO_ERROR 0L
#define ERROR_FILE_NOT_FOUND 2L
#define ERROR_ACCESS_DENIED 5L
#define ERROR_INVALID_HANDLE 6L
#define ERROR_NOT_ENOUGH_MEMORY 8L
#define ERROR_INVALID_PARAMETER 87L
#define ERROR_INSUFFICIENT_BUFFER 122L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_MORE_DATA 234L
#define ERROR_NO_MORE_ITEMS 259L
#define ERROR_NOT_SUPPORTED 50L
#define ERROR_ALREADY_EXISTS 183L
#define ERROR_INVALID_FUNCTION 1L
#define ERROR_PATH_NOT_FOUND 3L
#define ERROR_TOO_MANY_OPEN_FILES 4L
#define ERROR_OUTOFMEMORY 14L
#define ERROR_GEN_FAILURE 31L
#define ERROR_BAD_ARGUMENTS 160L
#define ERROR_BUSY 170L
#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_ENVVAR_NOT_FOUND 203L
#define ERROR_TIMEOUT 1460L
#define ERROR_NOT_OWNER 288L
#define ERROR_INVALID_OPERATION 4317L
#define ERROR_INVALID_WINDOW_HANDLE 1400L
#define ERROR_CLASS_ALREADY_EXISTS 1410L
#define ERROR_CLASS_DOES_NOT_EXIST 1411L
#define ERROR_INVALID_INDEX 1413L
#define ERROR_NO_SYSTEM_RESOURCES 1450L
#define ERROR_DC_NOT_FOUND 1425L
#define ERROR_INVALID_PIXEL_FORMAT 2000L
#define ERROR_INVALID_DATA 13L
#define ERROR_NOACCESS 998L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L

WINBASEAPI DWORD GetLastError(void);
WINBASEAPI void SetLastError(DWORD code);

// ---- Thread environment block --------------------------------------------
// The per-thread block of the system; the OpenGL runtime and its client
// driver keep their per-thread pointer in glSlot.
typedef struct _TEB {
  PVOID glSlot;
  DWORD lastError;
} TEB;

#ifdef __cplusplus
extern "C" {
#endif
extern __thread TEB NtTebData __attribute__((tls_model("initial-exec"), visibility("default")));
#ifdef __cplusplus
}
#endif
static inline TEB* NtCurrentTeb(void) { return &NtTebData; }

// ---- Local heap ----------------------------------------------------------
#define LMEM_FIXED 0x0000
#define LMEM_MOVEABLE 0x0002
#define LMEM_ZEROINIT 0x0040
#define LPTR (LMEM_FIXED | LMEM_ZEROINIT)

WINBASEAPI HLOCAL LocalAlloc(UINT flags, SIZE_T bytes);
WINBASEAPI HLOCAL LocalReAlloc(HLOCAL mem, SIZE_T bytes, UINT flags);
WINBASEAPI HLOCAL LocalFree(HLOCAL mem);
WINBASEAPI SIZE_T LocalSize(HLOCAL mem);

// ---- Synchronisation, threads, time --------------------------------------
#define INFINITE 0xFFFFFFFFu
#define WAIT_OBJECT_0 0x00000000u
#define WAIT_ABANDONED 0x00000080u
#define WAIT_TIMEOUT 0x00000102u
#define WAIT_FAILED 0xFFFFFFFFu

#define MAXIMUM_WAIT_OBJECTS 64
#define STILL_ACTIVE 259

// Mutexes, events and threads are waitable: a mutex when no other thread
// owns it, an event while it is set, a thread once it has ended.
WINBASEAPI HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES attributes, BOOL initialOwner, LPCSTR name);
WINBASEAPI BOOL ReleaseMutex(HANDLE mutex);
WINBASEAPI HANDLE CreateEventA(LPSECURITY_ATTRIBUTES attributes, BOOL manualReset, BOOL initialState, LPCSTR name);
WINBASEAPI BOOL SetEvent(HANDLE event);
WINBASEAPI BOOL ResetEvent(HANDLE event);
WINBASEAPI DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds);
WINBASEAPI DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds);
WINBASEAPI BOOL CloseHandle(HANDLE handle);
WINBASEAPI void Sleep(DWORD milliseconds);

// Threads. A thread that starts or ends tells every loaded module's DllMain
// (DLL_THREAD_ATTACH, DLL_THREAD_DETACH) in that thread, as the loader does;
// the OpenGL runtime passes it on to its client driver.
typedef DWORD(WINAPI* PTHREAD_START_ROUTINE)(LPVOID parameter);
typedef PTHREAD_START_ROUTINE LPTHREAD_START_ROUTINE;
WINBASEAPI HANDLE CreateThread(LPSECURITY_ATTRIBUTES attributes, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD flags, LPDWORD threadId);
WINBASEAPI void ExitThread(DWORD exitCode) __attribute__((noreturn));
WINBASEAPI BOOL GetExitCodeThread(HANDLE thread, LPDWORD exitCode);

// Critical sections: recursive locks of one process.
typedef struct _RTL_CRITICAL_SECTION {
  PVOID DebugInfo;
  LONG LockCount;
  LONG RecursionCount;
  HANDLE OwningThread;
  HANDLE LockSemaphore;
  ULONG_PTR SpinCount;
} CRITICAL_SECTION, *LPCRITICAL_SECTION, *PCRITICAL_SECTION;
WINBASEAPI void InitializeCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void EnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI BOOL TryEnterCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void LeaveCriticalSection(LPCRITICAL_SECTION section);
WINBASEAPI void DeleteCriticalSection(LPCRITICAL_SECTION section);

WINBASEAPI DWORD GetTickCount(void);
WINBASEAPI BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency);
WINBASEAPI BOOL QueryPerformanceCounter(LARGE_INTEGER* count);
WINBASEAPI DWORD GetCurrentThreadId(void);
WINBASEAPI DWORD GetCurrentProcessId(void);

// ---- Environment ---------------------------------------------------------
// What a program tells its debugger goes to standard error.
WINBASEAPI void OutputDebugStringA(LPCSTR text);
#define OutputDebugString OutputDebugStringA
#define CreateMutex CreateMutexA
#define CreateEvent CreateEventA

WINBASEAPI DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size);
WINBASEAPI BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value);
#define GetEnvironmentVariable GetEnvironmentVariableA
#define SetEnvironmentVariable SetEnvironmentVariableA

// ---- Modules -------------------------------------------------------------
#define DLL_PROCESS_DETACH 0
#define DLL_PROCESS_ATTACH 1
#define DLL_THREAD_ATTACH 2
#define DLL_THREAD_DETACH 3

WINBASEAPI HMODULE LoadLibraryA(LPCSTR fileName);
WINBASEAPI FARPROC GetProcAddress(HMODULE module, LPCSTR procName);
WINBASEAPI BOOL FreeLibrary(HMODULE module);
WINBASEAPI BOOL DisableThreadLibraryCalls(HMODULE module);
// A null name is the program itself.
WINBASEAPI HMODULE GetModuleHandleA(LPCSTR moduleName);
#define GetModuleHandle GetModuleHandleA
#define LoadLibrary LoadLibraryA

// The entry of a windowed program: kernel32 provides a main() that calls it
// (with the program's arguments as one command line) when the program has no
// main() of its own.
Q7_EXTERN_C int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int showCommand);

// ---- Floating-point control ----------------------------------------------
#define _MCW_EM 0x0008001Fu
#define _MCW_PC 0x00030000u
#define _PC_24 0x00020000u
#define _PC_53 0x00010000u
#define _PC_64 0x00000000u
#define _EM_INVALID 0x00000010u
#define _EM_DENORMAL 0x00080000u
#define _EM_ZERODIVIDE 0x00000008u
#define _EM_OVERFLOW 0x00000004u
#define _EM_UNDERFLOW 0x00000002u
#define _EM_INEXACT 0x00000001u
WINBASEAPI unsigned int _controlfp(unsigned int newValue, unsigned int mask);

// ---- Registry ------------------------------------------------------------
#define HKEY_CLASSES_ROOT ((HKEY)(ULONG_PTR)0x80000000u)
#define HKEY_CURRENT_USER ((HKEY)(ULONG_PTR)0x80000001u)
#define HKEY_LOCAL_MACHINE ((HKEY)(ULONG_PTR)0x80000002u)
#define HKEY_USERS ((HKEY)(ULONG_PTR)0x80000003u)

#define REG_NONE 0
#define REG_SZ 1
#define REG_EXPAND_SZ 2
#define REG_BINARY 3
#define REG_DWORD 4
#define REG_MULTI_SZ 7

#define KEY_QUERY_VALUE 0x0001
#define KEY_SET_VALUE 0x0002
#define KEY_CREATE_SUB_KEY 0x0004
#define KEY_ENUMERATE_SUB_KEYS 0x0008
#define KEY_NOTIFY 0x0010
#define READ_CONTROL 0x00020000
#define KEY_READ 0x00020019
#define KEY_WRITE 0x00020006
#define KEY_ALL_ACCESS 0x000F003F
#define REG_OPTION_NON_VOLATILE 0
#define REG_CREATED_NEW_KEY 1
#define REG_OPENED_EXISTING_KEY 2

WINBASEAPI LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD options, DWORD access, PHKEY result);
WINBASEAPI LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD reserved, LPSTR className, DWORD options,
                                DWORD access, LPSECURITY_ATTRIBUTES security, PHKEY result, LPDWORD disposition);
WINBASEAPI LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size);
WINBASEAPI LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size);
WINBASEAPI LONG RegDeleteValueA(HKEY key, LPCSTR name);
WINBASEAPI LONG RegDeleteKeyA(HKEY key, LPCSTR subKey);
WINBASEAPI LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                              LPSTR className, LPDWORD classSize, void* lastWrite);
WINBASEAPI LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD reserved,
                              LPDWORD type, LPBYTE data, LPDWORD dataSize);
WINBASEAPI LONG RegCloseKey(HKEY key);
#define RegOpenKeyEx RegOpenKeyExA
#define RegCreateKeyEx RegCreateKeyExA
#define RegQueryValueEx RegQueryValueExA
#define RegSetValueEx RegSetValueExA
#define RegDeleteValue RegDeleteValueA
#define RegDeleteKey RegDeleteKeyA
#define RegEnumKeyEx RegEnumKeyExA
#define RegEnumValue RegEnumValueA

// ---- C runtime names -----------------------------------------------------
// The names of the platform's C runtime that its programs use beside the
// standard ones. _snprintf and _vsnprintf write at most count characters
// and give -1, without a terminator, when the text does not fit; the string
// comparisons ignore case as the C locale folds it.
WINBASEAPI int _snprintf(char* buffer, size_t count, const char* format, ...)
    __attribute__((format(printf, 3, 4)));
WINBASEAPI int _vsnprintf(char* buffer, size_t count, const char* format, va_list args)
    __attribute__((format(printf, 3, 0)));
WINBASEAPI int _stricmp(const char* a, const char* b);
WINBASEAPI int _strnicmp(const char* a, const char* b, size_t count);
WINBASEAPI char* _strdup(const char* s);
WINBASEAPI char* _strlwr(char* s);
WINBASEAPI char* _strupr(char* s);
WINBASEAPI char* _itoa(int value, char* buffer, int radix);
WINBASEAPI char* _ltoa(long value, char* buffer, int radix);
#define _strcmpi _stricmp
#define stricmp _stricmp
#define strnicmp _strnicmp
#define strcmpi _stricmp
#define itoa _itoa

// ---- Process -------------------------------------------------------------
// Ends the process: the other threads end first, without being told, then
// the modules are told the process is detaching.
WINBASEAPI void ExitProcess(UINT exitCode) __attribute__((noreturn));

// ---- Devices -------------------------------------------------------------
#include "winioctl_calls.h"

// ---- Windows and device contexts -----------------------------------------
#include "wingdi.h"

// ---- Window classes, messages, dialogs -----------------------------------
#include "winuser.h"

// ---- Multimedia timers (winmm) --------------------------------------------
#ifndef WIN32_LEAN_AND_MEAN
#include "mmsystem.h"
#endif
