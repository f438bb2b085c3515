// Handles, named mutexes, events, waits with time-outs, threads, critical
// sections and time.
#include <windows.h>
#include <pthread.h>
#include <dirent.h>
#include <signal.h>
#include <atomic>
#include <cstdlib>
#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <memory>
#include <set>
#include <vector>
#include <mutex>
#include <string>
#include <thread>
#include <unistd.h>
#include <sys/syscall.h>
#include "handles.h"
#include "loader.h"
#include "nt_guard.h"

namespace {
std::mutex tableLock;
std::map<HANDLE, NtObject*>& handleTable() {
  static std::map<HANDLE, NtObject*> t;
  return t;
}
DWORD nextHandle = 0x100;

// Every waitable object's state is guarded by one lock, and every change to
// it wakes all waiters, who look again: a wait for several objects of
// different kinds is then one loop.
std::mutex waitLock;
std::condition_variable waitChanged;

struct Waitable : NtObject {
  explicit Waitable(Kind k) : NtObject(k) {}
  // Whether the thread's wait would be satisfied now, and what a satisfied
  // wait takes. waitLock held.
  virtual bool signalled(DWORD thread) const = 0;
  virtual void take(DWORD thread) {}
};

void ownMutex(struct MutexObject* m);
void disownMutex(struct MutexObject* m);

// A mutex: owned by one thread at a time, recursively. One whose owner ended
// without releasing it is abandoned: the next wait that takes it is told so.
struct MutexObject : Waitable {
  MutexObject() : Waitable(Mutex) {}
  ~MutexObject() override {
    std::lock_guard<std::mutex> g(waitLock);
    disownMutex(this);
  }
  DWORD owner = 0;
  unsigned recursion = 0;
  unsigned handles = 0;
  bool abandoned = false;
  std::string name;
  bool signalled(DWORD thread) const override { return owner == 0 || owner == thread; }
  void take(DWORD thread) override {
    if (owner != thread) ownMutex(this);
    owner = thread;
    ++recursion;
  }
};

// The mutexes the thread owns; when it ends, each is abandoned. waitLock
// guards the lists of every thread.
struct OwnedMutexes {
  std::vector<MutexObject*> owned;
  void abandon();
  ~OwnedMutexes();
};
thread_local OwnedMutexes ownedMutexes;
std::set<OwnedMutexes*> threadsOwning;

// Without memory to note it, the mutex is owned all the same, but is not
// abandoned should the thread end with it: a wait cannot fail half taken.
void ownMutex(MutexObject* m) {
  try {
    threadsOwning.insert(&ownedMutexes);
    ownedMutexes.owned.push_back(m);
  } catch (const std::bad_alloc&) {
  }
}

// A mutex gone while a thread still owned it. waitLock held.
void disownMutex(MutexObject* m) {
  for (OwnedMutexes* t : threadsOwning) std::erase(t->owned, m);
}

// waitLock held.
void OwnedMutexes::abandon() {
  for (MutexObject* m : owned) {
    m->owner = 0;
    m->recursion = 0;
    m->abandoned = true;
  }
  owned.clear();
  threadsOwning.erase(this);
}

// A thread that was not started by CreateThread abandons its mutexes here.
OwnedMutexes::~OwnedMutexes() {
  {
    std::lock_guard<std::mutex> g(waitLock);
    abandon();
  }
  waitChanged.notify_all();
}
std::map<std::string, MutexObject*>& namedMutexes() {
  static std::map<std::string, MutexObject*> m;
  return m;
}

// An event: set until reset (manual) or until one wait takes it (auto).
struct EventObject : Waitable {
  EventObject(bool manual, bool set) : Waitable(Event), manual(manual), set(set) {}
  bool manual, set;
  std::string name;
  bool signalled(DWORD) const override { return set; }
  void take(DWORD) override {
    if (!manual) set = false;
  }
  void close() override;
};
std::map<std::string, EventObject*>& namedEvents() {
  static std::map<std::string, EventObject*> m;
  return m;
}
void EventObject::close() {
  if (name.empty()) return;
  std::lock_guard<std::mutex> g(tableLock);
  auto it = namedEvents().find(name);
  if (it != namedEvents().end() && it->second == this) namedEvents().erase(it);
}

// A thread: signalled once it has ended.
struct ThreadObject : Waitable {
  ThreadObject() : Waitable(Thread) {}
  DWORD id = 0;
  bool ended = false;
  DWORD exitCode = STILL_ACTIVE;
  bool signalled(DWORD) const override { return ended; }
};

// The object of the thread that CreateThread started, while it runs.
thread_local ThreadObject* currentThread;

struct ThreadStart {
  LPTHREAD_START_ROUTINE routine;
  LPVOID parameter;
  ThreadObject* object;
};

// The end of a thread of CreateThread: the modules are told, then the
// thread's handle is signalled.
void endThread(DWORD code) {
  ThreadObject* t = currentThread;
  if (!t) return;
  NtNotifyThread(DLL_THREAD_DETACH);
  currentThread = nullptr;
  {
    std::lock_guard<std::mutex> g(waitLock);
    ownedMutexes.abandon();  // before the thread's handle is signalled
    t->exitCode = code;
    t->ended = true;
  }
  waitChanged.notify_all();
  NtDereference(t);  // the running thread's reference
}

void* threadMain(void* p) {
  ThreadStart start = *static_cast<ThreadStart*>(p);
  delete static_cast<ThreadStart*>(p);
  currentThread = start.object;
  {
    std::lock_guard<std::mutex> g(waitLock);
    start.object->id = GetCurrentThreadId();
  }
  waitChanged.notify_all();
  NtNotifyThread(DLL_THREAD_ATTACH);
  endThread(start.routine(start.parameter));
  return nullptr;
}

// ---- The end of the process ------------------------------------------------
// The platform ends every other thread before the modules are told that the
// process detaches. Here the ending thread asks the others to stop: each one
// stops for good at the next call of the stand-ins that holds no lock (a
// wait, a sleep, a message call, an escape, a swap); one that reaches none
// soon is stopped by a signal wherever it is.
std::atomic<bool> processEnding{false};
std::atomic<DWORD> endingThread{0};
std::atomic<int> stoppedThreads{0};
constexpr auto kSafePointGrace = std::chrono::milliseconds(250);
constexpr auto kSignalGrace = std::chrono::milliseconds(500);
int stopSignal() { return SIGRTMIN + 4; }

bool askedToStop() {
  return processEnding.load(std::memory_order_acquire) && GetCurrentThreadId() != endingThread.load();
}

// Never returns; also the signal's handler, so only what a handler may call.
[[noreturn]] void stopHere() {
  stoppedThreads.fetch_add(1);
  sigset_t all;
  sigfillset(&all);
  pthread_sigmask(SIG_BLOCK, &all, nullptr);
  for (;;) pause();
}

void stopSignalled(int) { stopHere(); }

// The ids of the process's threads other than the caller's.
std::vector<pid_t> otherThreads() {
  std::vector<pid_t> ids;
  const pid_t self = static_cast<pid_t>(GetCurrentThreadId());
  if (DIR* d = opendir("/proc/self/task")) {
    while (dirent* e = readdir(d))
      if (const pid_t id = static_cast<pid_t>(std::atoi(e->d_name)); id > 0 && id != self) ids.push_back(id);
    closedir(d);
  }
  return ids;
}

// Waits until every other thread has stopped or ended, up to the time given.
bool othersStopped(std::chrono::milliseconds grace) {
  const auto deadline = std::chrono::steady_clock::now() + grace;
  for (;;) {
    if (stoppedThreads.load() >= static_cast<int>(otherThreads().size())) return true;
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

// Whether no object comes twice: a wait for all cannot take one twice.
bool distinct(Waitable* const* objects, DWORD count) {
  for (DWORD i = 1; i < count; ++i)
    if (std::find(objects, objects + i, objects[i]) != objects + i) return false;
  return true;
}

// Waits for one or all of the objects; the result as WaitForMultipleObjects
// gives it.
DWORD waitFor(DWORD count, const HANDLE* handles, bool all, DWORD milliseconds) {
  NtStopIfEnding();
  if (count == 0 || count > MAXIMUM_WAIT_OBJECTS || !handles) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return WAIT_FAILED;
  }
  Waitable* objects[MAXIMUM_WAIT_OBJECTS];
  DWORD taken = 0;
  for (; taken < count; ++taken) {
    objects[taken] = static_cast<Waitable*>(NtReferenceWaitable(handles[taken]));
    if (!objects[taken]) break;
  }
  DWORD result = WAIT_FAILED;
  if (taken == count && all && !distinct(objects, count)) SetLastError(ERROR_INVALID_PARAMETER);
  else if (taken == count) {
    const DWORD self = GetCurrentThreadId();
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
    // Satisfied: takes what the wait takes and sets the result.
    // An abandoned mutex taken gives WAIT_ABANDONED with its index, and is
    // a mutex like any other from then on.
    auto takeFrom = [&](DWORD i) {
      objects[i]->take(self);
      if (objects[i]->kind != NtObject::Mutex || !static_cast<MutexObject*>(objects[i])->abandoned) return false;
      static_cast<MutexObject*>(objects[i])->abandoned = false;
      return true;
    };
    auto satisfied = [&] {
      if (all) {
        if (!std::all_of(objects, objects + count, [&](Waitable* o) { return o->signalled(self); })) return false;
        result = WAIT_OBJECT_0;
        for (DWORD i = 0; i < count; ++i)
          if (takeFrom(i) && result == WAIT_OBJECT_0) result = WAIT_ABANDONED + i;
        return true;
      }
      auto it = std::find_if(objects, objects + count, [&](Waitable* o) { return o->signalled(self); });
      if (it == objects + count) return false;
      const DWORD i = static_cast<DWORD>(it - objects);
      result = (takeFrom(i) ? WAIT_ABANDONED : WAIT_OBJECT_0) + i;
      return true;
    };
    auto satisfiedOrStopped = [&] { return askedToStop() || satisfied(); };
    std::unique_lock<std::mutex> g(waitLock);
    if (milliseconds == INFINITE) waitChanged.wait(g, satisfiedOrStopped);
    else if (!waitChanged.wait_until(g, deadline, satisfiedOrStopped)) result = WAIT_TIMEOUT;
    if (askedToStop()) {
      g.unlock();
      stopHere();
    }
  }
  for (DWORD i = 0; i < taken; ++i) NtDereference(objects[i]);
  return result;
}
}  // namespace

HANDLE NtInsertHandle(NtObject* object) {
  std::lock_guard<std::mutex> g(tableLock);
  HANDLE h = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(nextHandle));
  try {
    handleTable()[h] = object;
  } catch (const std::bad_alloc&) {
    SetLastError(ERROR_NOT_ENOUGH_MEMORY);
    return nullptr;
  }
  nextHandle += 4;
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

NtObject* NtReferenceWaitable(HANDLE handle) {
  std::lock_guard<std::mutex> g(tableLock);
  auto it = handleTable().find(handle);
  if (it == handleTable().end() ||
      (it->second->kind != NtObject::Mutex && it->second->kind != NtObject::Event &&
       it->second->kind != NtObject::Thread)) {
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
  return NtGuard<HANDLE>(nullptr, [&]() -> HANDLE {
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
        auto made = std::make_unique<MutexObject>();
        if (name) {
          made->name = name;
          namedMutexes()[name] = made.get();
        }
        m = made.release();
        SetLastError(ERROR_SUCCESS);
      } else {
        SetLastError(ERROR_ALREADY_EXISTS);
      }
      ++m->handles;
    }
    DWORD err = GetLastError();
    HANDLE h = NtInsertHandle(m);
    if (!h) {  // the handle's reference and count go again
      {
        std::lock_guard<std::mutex> g(tableLock);
        if (--m->handles == 0 && !m->name.empty()) namedMutexes().erase(m->name);
      }
      NtDereference(m);
      return static_cast<HANDLE>(nullptr);
    }
    if (initialOwner) WaitForSingleObject(h, 0);
    SetLastError(err);
    return h;
  });
}

extern "C" BOOL ReleaseMutex(HANDLE handle) {
  return NtGuard<BOOL>(FALSE, [&]() -> BOOL {
    NtHandleRef<MutexObject> ref(handle, NtObject::Mutex);
    MutexObject* m = ref.object;
    if (!m) return FALSE;
    {
      std::lock_guard<std::mutex> g(waitLock);
      if (m->owner != GetCurrentThreadId() || m->recursion == 0) {
        SetLastError(ERROR_NOT_OWNER);
        return FALSE;
      }
      if (--m->recursion != 0) return TRUE;
      m->owner = 0;
      std::erase(ownedMutexes.owned, m);
    }
    waitChanged.notify_all();
    return TRUE;
  });
}

// A name gives the same event to a second CreateEventA of this process.
extern "C" HANDLE CreateEventA(LPSECURITY_ATTRIBUTES, BOOL manualReset, BOOL initialState, LPCSTR name) {
  return NtGuard<HANDLE>(nullptr, [&]() -> HANDLE {
    EventObject* e = nullptr;
    {
      std::lock_guard<std::mutex> g(tableLock);
      if (name) {
        auto it = namedEvents().find(name);
        // One whose last reference is going is no longer found: the new
        // handle's reference is taken only while another one still holds it,
        // in one step, since the last one goes without this lock.
        if (it != namedEvents().end()) {
          unsigned refs = it->second->refs.load();
          while (refs != 0 && !it->second->refs.compare_exchange_weak(refs, refs + 1)) {
          }
          if (refs != 0) e = it->second;
        }
      }
      if (!e) {
        auto made = std::make_unique<EventObject>(manualReset != 0, initialState != 0);
        if (name) {
          made->name = name;
          namedEvents()[name] = made.get();
        }
        e = made.release();
        SetLastError(ERROR_SUCCESS);
      } else {
        SetLastError(ERROR_ALREADY_EXISTS);
      }
    }
    const DWORD err = GetLastError();
    HANDLE h = NtInsertHandle(e);
    if (!h) {
      NtDereference(e);  // the new handle's reference
      return static_cast<HANDLE>(nullptr);
    }
    SetLastError(err);
    return h;
  });
}

static BOOL setEvent(HANDLE handle, bool set) {
  NtHandleRef<EventObject> ref(handle, NtObject::Event);
  if (!ref.object) return FALSE;
  {
    std::lock_guard<std::mutex> g(waitLock);
    ref.object->set = set;
  }
  if (set) waitChanged.notify_all();
  return TRUE;
}

extern "C" BOOL SetEvent(HANDLE handle) { return setEvent(handle, true); }
extern "C" BOOL ResetEvent(HANDLE handle) { return setEvent(handle, false); }

extern "C" DWORD WaitForSingleObject(HANDLE handle, DWORD milliseconds) {
  return NtGuard<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    return waitFor(1, &handle, false, milliseconds);
  });
}

extern "C" DWORD WaitForMultipleObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds) {
  return NtGuard<DWORD>(WAIT_FAILED, [&]() -> DWORD {
    return waitFor(count, handles, waitAll != 0, milliseconds);
  });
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

// The thread starts once its id is known, so that the id CreateThread gives
// is the one the thread itself sees.
extern "C" HANDLE CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T stackSize, LPTHREAD_START_ROUTINE start,
                               LPVOID parameter, DWORD, LPDWORD threadId) {
  return NtGuard<HANDLE>(nullptr, [&]() -> HANDLE {
    NtStopIfEnding();
    if (!start) {
      SetLastError(ERROR_INVALID_PARAMETER);
      return nullptr;
    }
    // The handle first, so that a thread starts only with one.
    auto* t = new ThreadObject;
    HANDLE h = NtInsertHandle(t);
    if (!h) {
      delete t;
      return static_cast<HANDLE>(nullptr);
    }
    ThreadStart* s = nullptr;
    try {
      s = new ThreadStart{start, parameter, t};
    } catch (const std::bad_alloc&) {
      CloseHandle(h);
      throw;
    }
    t->refs.fetch_add(1);  // the running thread's
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    if (stackSize) pthread_attr_setstacksize(&attr, std::max<SIZE_T>(stackSize, PTHREAD_STACK_MIN));
    pthread_t thread;
    const int failed = pthread_create(&thread, &attr, threadMain, s);
    pthread_attr_destroy(&attr);
    if (failed) {
      delete s;
      NtDereference(t);  // the running thread's, which never ran
      CloseHandle(h);
      SetLastError(ERROR_NOT_ENOUGH_MEMORY);
      return static_cast<HANDLE>(nullptr);
    }
    DWORD id;
    {
      std::unique_lock<std::mutex> g(waitLock);
      waitChanged.wait(g, [t] { return t->id != 0; });
      id = t->id;
    }
    if (threadId) *threadId = id;
    return h;
  });
}

// A thread of CreateThread ends as if it had returned; any other thread ends
// with the modules told by their own thread-end hooks.
extern "C" void ExitThread(DWORD exitCode) {
  endThread(exitCode);
  pthread_exit(nullptr);
}

extern "C" BOOL GetExitCodeThread(HANDLE handle, LPDWORD exitCode) {
  NtHandleRef<ThreadObject> ref(handle, NtObject::Thread);
  if (!ref.object || !exitCode) return FALSE;
  std::lock_guard<std::mutex> g(waitLock);
  *exitCode = ref.object->exitCode;
  return TRUE;
}

// ---- Critical sections --------------------------------------------------------
// The lock itself lives in LockSemaphore; the owner and recursion fields keep
// what a debugger would show.
static std::recursive_mutex* sectionLock(LPCRITICAL_SECTION s) {
  return static_cast<std::recursive_mutex*>(s->LockSemaphore);
}

extern "C" void InitializeCriticalSection(LPCRITICAL_SECTION s) {
  *s = CRITICAL_SECTION{};
  s->LockCount = -1;
  s->LockSemaphore = new std::recursive_mutex;
}

extern "C" void EnterCriticalSection(LPCRITICAL_SECTION s) {
  sectionLock(s)->lock();
  s->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
  ++s->RecursionCount;
}

extern "C" BOOL TryEnterCriticalSection(LPCRITICAL_SECTION s) {
  if (!sectionLock(s)->try_lock()) return FALSE;
  s->OwningThread = reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId()));
  ++s->RecursionCount;
  return TRUE;
}

extern "C" void LeaveCriticalSection(LPCRITICAL_SECTION s) {
  if (--s->RecursionCount == 0) s->OwningThread = nullptr;
  sectionLock(s)->unlock();
}

extern "C" void DeleteCriticalSection(LPCRITICAL_SECTION s) {
  delete sectionLock(s);
  s->LockSemaphore = nullptr;
}

// A sleep ends early when the process ends, so that the thread stops.
extern "C" void Sleep(DWORD milliseconds) {
  NtStopIfEnding();
  if (milliseconds == 0) {  // gives up the rest of the time slice, waits for nothing
    std::this_thread::yield();
    return;
  }
  std::unique_lock<std::mutex> g(waitLock);
  if (milliseconds == INFINITE) waitChanged.wait(g, askedToStop);
  else waitChanged.wait_for(g, std::chrono::milliseconds(milliseconds), askedToStop);
  g.unlock();
  NtStopIfEnding();
}

void NtStopIfEnding() {
  if (askedToStop()) stopHere();
}

// The first caller ends the process's other threads; a second one, on
// another thread, is stopped meanwhile like the rest.
extern "C" BOOL NtEndOtherThreads(void) {
  static BOOL quiet = TRUE;
  DWORD none = 0;
  if (!endingThread.compare_exchange_strong(none, GetCurrentThreadId())) {
    NtStopIfEnding();
    return quiet;
  }
  {
    std::lock_guard<std::mutex> g(waitLock);
    processEnding.store(true, std::memory_order_release);
  }
  waitChanged.notify_all();
  if (othersStopped(kSafePointGrace)) return quiet;
  quiet = FALSE;
  struct sigaction stop {};
  stop.sa_handler = stopSignalled;
  sigfillset(&stop.sa_mask);
  sigaction(stopSignal(), &stop, nullptr);
  for (pid_t id : otherThreads()) syscall(SYS_tgkill, getpid(), id, stopSignal());
  othersStopped(kSignalGrace);
  return quiet;
}

extern "C" void ExitProcess(UINT exitCode) {
  NtEndOtherThreads();
  std::exit(static_cast<int>(exitCode));
}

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

// A thread's id and the process's, asked of the kernel once and kept (the
// display driver asks at every request): a child made by fork asks again, as
// its one thread and the process have ids of their own.
namespace {
thread_local DWORD threadId __attribute__((tls_model("initial-exec"))) = 0;
std::atomic<DWORD> processId{0};
const int forgetIdsInForkedChild = pthread_atfork(nullptr, nullptr, [] {
  threadId = 0;
  processId.store(0, std::memory_order_relaxed);
});
}  // namespace

extern "C" DWORD GetCurrentThreadId(void) {
  if (threadId == 0) threadId = static_cast<DWORD>(syscall(SYS_gettid));
  return threadId;
}
extern "C" DWORD GetCurrentProcessId(void) {
  DWORD id = processId.load(std::memory_order_relaxed);
  if (id == 0) processId.store(id = static_cast<DWORD>(getpid()), std::memory_order_relaxed);
  return id;
}
