// What the loader does for the threads of the process.
#pragma once
#include <windows.h>

// Calls, on the calling thread, the DllMain of every loaded module that has
// one and has not turned thread calls off: in load order for
// DLL_THREAD_ATTACH, in the reverse order for DLL_THREAD_DETACH.
void NtNotifyThread(DWORD reason);
