// Kernel objects behind user-mode handles. Every handle the stand-in hands
// out is registered, so a handle that was never handed out, or was closed,
// is refused.
#pragma once
#include <windows.h>

struct NtObject {
  enum Kind { Mutex, Device, Other } kind;
  explicit NtObject(Kind k) : kind(k) {}
  virtual ~NtObject() = default;
  virtual void close() {}
};

HANDLE NtInsertHandle(NtObject* object);
// The object of a live handle of the given kind, or null (last error 6).
NtObject* NtReferenceHandle(HANDLE handle, NtObject::Kind kind);
