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
}
std::string NtTestRegistrySave();
