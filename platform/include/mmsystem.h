// The multimedia timer services of winmm: the system time in milliseconds
// and the timer resolution a program may ask for.
#pragma once
#include <windows.h>

#define WINMMAPI Q7_EXTERN_C __attribute__((visibility("default")))

typedef UINT MMRESULT;
#define MMSYSERR_NOERROR 0
#define TIMERR_BASE 96
#define TIMERR_NOERROR 0
#define TIMERR_NOCANDO (TIMERR_BASE + 1)
#define TIMERR_STRUCT (TIMERR_BASE + 33)

typedef struct timecaps_tag {
  UINT wPeriodMin;
  UINT wPeriodMax;
} TIMECAPS, *PTIMECAPS, *LPTIMECAPS;

// Milliseconds since the system started, the clock GetTickCount reads.
WINMMAPI DWORD timeGetTime(void);
WINMMAPI MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size);
// A period outside the device's capabilities is refused (TIMERR_NOCANDO);
// each timeBeginPeriod is matched by a timeEndPeriod of the same period.
WINMMAPI MMRESULT timeBeginPeriod(UINT period);
WINMMAPI MMRESULT timeEndPeriod(UINT period);
