// Test hooks of the user-mode services stand-in.
#pragma once
#include <windows.h>
#include <string>

extern "C" {
// The n-th heap allocation from now (LocalAlloc or a growing LocalReAlloc) fails;
// 1 is the next one, 0 switches the fault off.
WINBASEAPI void NtTestFailAllocation(unsigned n);
// Every LocalReAlloc moves the block (nonzero) or resizes in place where it can (0).
WINBASEAPI void NtTestMoveEveryReAlloc(BOOL on);
// Heap allocations made since the process started, and blocks still live.
WINBASEAPI unsigned NtTestAllocationCount(void);
WINBASEAPI unsigned NtTestLiveBlocks(void);
// The registry: empty it, or read and write it as text.
WINBASEAPI void NtTestRegistryClear(void);
WINBASEAPI BOOL NtTestRegistryLoad(const char* text);
// LoadLibraryA of this module name fails (refuse FALSE: loads again).
WINBASEAPI void NtTestRefuseModule(const char* name, BOOL refuse);
// The product version a file in the system folder reports (null: the file
// has no version block); the driver modules have one from the start.
WINBASEAPI void NtTestSetFileVersion(const char* file, const char* productVersion);
// The folder GetSystemDirectoryA reports (null: "C:\WINNT\system32").
WINBASEAPI void NtTestSetSystemDirectory(const char* folder);
}
std::string NtTestRegistrySave();
