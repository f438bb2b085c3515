// Version blocks of the files in the system folder. A block holds its
// string values as "name\0value\0" pairs; VerQueryValueA finds them under
// "\StringFileInfo\<language>\<name>".
#include <windows.h>
#include <winver.h>
#include <cctype>
#include <cstring>
#include <map>
#include <mutex>
#include <string>
#include "nt_test.h"

namespace {
constexpr char kSystemFolder[] = "C:\\WINNT\\system32";

std::string lower(std::string s) {
  // tolower is defined only for unsigned char values and EOF, so a negative char is converted
  // first.
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Guards both versions() and systemFolder(). It is not recursive, and blockOf takes it itself, so
// a caller of blockOf must not hold it.
std::mutex lock;
std::map<std::string, std::string>& versions() {  // by lower-case file name
  static std::map<std::string, std::string> v = {
      {"q7150ogl.dll", "4,00,1381,1100,036"},
      {"q7150.sys", "4,00,1381,1100,036"},
      {"q7150tab.dll", "4,00,1381,1100,036"},
  };
  return v;
}

// The file's name without its folder.
std::string baseName(const char* path) {
  std::string p = path ? path : "";
  size_t slash = p.find_last_of("\\/");
  return lower(slash == std::string::npos ? p : p.substr(slash + 1));
}

std::string blockOf(const char* file) {
  std::lock_guard<std::mutex> g(lock);
  auto it = versions().find(baseName(file));
  if (it == versions().end()) return "";
  // The count 15 takes the literal's own terminator along with its 14 letters. With an
  // 18-character version the block is 15 + 18 + 1 = 34 bytes. An empty result therefore always
  // means an unknown file, even if the version text is empty.
  return std::string("ProductVersion", 15) + it->second + std::string(1, '\0');
}

// The folder GetSystemDirectoryA reports.
std::string& systemFolder() {
  static std::string folder = kSystemFolder;
  return folder;
}
}  // namespace

extern "C" UINT GetSystemDirectoryA(LPSTR buffer, UINT size) {
  std::string folder;
  {
    std::lock_guard<std::mutex> g(lock);
    folder = systemFolder();
  }
  const UINT n = static_cast<UINT>(folder.size());
  // Too small a buffer gets the size needed, terminator included; success gives the length without
  // it. For the default folder of 17 characters, size 17 returns 18 and size 18 returns 17.
  if (!buffer || size <= n) return n + 1;
  std::memcpy(buffer, folder.c_str(), n + 1);
  return n;
}

extern "C" void NtTestSetSystemDirectory(const char* folder) {
  std::lock_guard<std::mutex> g(lock);
  systemFolder() = folder ? folder : kSystemFolder;
}

extern "C" DWORD GetFileVersionInfoSizeA(LPCSTR file, LPDWORD handle) {
  if (handle) *handle = 0;
  std::string b = blockOf(file);
  if (b.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  return static_cast<DWORD>(b.size() + 4);
}

extern "C" BOOL GetFileVersionInfoA(LPCSTR file, DWORD, DWORD size, LPVOID data) {
  // The block is built afresh, so a version changed since the size was asked for is measured again
  // here.
  std::string b = blockOf(file);
  if (b.empty() || !data || size < b.size() + 4) {
    SetLastError(b.empty() ? ERROR_FILE_NOT_FOUND : ERROR_INSUFFICIENT_BUFFER);
    return FALSE;
  }
  DWORD n = static_cast<DWORD>(b.size());
  // The length goes in front because VerQueryValueA is given no size and must learn from the block
  // where the pairs end.
  std::memcpy(data, &n, 4);
  std::memcpy(static_cast<char*>(data) + 4, b.data(), b.size());
  return TRUE;
}

extern "C" BOOL VerQueryValueA(LPCVOID block, LPCSTR subBlock, LPVOID* value, UINT* length) {
  static const char prefix[] = "\\stringfileinfo\\";
  if (!block || !subBlock || !value || !length) return FALSE;
  std::string path = lower(subBlock);
  if (path.compare(0, sizeof prefix - 1, prefix) != 0) return FALSE;
  // The language part is skipped unchecked, so any language finds the same strings.
  size_t slash = path.find('\\', sizeof prefix - 1);
  if (slash == std::string::npos) return FALSE;
  std::string name = path.substr(slash + 1);
  DWORD n;
  std::memcpy(&n, block, 4);
  const char* p = static_cast<const char*>(block) + 4;
  const char* end = p + n;
  while (p < end) {
    const char* key = p;
    const char* val = key + std::strlen(key) + 1;
    if (val >= end) break;
    // The value handed out points into the caller's block and lives only as long as it does; its
    // length counts the terminator.
    if (lower(key) == name) {
      *value = const_cast<char*>(val);
      *length = static_cast<UINT>(std::strlen(val) + 1);
      return TRUE;
    }
    p = val + std::strlen(val) + 1;
  }
  return FALSE;
}

extern "C" void NtTestSetFileVersion(const char* file, const char* productVersion) {
  std::lock_guard<std::mutex> g(lock);
  // A null version removes the entry, and the file is then reported as not found.
  if (productVersion) versions()[baseName(file)] = productVersion;
  else versions().erase(baseName(file));
}
