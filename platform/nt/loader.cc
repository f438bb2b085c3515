// The module loader: loading and freeing modules by their Windows names, the
// entry DllMain told of process and thread attach and detach, and the
// modules already loaded.
#include <windows.h>
#include <dlfcn.h>
#include <link.h>
#include <algorithm>
#include <cctype>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <unistd.h>
#include <vector>
#include "loader.h"
#include "nt_guard.h"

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
        SetLastError(ERROR_MOD_NOT_FOUND);
        return nullptr;
      }
    }
    void* h = openModule(name);
    if (!h && bare.find('/') == std::string::npos && bare.find(".so") == std::string::npos)
      h = openModule("lib" + bare + ".so");
    if (!h) {
      SetLastError(ERROR_MOD_NOT_FOUND);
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
    SetLastError(ERROR_MOD_NOT_FOUND);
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
