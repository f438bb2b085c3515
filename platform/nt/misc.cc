// Last error, the thread environment block, environment variables, modules and
// the floating-point control word.
#include <windows.h>
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <mutex>
#include <set>
#include <cstdlib>
#include <cstring>
#include <string>
#include <xmmintrin.h>
#include <unistd.h>
#include <vector>
#include "loader.h"
#include "nt_guard.h"

__thread TEB NtTebData __attribute__((tls_model("initial-exec"), visibility("default"))) = {};

extern "C" DWORD GetLastError(void) { return NtCurrentTeb()->lastError; }
extern "C" void SetLastError(DWORD code) { NtCurrentTeb()->lastError = code; }

extern "C" void OutputDebugStringA(LPCSTR text) {
  if (text) std::fputs(text, stderr);
}

extern "C" DWORD GetEnvironmentVariableA(LPCSTR name, LPSTR buffer, DWORD size) {
  const char* v = name ? std::getenv(name) : nullptr;
  if (!v) {
    SetLastError(203);  // ERROR_ENVVAR_NOT_FOUND
    return 0;
  }
  DWORD n = static_cast<DWORD>(std::strlen(v));
  if (!buffer || size <= n) return n + 1;  // room needed, with the terminator
  std::memcpy(buffer, v, n + 1);
  return n;
}

extern "C" BOOL SetEnvironmentVariableA(LPCSTR name, LPCSTR value) {
  if (!name) return FALSE;
  return (value ? setenv(name, value, 1) : unsetenv(name)) == 0;
}

// As the system loader does, a bare name is looked for in the program's own
// folder first, then in this library's folder, then on the library path.
static std::string folderOf(const std::string& path) { return path.substr(0, path.rfind('/') + 1); }

static void* openModule(const std::string& name) {
  if (name.find('/') == std::string::npos) {
    char exe[MAX_PATH + 1] = {};
    ssize_t n = readlink("/proc/self/exe", exe, MAX_PATH);
    Dl_info self{};
    dladdr(reinterpret_cast<void*>(&openModule), &self);
    std::string folders[2] = {n > 0 ? folderOf(std::string(exe, static_cast<size_t>(n))) : "",
                              self.dli_fname ? folderOf(self.dli_fname) : ""};
    for (const std::string& f : folders)
      if (!f.empty())
        if (void* h = dlopen((f + name).c_str(), RTLD_NOW | RTLD_LOCAL)) return h;
  }
  return dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
}

namespace {
std::mutex moduleLock;
std::map<void*, int> moduleLoads;   // loads of each module through LoadLibraryA
std::set<std::string> refusedModules;  // lower-case names a test made fail
std::set<void*> quietModules;  // turned their thread calls off

std::string lowerName(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// The module's own entry DllMain, not one of its dependencies'.
typedef BOOL (*DllMainFn)(HINSTANCE, DWORD, LPVOID);
DllMainFn entryOf(void* h) {
  void* p = dlsym(h, "DllMain");
  link_map* map = nullptr;
  Dl_info info{};
  if (!p || dlinfo(h, RTLD_DI_LINKMAP, &map) != 0 || !dladdr(p, &info)) return nullptr;
  return reinterpret_cast<uintptr_t>(info.dli_fbase) == map->l_addr ? reinterpret_cast<DllMainFn>(p) : nullptr;
}
}  // namespace

// A Windows name ("PqiELang.dll", "Q7150Tab") is also looked for as
// lib<name>.so. The loader runs a module's DllMain at its first load and
// its last free.
extern "C" HMODULE LoadLibraryA(LPCSTR fileName) {
  return NtGuard<HMODULE>(nullptr, [&]() -> HMODULE {
    if (!fileName) return nullptr;
    std::string name = fileName;
    std::string bare = name;
    if (bare.size() > 4 && lowerName(bare.substr(bare.size() - 4)) == ".dll") bare.resize(bare.size() - 4);
    {
      std::lock_guard<std::mutex> g(moduleLock);
      if (refusedModules.count(lowerName(bare))) {
        SetLastError(126);  // ERROR_MOD_NOT_FOUND
        return nullptr;
      }
    }
    void* h = openModule(name);
    if (!h && bare.find('/') == std::string::npos && bare.find(".so") == std::string::npos)
      h = openModule("lib" + bare + ".so");
    if (!h) {
      SetLastError(126);  // ERROR_MOD_NOT_FOUND
      return nullptr;
    }
    bool first;
    {
      std::lock_guard<std::mutex> g(moduleLock);
      first = moduleLoads[h]++ == 0;
    }
    if (first)
      if (DllMainFn entry = entryOf(h)) entry(static_cast<HINSTANCE>(h), DLL_PROCESS_ATTACH, nullptr);
    return static_cast<HMODULE>(h);
  });
}

extern "C" FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  void* p = (module && procName) ? dlsym(module, procName) : nullptr;
  if (!p) SetLastError(ERROR_PROC_NOT_FOUND);
  return reinterpret_cast<FARPROC>(p);
}

extern "C" BOOL FreeLibrary(HMODULE module) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    if (!module) return FALSE;
    bool last = false;
    {
      std::lock_guard<std::mutex> g(moduleLock);
      auto it = moduleLoads.find(module);
      if (it != moduleLoads.end() && --it->second == 0) {
        moduleLoads.erase(it);
        quietModules.erase(module);
        last = true;
      }
    }
    if (last)
      if (DllMainFn entry = entryOf(module)) entry(module, DLL_PROCESS_DETACH, nullptr);
    return dlclose(module) == 0;
  });
}

extern "C" BOOL DisableThreadLibraryCalls(HMODULE module) {
  if (!module) return FALSE;
  std::lock_guard<std::mutex> g(moduleLock);
  quietModules.insert(module);
  return TRUE;
}

// The modules are the shared objects loaded into the process, whether the
// program was linked with them or loaded them; the program itself has no
// DllMain.
static void notifyThread(DWORD reason);
void NtNotifyThread(DWORD reason) {
  try {
    notifyThread(reason);
  } catch (const std::bad_alloc&) {
    // No memory for the list of modules: they are not told. The OpenGL
    // runtime attaches a thread at its first call anyway.
  }
}

static void notifyThread(DWORD reason) {
  std::vector<std::string> names;
  dl_iterate_phdr(
      [](dl_phdr_info* info, size_t, void* list) {
        if (info->dlpi_name && *info->dlpi_name) static_cast<std::vector<std::string>*>(list)->push_back(info->dlpi_name);
        return 0;
      },
      &names);
  if (reason == DLL_THREAD_DETACH) std::reverse(names.begin(), names.end());
  for (const std::string& name : names) {
    void* h = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (!h) continue;
    bool quiet;
    {
      std::lock_guard<std::mutex> g(moduleLock);
      quiet = quietModules.count(h) != 0;
    }
    if (!quiet)
      if (DllMainFn entry = entryOf(h)) entry(static_cast<HINSTANCE>(h), reason, nullptr);
    dlclose(h);
  }
}

// A module already loaded, by the names LoadLibraryA takes; it takes no
// reference of its own.
extern "C" HMODULE GetModuleHandleA(LPCSTR name) {
  return NtGuard<HMODULE>(nullptr, [&]() -> HMODULE {
    if (!name) return static_cast<HMODULE>(dlopen(nullptr, RTLD_NOW));
    std::string bare = name;
    if (bare.size() > 4 && lowerName(bare.substr(bare.size() - 4)) == ".dll") bare.resize(bare.size() - 4);
    for (const std::string& n : {std::string(name), "lib" + bare + ".so"})
      if (void* h = dlopen(n.c_str(), RTLD_NOW | RTLD_NOLOAD)) {
        dlclose(h);
        return static_cast<HMODULE>(h);
      }
    SetLastError(126);  // ERROR_MOD_NOT_FOUND
    return nullptr;
  });
}

extern "C" void NtTestRefuseModule(const char* name, BOOL refuse) {
  std::string n = lowerName(name ? name : "");
  if (n.size() > 4 && n.substr(n.size() - 4) == ".dll") n.resize(n.size() - 4);
  std::lock_guard<std::mutex> g(moduleLock);
  if (refuse) refusedModules.insert(n);
  else refusedModules.erase(n);
}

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
  unsigned int v = (cur & ~mask) | (newValue & mask);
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
