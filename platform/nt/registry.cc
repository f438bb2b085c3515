// The registry: one case-insensitive tree for the whole process, shared by the
// client driver, the miniport (through the video port) and the panel.
#include <windows.h>
#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>
#include "nt_test.h"
#include "nt_guard.h"

namespace {
// Holds a registry in memory as a tree of shared Key nodes under four roots, and offers it through
// the Windows registry calls and as text. A call takes the one lock, turns its handle into a node
// with resolve, follows a subkey path with walk where it has one, and then reads or changes that
// node. Names are compared in lower case but stored as first written. The text loader goes through
// the same public calls, while the saver walks the nodes directly.
std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

struct Value {
  std::string name;
  DWORD type;
  // Raw bytes as the caller passed them; a string has a terminator here only if the caller counted
  // it in the size.
  std::vector<BYTE> data;
};

struct Key {
  std::string name;
  // Set when the key is removed from its parent. Open handles still keep the node alive, and this
  // flag makes resolve refuse them.
  bool deleted = false;
  std::map<std::string, std::shared_ptr<Key>> subkeys;  // by lower-case name
  std::vector<Value> values;                            // in creation order
  // A null name and an empty one mean the same value. The pointer returned points into the vector,
  // so adding or erasing a value can make it stale.
  Value* find(const char* n) {
    std::string l = lower(n ? n : "");
    for (Value& v : values)
      if (lower(v.name) == l) return &v;
    return nullptr;
  }
};

// Recursive because NtTestRegistryLoad holds it while calling RegCreateKeyExA, RegSetValueExA and
// RegCloseKey, which lock it again.
std::recursive_mutex regLock;
const char* const kRootNames[] = {"HKEY_CLASSES_ROOT", "HKEY_CURRENT_USER", "HKEY_LOCAL_MACHINE", "HKEY_USERS"};
std::shared_ptr<Key> roots[4];
std::map<HKEY, std::shared_ptr<Key>> openKeys;
ULONG_PTR nextKey = 0x1000;

// Needs regLock held. Root handles are numbers, not entries in openKeys: 0x80000002 gives
// roots[2], HKEY_LOCAL_MACHINE, which is created on first use. Other handles must be open and
// their key not deleted, or the result is null.
std::shared_ptr<Key> resolve(HKEY key) {
  ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
  if (v >= 0x80000000u && v <= 0x80000003u) {
    auto& r = roots[v - 0x80000000u];
    if (!r) {
      r = std::make_shared<Key>();
      r->name = kRootNames[v - 0x80000000u];
    }
    return r;
  }
  auto it = openKeys.find(key);
  if (it == openKeys.end() || it->second->deleted) return nullptr;
  return it->second;
}

// Empty parts are dropped, so leading, doubled and trailing backslashes do no harm: "\A\\B\" gives
// "A" and "B". A null or empty path gives no parts.
std::vector<std::string> split(const char* path) {
  std::vector<std::string> parts;
  std::string cur;
  for (const char* p = path ? path : ""; *p; ++p) {
    if (*p == '\\') {
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += *p;
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// With no parts in the path the starting key itself is returned, so opening an empty subkey gives
// a second handle to the same key. When create is set, missing keys along the path are made too,
// not just the last. *created is only ever set to true, so the caller must start it at false.
std::shared_ptr<Key> walk(std::shared_ptr<Key> k, const char* path, bool create, bool* created) {
  for (const std::string& part : split(path)) {
    auto it = k->subkeys.find(lower(part));
    if (it == k->subkeys.end()) {
      if (!create) return nullptr;
      auto n = std::make_shared<Key>();
      n->name = part;
      k->subkeys[lower(part)] = n;
      if (created) *created = true;
      k = n;
    } else {
      k = it->second;
    }
  }
  return k;
}

// Each call makes a new handle, even for a key that is already open, so each one has to be closed
// separately.
HKEY insert(std::shared_ptr<Key> k) {
  HKEY h = reinterpret_cast<HKEY>(nextKey);
  nextKey += 4;
  openKeys[h] = std::move(k);
  return h;
}
}  // namespace

extern "C" LONG RegOpenKeyExA(HKEY key, LPCSTR subKey, DWORD, DWORD, PHKEY result) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    if (!result) return ERROR_INVALID_PARAMETER;
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    auto k = walk(base, subKey, false, nullptr);
    if (!k) return ERROR_FILE_NOT_FOUND;
    *result = insert(k);
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegCreateKeyExA(HKEY key, LPCSTR subKey, DWORD, LPSTR, DWORD, DWORD, LPSECURITY_ATTRIBUTES,
                                PHKEY result, LPDWORD disposition) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    if (!result) return ERROR_INVALID_PARAMETER;
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    bool created = false;
    auto k = walk(base, subKey, true, &created);
    *result = insert(k);
    if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegCloseKey(HKEY key) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    ULONG_PTR v = reinterpret_cast<ULONG_PTR>(key);
    // The roots are not in openKeys; closing one succeeds and changes nothing.
    if (v >= 0x80000000u && v <= 0x80000003u) return ERROR_SUCCESS;
    // Looks in openKeys directly and not through resolve, so a handle to a deleted key can still
    // be closed.
    return openKeys.erase(key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
  });
}

extern "C" LONG RegQueryValueExA(HKEY key, LPCSTR name, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD size) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    Value* v = k->find(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    if (type) *type = v->type;
    DWORD n = static_cast<DWORD>(v->data.size());
    // Without a data buffer the call reports just type and size, so a caller can ask for the room
    // first. With a 3-byte buffer for a 5-byte value, *size becomes 5 and nothing is copied.
    if (data) {
      if (!size) return ERROR_INVALID_PARAMETER;
      if (*size < n) {
        *size = n;
        return ERROR_MORE_DATA;
      }
      if (n) std::memcpy(data, v->data.data(), n);
    }
    if (size) *size = n;
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegSetValueExA(HKEY key, LPCSTR name, DWORD, DWORD type, const BYTE* data, DWORD size) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (!data && size) return ERROR_INVALID_PARAMETER;
    Value* v = k->find(name);
    if (!v) {
      k->values.push_back(Value{name ? name : "", type, {}});
      // Taken after push_back, which may have moved the whole vector.
      v = &k->values.back();
    }
    // An existing value has its type and data replaced but keeps its place in the order and the
    // spelling of its name.
    v->type = type;
    v->data.assign(data, data + size);
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegDeleteValueA(HKEY key, LPCSTR name) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    Value* v = k->find(name);
    if (!v) return ERROR_FILE_NOT_FOUND;
    // The distance from the start of the vector is the value's index. Later values move down by
    // one, so a caller that deletes while counting up through RegEnumValueA would skip the next
    // value.
    k->values.erase(k->values.begin() + (v - k->values.data()));
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegDeleteKeyA(HKEY key, LPCSTR subKey) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto base = resolve(key);
    if (!base) return ERROR_INVALID_HANDLE;
    auto parts = split(subKey);
    // An empty path would name the open key itself, which this call does not delete.
    if (parts.empty()) return ERROR_INVALID_PARAMETER;
    std::string leaf = parts.back();
    std::string parentPath;
    // For "A\B\C" the leaf is "C" and the parent path "A\B\". With a single part the parent path
    // is empty and walk returns the base key.
    for (size_t i = 0; i + 1 < parts.size(); ++i) parentPath += parts[i] + "\\";
    auto parent = walk(base, parentPath.c_str(), false, nullptr);
    if (!parent) return ERROR_FILE_NOT_FOUND;
    auto it = parent->subkeys.find(lower(leaf));
    if (it == parent->subkeys.end()) return ERROR_FILE_NOT_FOUND;
    // A key that still has subkeys is refused, so a branch has to be deleted from its leaves up.
    if (!it->second->subkeys.empty()) return ERROR_ACCESS_DENIED;
    // Marked before the erase, which may drop the last reference to the node.
    it->second->deleted = true;
    parent->subkeys.erase(it);
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegEnumKeyExA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPSTR, LPDWORD, void*) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (index >= k->subkeys.size()) return ERROR_NO_MORE_ITEMS;
    // The index follows the map, so keys come in lower-case name order, not creation order, and
    // adding or deleting one can shift the others.
    auto it = k->subkeys.begin();
    std::advance(it, index);
    const std::string& n = it->second->name;
    // On entry the size must leave room for the terminator, on return it leaves it out: "Path"
    // needs 5 and reports 4.
    if (!name || !nameSize || *nameSize <= n.size()) return ERROR_MORE_DATA;
    std::memcpy(name, n.c_str(), n.size() + 1);
    *nameSize = static_cast<DWORD>(n.size());
    return ERROR_SUCCESS;
  });
}

extern "C" LONG RegEnumValueA(HKEY key, DWORD index, LPSTR name, LPDWORD nameSize, LPDWORD, LPDWORD type,
                              LPBYTE data, LPDWORD dataSize) {
  return NtGuard<LONG>(ERROR_NOT_ENOUGH_MEMORY, [&]() -> LONG {
    std::lock_guard<std::recursive_mutex> g(regLock);
    auto k = resolve(key);
    if (!k) return ERROR_INVALID_HANDLE;
    if (index >= k->values.size()) return ERROR_NO_MORE_ITEMS;
    // Values come in creation order, unlike the subkeys.
    const Value& v = k->values[index];
    if (!name || !nameSize || *nameSize <= v.name.size()) return ERROR_MORE_DATA;
    std::memcpy(name, v.name.c_str(), v.name.size() + 1);
    *nameSize = static_cast<DWORD>(v.name.size());
    if (type) *type = v.type;
    if (data) {
      // The name and its length have already been written by now, so a caller that tries again
      // must set *nameSize to its buffer's size once more.
      if (!dataSize || *dataSize < v.data.size()) return ERROR_MORE_DATA;
      std::memcpy(data, v.data.data(), v.data.size());
    }
    if (dataSize) *dataSize = static_cast<DWORD>(v.data.size());
    return ERROR_SUCCESS;
  });
}

// ---- Text form -------------------------------------------------------------
// [HKEY_LOCAL_MACHINE\Path\To\Key]
// "Name"=dword:0000002a
// "Name"="text"
// "Name"=hex:01,02,ff
// "Name"=hex(7):..   (any other type as hex(type))

extern "C" void NtTestRegistryClear(void) {
  std::lock_guard<std::recursive_mutex> g(regLock);
  for (auto& r : roots) r.reset();
  // Handles opened earlier become invalid. nextKey is not set back, so an old handle does not come
  // to mean a key opened afterwards.
  openKeys.clear();
}

// Adds to the tree as it stands, replacing values of the same name. A line that fits no known form
// makes the result FALSE, but the lines after it are still loaded.
extern "C" BOOL NtTestRegistryLoad(const char* text) {
  std::lock_guard<std::recursive_mutex> g(regLock);
  std::istringstream in(text ? text : "");
  std::string line;
  HKEY cur = nullptr;
  auto trim = [](std::string s) {
    while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.pop_back();
    size_t i = 0;
    while (i < s.size() && std::isspace(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
  };
  BOOL ok = TRUE;
  while (std::getline(in, line)) {
    line = trim(line);
    if (line.empty() || line[0] == ';' || line[0] == '#') continue;
    if (line.front() == '[' && line.back() == ']') {
      std::string path = line.substr(1, line.size() - 2);
      size_t slash = path.find('\\');
      std::string root = lower(path.substr(0, slash));
      // A section with no backslash names the root itself, and its values go there.
      std::string rest = slash == std::string::npos ? "" : path.substr(slash + 1);
      HKEY rk = nullptr;
      for (int i = 0; i < 4; ++i)
        if (lower(kRootNames[i]) == root) rk = reinterpret_cast<HKEY>(static_cast<ULONG_PTR>(0x80000000u + i));
      if (cur) RegCloseKey(cur);
      // Stays null if the new section cannot be opened, so the value lines under it are rejected
      // instead of landing in the previous key.
      cur = nullptr;
      if (!rk || RegCreateKeyExA(rk, rest.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &cur, nullptr)) ok = FALSE;
      continue;
    }
    // In "Name"=dword:1 the match is at index 5, so the name is the 4 characters from index 1 and
    // the value starts at index 7.
    size_t eq = line.find("\"=");
    if (!cur || line[0] != '"' || eq == std::string::npos) {
      ok = FALSE;
      continue;
    }
    std::string name = line.substr(1, eq - 1);
    std::string val = line.substr(eq + 2);
    std::vector<BYTE> bytes;
    DWORD type;
    if (val.rfind("dword:", 0) == 0) {
      DWORD d = static_cast<DWORD>(std::stoul(val.substr(6), nullptr, 16));
      type = REG_DWORD;
      // Stored in the machine's byte order: on x86, 0000002a becomes 2a 00 00 00.
      bytes.assign(reinterpret_cast<BYTE*>(&d), reinterpret_cast<BYTE*>(&d) + 4);
    } else if (val.size() >= 2 && val.front() == '"' && val.back() == '"') {
      type = REG_SZ;
      std::string s = val.substr(1, val.size() - 2);
      bytes.assign(s.begin(), s.end());
      // The text form leaves the terminator out, so "text" is stored as 5 bytes. Backslashes are
      // taken as they stand, with no escapes.
      bytes.push_back(0);
    } else if (val.rfind("hex", 0) == 0) {
      size_t colon = val.find(':');
      type = REG_BINARY;
      // The number starts after the bracket and parsing stops at the closing one, so hex(7): gives
      // type 7.
      if (val.size() > 4 && val[3] == '(') type = static_cast<DWORD>(std::stoul(val.substr(4), nullptr, 16));
      std::string hex = colon == std::string::npos ? "" : val.substr(colon + 1);
      std::stringstream hs(hex);
      std::string b;
      while (std::getline(hs, b, ','))
        if (!trim(b).empty()) bytes.push_back(static_cast<BYTE>(std::stoul(trim(b), nullptr, 16)));
    } else {
      ok = FALSE;
      continue;
    }
    RegSetValueExA(cur, name.c_str(), 0, type, bytes.data(), static_cast<DWORD>(bytes.size()));
  }
  if (cur) RegCloseKey(cur);
  return ok;
}

namespace {
void save(std::ostringstream& out, const std::string& path, const Key& k) {
  // A key without values gets no section of its own, so an empty key does not appear in the text,
  // though its subkeys are still visited.
  if (!k.values.empty()) {
    out << '[' << path << "]\n";
    for (const Value& v : k.values) {
      out << '"' << v.name << "\"=";
      char buf[16];
      // A REG_DWORD of another length falls through to the hex form, which keeps its exact bytes.
      if (v.type == REG_DWORD && v.data.size() == 4) {
        DWORD d;
        std::memcpy(&d, v.data.data(), 4);
        std::snprintf(buf, sizeof buf, "%08x", d);
        out << "dword:" << buf;
      } else if (v.type == REG_SZ && !v.data.empty() && v.data.back() == 0 &&
                 std::find(v.data.begin(), v.data.end() - 1, '"') == v.data.end() - 1) {
        // Quotes are used only for a string that ends in a zero byte and has no quote inside;
        // other strings are written as hex(1). The final zero is left off because loading adds it
        // back.
        out << '"' << std::string(v.data.begin(), v.data.end() - 1) << '"';
      } else {
        if (v.type == REG_BINARY) out << "hex:";
        else out << "hex(" << std::hex << v.type << std::dec << "):";
        for (size_t i = 0; i < v.data.size(); ++i) {
          std::snprintf(buf, sizeof buf, "%s%02x", i ? "," : "", v.data[i]);
          out << buf;
        }
      }
      out << '\n';
    }
  }
  // Paths are built from the stored names, so the text shows each key as it was spelled when
  // created.
  for (const auto& [l, sub] : k.subkeys) save(out, path + "\\" + sub->name, *sub);
}
}  // namespace

std::string NtTestRegistrySave() {
  std::lock_guard<std::recursive_mutex> g(regLock);
  std::ostringstream out;
  for (int i = 0; i < 4; ++i)
    if (roots[i]) save(out, kRootNames[i], *roots[i]);
  return out.str();
}
