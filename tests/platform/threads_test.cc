// Threads, events, waits and critical sections of kernel32, and what the
// loader tells the modules when a thread starts and ends.
#include <gtest/gtest.h>
#include <windows.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>
#include <chrono>
#include <thread>
#include "display/display_test.h"

namespace {
DWORD WINAPI returnsItsParameter(LPVOID p) { return static_cast<DWORD>(reinterpret_cast<ULONG_PTR>(p)); }
DWORD WINAPI exitsEarly(LPVOID) {
  ExitThread(42);
}
DWORD WINAPI waitsForEvent(LPVOID event) { return WaitForSingleObject(static_cast<HANDLE>(event), INFINITE); }
}  // namespace

TEST(Events, AutoResetIsTakenByOneWaitManualStaysSet) {
  HANDLE autoEvent = CreateEventA(nullptr, FALSE, TRUE, nullptr);
  HANDLE manual = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  ASSERT_NE(autoEvent, nullptr);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(autoEvent, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  EXPECT_TRUE(SetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ResetEvent(manual));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_TIMEOUT);
  // A second event of the same name is the first.
  HANDLE named = CreateEventA(nullptr, TRUE, FALSE, "Q7150Test.Event");
  HANDLE again = CreateEventA(nullptr, TRUE, FALSE, "Q7150Test.Event");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  SetEvent(named);
  EXPECT_EQ(WaitForSingleObject(again, 0), WAIT_OBJECT_0);
  for (HANDLE h : {autoEvent, manual, named, again}) EXPECT_TRUE(CloseHandle(h));
  EXPECT_EQ(WaitForSingleObject(manual, 0), WAIT_FAILED);
  EXPECT_FALSE(SetEvent(manual));
}

TEST(Waits, AnyGivesTheFirstSignalledAllWaitsForEvery) {
  HANDLE e[3] = {CreateEventA(nullptr, TRUE, FALSE, nullptr), CreateEventA(nullptr, TRUE, TRUE, nullptr),
                 CreateEventA(nullptr, FALSE, TRUE, nullptr)};
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 0), WAIT_OBJECT_0 + 1);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_TIMEOUT);
  EXPECT_EQ(WaitForSingleObject(e[2], 0), WAIT_OBJECT_0);  // the failed wait for all took nothing
  SetEvent(e[0]);
  SetEvent(e[2]);
  EXPECT_EQ(WaitForMultipleObjects(3, e, TRUE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(e[2], 0), WAIT_TIMEOUT);  // ... and the one for all took the auto-reset one
  ResetEvent(e[0]);
  ResetEvent(e[1]);
  const auto before = std::chrono::steady_clock::now();
  EXPECT_EQ(WaitForMultipleObjects(3, e, FALSE, 40), WAIT_TIMEOUT);
  EXPECT_GE(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(40));
  HANDLE bad[2] = {e[0], reinterpret_cast<HANDLE>(0x7)};
  EXPECT_EQ(WaitForMultipleObjects(2, bad, FALSE, 0), WAIT_FAILED);
  EXPECT_EQ(WaitForMultipleObjects(0, e, FALSE, 0), WAIT_FAILED);
  for (HANDLE h : e) CloseHandle(h);
}

// A thread's handle is signalled when it ends, with the code it returned or
// gave ExitThread; the id CreateThread gives is the one the thread sees.
TEST(Threads, HandlesAreSignalledAtTheEndWithTheExitCode) {
  DWORD id = 0, code = 0;
  HANDLE t = CreateThread(nullptr, 0, [](LPVOID) -> DWORD { return GetCurrentThreadId(); }, nullptr, 0, &id);
  ASSERT_NE(t, nullptr);
  EXPECT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  EXPECT_TRUE(GetExitCodeThread(t, &code));
  EXPECT_EQ(code, id);
  EXPECT_NE(id, GetCurrentThreadId());
  CloseHandle(t);

  HANDLE go = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  HANDLE threads[3] = {CreateThread(nullptr, 0, returnsItsParameter, reinterpret_cast<LPVOID>(7), 0, nullptr),
                       CreateThread(nullptr, 64 * 1024, exitsEarly, nullptr, 0, nullptr),
                       CreateThread(nullptr, 0, waitsForEvent, go, 0, nullptr)};
  EXPECT_EQ(WaitForSingleObject(threads[2], 20), WAIT_TIMEOUT);
  EXPECT_TRUE(GetExitCodeThread(threads[2], &code));
  EXPECT_EQ(code, static_cast<DWORD>(STILL_ACTIVE));
  SetEvent(go);
  EXPECT_EQ(WaitForMultipleObjects(3, threads, TRUE, 5000), WAIT_OBJECT_0);
  const DWORD expected[3] = {7, 42, WAIT_OBJECT_0};
  for (int i = 0; i < 3; ++i) {
    EXPECT_TRUE(GetExitCodeThread(threads[i], &code));
    EXPECT_EQ(code, expected[i]) << i;
    CloseHandle(threads[i]);
  }
  CloseHandle(go);
}

// The ids a process and its threads report are their own, asked again in a
// child made by fork (whose one thread is the process's first).
TEST(Threads, IdsAreTheCallersOwnAfterAFork) {
  const DWORD process = GetCurrentProcessId(), thread = GetCurrentThreadId();
  EXPECT_EQ(process, static_cast<DWORD>(getpid()));
  EXPECT_EQ(thread, static_cast<DWORD>(syscall(SYS_gettid)));
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    const DWORD self = static_cast<DWORD>(getpid());
    _exit(GetCurrentProcessId() == self && GetCurrentThreadId() == self ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_EQ(GetCurrentProcessId(), process);
  EXPECT_EQ(GetCurrentThreadId(), thread);
}

// Threads counting under one section lose no count; the owner enters again.
TEST(CriticalSections, ExcludeOtherThreadsAndLetTheOwnerIn) {
  struct Shared {
    CRITICAL_SECTION section;
    long count;
  } shared{};
  InitializeCriticalSection(&shared.section);
  auto work = [](LPVOID p) -> DWORD {
    auto* s = static_cast<Shared*>(p);
    for (int i = 0; i < 20000; ++i) {
      EnterCriticalSection(&s->section);
      EnterCriticalSection(&s->section);
      const long c = s->count;
      s->count = c + 1;
      LeaveCriticalSection(&s->section);
      LeaveCriticalSection(&s->section);
    }
    return 0;
  };
  HANDLE t[4];
  for (HANDLE& h : t) h = CreateThread(nullptr, 0, work, &shared, 0, nullptr);
  EXPECT_EQ(WaitForMultipleObjects(4, t, TRUE, 20000), WAIT_OBJECT_0);
  EXPECT_EQ(shared.count, 4 * 20000);
  EnterCriticalSection(&shared.section);
  HANDLE other = CreateThread(
      nullptr, 0, [](LPVOID p) -> DWORD { return TryEnterCriticalSection(static_cast<CRITICAL_SECTION*>(p)); },
      &shared.section, 0, nullptr);
  DWORD code = 1;
  WaitForSingleObject(other, 5000);
  GetExitCodeThread(other, &code);
  EXPECT_EQ(code, static_cast<DWORD>(FALSE));
  LeaveCriticalSection(&shared.section);
  DeleteCriticalSection(&shared.section);
  for (HANDLE h : t) CloseHandle(h);
  CloseHandle(other);
}

// Once the OpenGL runtime has loaded the client driver, a thread of
// CreateThread has the driver's thread block from its start, before any call
// of its own, and gives it back when it ends, by return or by ExitThread.
TEST(Threads, TheClientDriverSeesEachThreadStartAndEnd) {
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));  // loads the driver
  const int before = DispTestLiveThreads();
  auto inside = [](LPVOID end) -> DWORD {
    const DWORD live = static_cast<DWORD>(DispTestLiveThreads());
    if (end) ExitThread(live);
    return live;
  };
  for (LPVOID end : {static_cast<LPVOID>(nullptr), reinterpret_cast<LPVOID>(1)}) {
    HANDLE t = CreateThread(nullptr, 0, inside, end, 0, nullptr);
    ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
    DWORD live = 0;
    GetExitCodeThread(t, &live);
    EXPECT_EQ(live, static_cast<DWORD>(before + 1));
    EXPECT_EQ(DispTestLiveThreads(), before);
    CloseHandle(t);
  }
}

// A thread that ends with its context current lets go of it: another thread
// can then make it current and delete it.
TEST(Threads, AThreadThatEndsReleasesItsContext) {
  HWND w = CreateWindowExA(0, "static", "", WS_POPUP, 0, 0, 32, 32, nullptr, nullptr, nullptr, nullptr);
  HDC dc = GetDC(w);
  PIXELFORMATDESCRIPTOR pfd{};
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
  pfd.iPixelType = PFD_TYPE_RGBA;
  ASSERT_TRUE(SetPixelFormat(dc, ChoosePixelFormat(dc, &pfd), &pfd));
  struct Job {
    HDC dc;
    HGLRC rc;
  } job{dc, nullptr};
  HANDLE t = CreateThread(
      nullptr, 0,
      [](LPVOID p) -> DWORD {
        auto* j = static_cast<Job*>(p);
        j->rc = wglCreateContext(j->dc);
        return j->rc && wglMakeCurrent(j->dc, j->rc) ? 0 : 1;  // and ends with it current
      },
      &job, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 9;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, 0u);
  CloseHandle(t);
  EXPECT_TRUE(wglMakeCurrent(dc, job.rc));
  EXPECT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(job.rc));
  ReleaseDC(w, dc);
  DestroyWindow(w);
}

// Threads that open and close one named event at once: each handle finds
// the live event or makes a new one, never one whose last handle is going.
TEST(Events, ANamedEventOpenedAndClosedByTwoThreadsAtOnce) {
  auto openAndClose = [](LPVOID) -> DWORD {
    DWORD failed = 0;
    for (int i = 0; i < 20000; ++i) {
      HANDLE h = CreateEventA(nullptr, TRUE, FALSE, "Q7150Test.Shared");
      if (!h || !SetEvent(h) || !CloseHandle(h)) ++failed;
    }
    return failed;
  };
  for (int round = 0; round < 4; ++round) {  // the race is narrow: run it often
    HANDLE t[4];
    for (HANDLE& h : t) h = CreateThread(nullptr, 0, openAndClose, nullptr, 0, nullptr);
    ASSERT_EQ(WaitForMultipleObjects(4, t, TRUE, 20000), WAIT_OBJECT_0);
    for (HANDLE h : t) {
      DWORD failed = 1;
      GetExitCodeThread(h, &failed);
      EXPECT_EQ(failed, 0u);
      CloseHandle(h);
    }
  }
}

// One object twice cannot be waited for all at once, by the same handle or
// by two of it; waiting for any of them may name it twice.
TEST(Waits, AWaitForAllRefusesAnObjectGivenTwice) {
  HANDLE e = CreateEventA(nullptr, TRUE, TRUE, "Q7150Test.Twice");
  HANDLE same = CreateEventA(nullptr, TRUE, TRUE, "Q7150Test.Twice");
  HANDLE other = CreateEventA(nullptr, TRUE, TRUE, nullptr);
  const HANDLE twice[2] = {e, e}, twoHandles[3] = {other, e, same}, distinct[2] = {e, other};
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(2, twice, TRUE, 0), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  SetLastError(0);
  EXPECT_EQ(WaitForMultipleObjects(3, twoHandles, TRUE, INFINITE), WAIT_FAILED);
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(WaitForMultipleObjects(2, twice, FALSE, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForMultipleObjects(2, distinct, TRUE, 0), WAIT_OBJECT_0);
  for (HANDLE h : {e, same, other}) CloseHandle(h);
}

// A mutex whose owner ended without releasing it is abandoned: the next
// wait takes it with WAIT_ABANDONED (and the index among the objects), then
// it is an ordinary mutex of its new owner. So for a thread of CreateThread
// and for one started otherwise.
TEST(Mutexes, AMutexWhoseOwnerEndedIsAbandonedToTheNextWait) {
  HANDLE m = CreateMutexA(nullptr, FALSE, nullptr);
  auto takes = [](LPVOID mutex) -> DWORD { return WaitForSingleObject(static_cast<HANDLE>(mutex), 0); };
  HANDLE t = CreateThread(nullptr, 0, takes, m, 0, nullptr);
  ASSERT_EQ(WaitForSingleObject(t, 5000), WAIT_OBJECT_0);
  DWORD code = 1;
  GetExitCodeThread(t, &code);
  EXPECT_EQ(code, WAIT_OBJECT_0);
  CloseHandle(t);
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_ABANDONED);  // at once: the end signalled after it
  EXPECT_TRUE(ReleaseMutex(m));
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  EXPECT_TRUE(ReleaseMutex(m));

  HANDLE unset = CreateEventA(nullptr, TRUE, FALSE, nullptr);
  std::thread([m] { WaitForSingleObject(m, 0); }).join();
  const HANDLE both[2] = {unset, m};
  EXPECT_EQ(WaitForMultipleObjects(2, both, FALSE, INFINITE), WAIT_ABANDONED + 1);
  EXPECT_FALSE(ReleaseMutex(unset));
  EXPECT_TRUE(ReleaseMutex(m));
  // A mutex released by its owner before it ends is not abandoned; nor is
  // one whose handle the owner closed.
  std::thread([m] {
    WaitForSingleObject(m, 0);
    ReleaseMutex(m);
  }).join();
  EXPECT_EQ(WaitForSingleObject(m, 0), WAIT_OBJECT_0);
  ReleaseMutex(m);
  std::thread([] {
    HANDLE own = CreateMutexA(nullptr, TRUE, nullptr);
    CloseHandle(own);
  }).join();
  CloseHandle(unset);
  CloseHandle(m);
}
