// Test hook of the device handles: who the calling process is.
#pragma once
#include "nt_devices.h"

// The calling process's identity; processId 0 means the real process id.
// An ordinary user until set.
extern "C" WINBASEAPI void NtTestSetCaller(NtCallerKind kind, DWORD processId);
