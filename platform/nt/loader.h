// What the loader does for the threads of the process.
#pragma once
#include <windows.h>

// Calls, on the calling thread, the DllMain of every loaded module that has
// one and has not turned thread calls off: in load order for
// DLL_THREAD_ATTACH, in the reverse order for DLL_THREAD_DETACH.
void NtNotifyThread(DWORD reason);

// The end of the process: the other threads stop before the modules are told
// it detaches. TRUE when each stopped at a call of the stand-ins that holds no
// lock; FALSE when one had to be stopped wherever it was (what it holds stays
// held: the modules should then leave their state to the end of the process).
extern "C" WINBASEAPI BOOL NtEndOtherThreads(void);
// A call of the stand-ins that holds no lock: a thread the process's end
// asked to stop stops here for good.
WINBASEAPI void NtStopIfEnding();
