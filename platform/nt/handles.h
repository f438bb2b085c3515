// Kernel objects behind user-mode handles. Every handle the stand-in hands
// out is registered, so a handle that was never handed out, or was closed,
// is refused. Objects are reference counted: each handle holds one reference
// and so does each call that is using the object, so a handle closed while
// another thread is inside a call on it keeps its object until that call
// returns.
#pragma once
#include <windows.h>
#include <atomic>

struct NtObject {
  enum Kind { Mutex, Event, Thread, Device, Other } kind;
  explicit NtObject(Kind k) : kind(k) {}
  virtual ~NtObject() = default;
  // Runs once, when the last reference goes.
  virtual void close() {}
  std::atomic<unsigned> refs{1};  // the creator's reference
};

// Registers a handle for the object; the handle takes over one reference the
// caller holds. Null when there is no memory for it (ERROR_NOT_ENOUGH_MEMORY):
// the caller keeps its reference then.
HANDLE NtInsertHandle(NtObject* object);
// The object of a live handle of the given kind with a new reference, or null
// (last error 6). Each reference taken is given back with NtDereference.
NtObject* NtReferenceHandle(HANDLE handle, NtObject::Kind kind);
// The same for an object a thread can wait for (mutex, event, thread).
NtObject* NtReferenceWaitable(HANDLE handle);
void NtDereference(NtObject* object);

// Holds a reference to a handle's object for the length of one call.
template <class T>
struct NtHandleRef {
  T* object;
  NtHandleRef(HANDLE h, NtObject::Kind kind) : object(static_cast<T*>(NtReferenceHandle(h, kind))) {}
  ~NtHandleRef() {
    if (object) NtDereference(object);
  }
  NtHandleRef(const NtHandleRef&) = delete;
  NtHandleRef& operator=(const NtHandleRef&) = delete;
};
