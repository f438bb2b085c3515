/*
 * Exercises Win32 heap, registry, mutex, per-thread, handle and clock calls as a program would
 * make them, comparing return values and last errors. The NtTest functions arrange or observe what
 * those calls cannot, such as a forced allocation failure, the number of live blocks or the
 * registry as text. Much of this state outlives a single test, so tests clear it first, compare it
 * with a starting value or put it back. The two racing tests repeat short rounds, because one
 * round may miss the overlap.
 */
#include <gtest/gtest.h>
#include <windows.h>
#include <atomic>
#include <chrono>
#include <cstring>
#include <thread>
#include <vector>
#include "nt_devices_test.h"
#include "nt_test.h"

TEST(Heap, FailsTheNthAllocationOnly) {
  // The count starts here: a is allocation 1 and succeeds, b is 2 and gets null, c is 3 and
  // succeeds again.
  NtTestFailAllocation(2);
  void* a = LocalAlloc(LMEM_FIXED, 16);
  void* b = LocalAlloc(LMEM_FIXED, 16);
  void* c = LocalAlloc(LMEM_ZEROINIT, 16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(c, nullptr);
  // The last of the 16 bytes is read, so zeroing that stopped short would show.
  EXPECT_EQ(static_cast<char*>(c)[15], 0);
  LocalFree(a);
  LocalFree(c);
}

TEST(Heap, ReallocKeepsContentsAndFailureKeepsTheBlock) {
  unsigned live = NtTestLiveBlocks();
  char* p = static_cast<char*>(LocalAlloc(LMEM_FIXED, 4));
  std::memcpy(p, "abc", 4);
  NtTestFailAllocation(1);
  // The result is not assigned to p: a failed reallocation leaves the old block allocated, and p
  // is the only pointer to it.
  EXPECT_EQ(LocalReAlloc(p, 4096, LMEM_MOVEABLE), nullptr);
  EXPECT_STREQ(p, "abc");
  p = static_cast<char*>(LocalReAlloc(p, 4096, LMEM_MOVEABLE));
  ASSERT_NE(p, nullptr);
  EXPECT_STREQ(p, "abc");
  EXPECT_EQ(LocalSize(p), 4096u);
  LocalFree(p);
  EXPECT_EQ(NtTestLiveBlocks(), live);
}

TEST(Registry, CaseInsensitiveSharedTreeWithTextForm) {
  NtTestRegistryClear();
  ASSERT_TRUE(NtTestRegistryLoad("[HKEY_LOCAL_MACHINE\\System\\Svc\\Device0]\n"
                                 "\"Value\"=dword:0000002a\n\"Name\"=\"text\"\n\"Blob\"=hex:01,ff\n"));
  HKEY k;
  ASSERT_EQ(RegOpenKeyExA(HKEY_LOCAL_MACHINE, "SYSTEM\\svc\\DEVICE0", 0, KEY_READ, &k), ERROR_SUCCESS);
  DWORD v = 0, size = 4, type = 0;
  EXPECT_EQ(RegQueryValueExA(k, "value", nullptr, &type, reinterpret_cast<BYTE*>(&v), &size), ERROR_SUCCESS);
  // The dword text is hexadecimal: 0x2a is 2 * 16 + 10 = 42.
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  char small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  // The size goes in as 2 and comes back as the bytes needed: four letters of "text" plus the
  // terminator.
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_EQ(RegQueryValueExA(k, "Value", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
  // Comparing two saves checks the round trip without depending on how the text is laid out.
  std::string saved = NtTestRegistrySave();
  NtTestRegistryClear();
  ASSERT_TRUE(NtTestRegistryLoad(saved.c_str()));
  EXPECT_EQ(NtTestRegistrySave(), saved);
}

TEST(Mutex, NamedMutexIsSharedAndWaitsTimeOut) {
  HANDLE a = CreateMutexA(nullptr, FALSE, "TestMutex");
  HANDLE b = CreateMutexA(nullptr, FALSE, "TestMutex");
  EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  ASSERT_EQ(WaitForSingleObject(a, 0), WAIT_OBJECT_0);
  EXPECT_EQ(WaitForSingleObject(b, 0), WAIT_OBJECT_0);  // recursive for the owner
  DWORD other = 0;
  std::thread t([&] { other = WaitForSingleObject(b, 20); });
  t.join();
  EXPECT_EQ(other, WAIT_TIMEOUT);
  EXPECT_TRUE(ReleaseMutex(a));
  // Ownership is counted: the two successful waits above need two releases before another thread
  // can take the mutex.
  EXPECT_TRUE(ReleaseMutex(a));
  std::thread u([&] {
    other = WaitForSingleObject(b, 20);
    // Released by the thread that took it, since a mutex belongs to its owning thread.
    ReleaseMutex(b);
  });
  u.join();
  EXPECT_EQ(other, WAIT_OBJECT_0);
  EXPECT_TRUE(CloseHandle(a));
  EXPECT_TRUE(CloseHandle(b));
  EXPECT_FALSE(CloseHandle(b));
  EXPECT_EQ(WaitForSingleObject(a, 0), WAIT_FAILED);
}

TEST(Thread, LastErrorAndGlSlotArePerThread) {
  // (the slot is given back as found: the driver may keep this thread's block there)
  void* const kept = NtCurrentTeb()->glSlot;
  SetLastError(5);
  NtCurrentTeb()->glSlot = reinterpret_cast<void*>(0x1234);
  std::thread t([] {
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(NtCurrentTeb()->glSlot, nullptr);
  });
  t.join();
  EXPECT_EQ(GetLastError(), 5u);
  NtCurrentTeb()->glSlot = kept;
}

// A device whose requests take a while, counting what is in flight when the
// last handle goes.
namespace slowdevice {
std::atomic<int> inFlight{0}, closes{0}, inFlightAtClose{0};
int open(unsigned, DWORD*) { return 0; }
void close(int) {
  closes.fetch_add(1);
  // Adds up over all closes, so a final total of 0 means that no close found a request in flight.
  inFlightAtClose.fetch_add(inFlight.load());
}
DWORD control(int, DWORD, const void*, DWORD, void*, DWORD, DWORD* returned, DWORD, DWORD) {
  inFlight.fetch_add(1);
  // Stretches each request so that a close is likely to arrive during one.
  std::this_thread::sleep_for(std::chrono::microseconds(50));
  inFlight.fetch_sub(1);
  *returned = 0;
  return ERROR_SUCCESS;
}
const NtDeviceRouter router = {open, close, control};
}  // namespace slowdevice

// Requests racing the close of their handle: the device is closed once, after
// the requests that were using it have returned.
TEST(Handles, DeviceRequestsRacingCloseHandle) {
  slowdevice::closes = 0, slowdevice::inFlightAtClose = 0;
  NtRegisterDeviceRouter(&slowdevice::router);
  for (int round = 0; round < 50; ++round) {
    HANDLE h = CreateFileA("\\\\.\\Display1", 0, 0, nullptr, OPEN_EXISTING, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    std::vector<std::thread> users;
    for (int i = 0; i < 4; ++i)
      users.emplace_back([h] {
        DWORD n;
        // Runs until the closed handle makes a request fail. All users are joined before the next
        // round opens a device, so a reused handle value cannot keep an old loop going.
        while (DeviceIoControl(h, 1, nullptr, 0, nullptr, 0, &n, nullptr)) {
        }
      });
    std::this_thread::sleep_for(std::chrono::microseconds(200));
    EXPECT_TRUE(CloseHandle(h));
    for (auto& t : users) t.join();
  }
  EXPECT_EQ(slowdevice::closes.load(), 50);
  EXPECT_EQ(slowdevice::inFlightAtClose.load(), 0);
  NtRegisterDeviceRouter(nullptr);
}

// Waits and releases racing the close of the mutex's only handle.
TEST(Handles, MutexWaitsRacingCloseHandle) {
  for (int round = 0; round < 50; ++round) {
    // Created already owned by this thread, so the waiter's 1 ms waits time out and loop until the
    // close makes one fail.
    HANDLE m = CreateMutexA(nullptr, TRUE, nullptr);
    std::atomic<bool> started{false};
    std::thread waiter([&] {
      started = true;
      while (WaitForSingleObject(m, 1) != WAIT_FAILED) {
      }
    });
    while (!started) std::this_thread::yield();
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    EXPECT_TRUE(CloseHandle(m));
    waiter.join();
  }
}

// The two clocks a program times its frames with count the same time.
TEST(Clocks, TickCountAndPerformanceCounterAgreeOverASleep) {
  LARGE_INTEGER frequency, before, after;
  ASSERT_TRUE(QueryPerformanceFrequency(&frequency));
  ASSERT_GT(frequency.QuadPart, 0);
  ASSERT_TRUE(QueryPerformanceCounter(&before));
  const DWORD ticks = GetTickCount();
  Sleep(30);
  ASSERT_TRUE(QueryPerformanceCounter(&after));
  // Unsigned subtraction stays correct even if the tick count wraps to 0 during the sleep.
  const DWORD elapsed = GetTickCount() - ticks;
  // Counts become milliseconds: 300000 counts at a frequency of 10000000 give 30.0.
  const double counted = 1000.0 * static_cast<double>(after.QuadPart - before.QuadPart) / frequency.QuadPart;
  EXPECT_GE(elapsed, 29u);
  EXPECT_GE(counted, 29.0);
  // Together with the next check this bounds the difference both ways, under 20 ms whichever clock
  // reads more.
  EXPECT_LT(counted - elapsed, 20.0);
  EXPECT_LT(elapsed - counted, 20.0);
}
