// Handles, named mutexes, waits with time-outs, time and threads.
#include <windows.h>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include "handles.h"

namespace {
std::mutex tableLock;
std::map<HANDLE, NtObject*>& handleTable() {
  static std::map<HANDLE, NtObject*> t;
  return t;
}
DWORD nextHandle = 0x100;

// A mutex object: owned by one thread at a time, recursively.
struct MutexObject : NtObject {
  MutexObject() : NtObject(Mutex) {}
  std::mutex lock;
  std::condition_variable freed;
  DWORD owner = 0;
  unsigned recursion = 0;
  unsigned handles = 0;
  std::string name;
};
std::map<std::string, MutexObject*>& namedMutexes() {
  static std::map<std::string, MutexObject*> m;
  return m;
}
}  // namespace

HANDLE NtInsertHandle(NtObject* object) {
  std::lock_guard<std::mutex> g(tableLock);
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(nextHandle));
  nextHandle += 4;
  handleTable()[h] = object;
  return h;
}

NtObject* NtReferenceHandle(HANDLE handle, NtObject::Kind kind) {
  std::lock_guard<std::mutex> g(tableLock);
  auto it = handleTable().find(handle);
  if (it == handleTable().end() || it->second->kind != kind) {
    SetLastError(ERROR_INVALID_HANDLE);
    return nullptr;
  }
  it->second->refs.fetch_add(1);
  return it->second;
}

void NtDereference(NtObject* object) {
  if (object->refs.fetch_sub(1) != 1) return;
  object->close();
  delete object;
}


extern "C" HANDLE CreateMutexA(LPSECURITY_ATTRIBUTES, BOOL initialOwner, LPCSTR name) {
  MutexObject* m = nullptr;
  {
    std::lock_guard<std::mutex> g(tableLock);
    if (name) {
      auto it = namedMutexes().find(name);
      if (it != namedMutexes().end()) {
        m = it->second;
        m->refs.fetch_add(1);  // the new handle's reference
      }
    }
    if (!m) {
      m = new MutexObject;
      if (name) {
        m->name = name;
        namedMutexes()[name] = m;
      }
      SetLastError(ERROR_SUCCESS);
    } else {
      SetLastError(ERROR_ALREADY_EXISTS);
    }
    ++m->handles;
  }
  DWORD err = GetLastError();
  HANDLE h = NtInsertHandle(m);
  if (initialOwner) WaitForSingleObject(h, 0);
  SetLastError(err);
  return h;
}

extern "C" BOOL ReleaseMutex(HANDLE handle) {
  NtHandleRef<MutexObject> ref(handle, NtObject::Mutex);
  MutexObject* m = ref.object;
  if (!m) return FALSE;
  std::lock_guard<std::mutex> g(m->lock);
  if (m->owner != GetCurrentThreadId() || m->recursion == 0) {
    SetLastError(288);  // ERROR_NOT_OWNER
    return FALSE;
  }
  if (--m->recursion == 0) {
    m->owner = 0;
    m->freed.notify_one();
  }
  return TRUE;
}

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  NtHandleRef<MutexObject> ref(handle, NtObject::Mutex);
  MutexObject* m = ref.object;
  if (!m) return WAIT_FAILED;
  DWORD self = GetCurrentThreadId();
  std::unique_lock<std::mutex> g(m->lock);
  auto free = [&] { return m->owner == 0 || m->owner == self; };
  if (milliseconds == INFINITE) {
    m->freed.wait(g, free);
  } else if (!m->freed.wait_for(g, std::chrono::milliseconds(milliseconds), free)) {
    return WAIT_TIMEOUT;
  }
  m->owner = self;
  ++m->recursion;
  return WAIT_OBJECT_0;
}

extern "C" BOOL CloseHandle(HANDLE handle) {
  NtObject* object;
  {
    std::lock_guard<std::mutex> g(tableLock);
    auto it = handleTable().find(handle);
    if (it == handleTable().end()) {
      SetLastError(ERROR_INVALID_HANDLE);
      return FALSE;
    }
    object = it->second;
    handleTable().erase(it);
    if (object->kind == NtObject::Mutex) {
      auto* m = static_cast<MutexObject*>(object);
      if (--m->handles == 0 && !m->name.empty()) namedMutexes().erase(m->name);
    }
  }
  NtDereference(object);  // the handle's reference
  return TRUE;
}

extern "C" void Sleep(DWORD milliseconds) { std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds)); }

extern "C" DWORD GetTickCount(void) {
  using namespace std::chrono;
  return static_cast<DWORD>(duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count());
}

// The counter counts microseconds.
extern "C" BOOL QueryPerformanceFrequency(LARGE_INTEGER* frequency) {
  if (!frequency) return FALSE;
  frequency->QuadPart = 1000000;
  return TRUE;
}

extern "C" BOOL QueryPerformanceCounter(LARGE_INTEGER* count) {
  using namespace std::chrono;
  if (!count) return FALSE;
  count->QuadPart = duration_cast<microseconds>(steady_clock::now().time_since_epoch()).count();
  return TRUE;
}

extern "C" DWORD GetCurrentThreadId(void) { return static_cast<DWORD>(syscall(SYS_gettid)); }
extern "C" DWORD GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }
