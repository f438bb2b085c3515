#include <gtest/gtest.h>
#include <windows.h>
#include <cstring>
#include <thread>
#include "nt_test.h"

TEST(Heap, FailsTheNthAllocationOnly) {
  NtTestFailAllocation(2);
  void* a = LocalAlloc(LMEM_FIXED, 16);
  void* b = LocalAlloc(LMEM_FIXED, 16);
  void* c = LocalAlloc(LMEM_ZEROINIT, 16);
  EXPECT_NE(a, nullptr);
  EXPECT_EQ(b, nullptr);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(static_cast<char*>(c)[15], 0);
  LocalFree(a);
  LocalFree(c);
}

TEST(Heap, ReallocKeepsContentsAndFailureKeepsTheBlock) {
  unsigned live = NtTestLiveBlocks();
  char* p = static_cast<char*>(LocalAlloc(LMEM_FIXED, 4));
  std::memcpy(p, "abc", 4);
  NtTestFailAllocation(1);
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
  EXPECT_EQ(v, 42u);
  EXPECT_EQ(type, static_cast<DWORD>(REG_DWORD));
  char small[2];
  size = sizeof small;
  EXPECT_EQ(RegQueryValueExA(k, "Name", nullptr, nullptr, reinterpret_cast<BYTE*>(small), &size), ERROR_MORE_DATA);
  EXPECT_EQ(size, 5u);
  EXPECT_EQ(RegQueryValueExA(k, "Missing", nullptr, nullptr, nullptr, nullptr), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);
  EXPECT_EQ(RegQueryValueExA(k, "Value", nullptr, nullptr, nullptr, nullptr), ERROR_INVALID_HANDLE);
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
  EXPECT_TRUE(ReleaseMutex(a));
  std::thread u([&] {
    other = WaitForSingleObject(b, 20);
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
  SetLastError(5);
  NtCurrentTeb()->glSlot = reinterpret_cast<void*>(0x1234);
  std::thread t([] {
    EXPECT_EQ(GetLastError(), 0u);
    EXPECT_EQ(NtCurrentTeb()->glSlot, nullptr);
  });
  t.join();
  EXPECT_EQ(GetLastError(), 5u);
  NtCurrentTeb()->glSlot = nullptr;
}
