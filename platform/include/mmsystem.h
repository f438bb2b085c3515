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

// Sounds. The machine has no sound device: a sound that can be found is
// played silently, at once (so SND_SYNC returns at once too), and the call
// succeeds as it does where the sound plays. A sound that cannot be found
// plays the default sound instead, which succeeds, unless SND_NODEFAULT
// says not to. A null sound stops what plays.
#define SND_SYNC 0x0000
#define SND_ASYNC 0x0001
#define SND_NODEFAULT 0x0002
#define SND_MEMORY 0x0004
#define SND_LOOP 0x0008
#define SND_NOSTOP 0x0010
#define SND_PURGE 0x0040
#define SND_APPLICATION 0x0080
#define SND_NOWAIT 0x00002000
#define SND_ALIAS 0x00010000
#define SND_FILENAME 0x00020000
#define SND_RESOURCE 0x00040004
#define SND_ALIAS_ID 0x00110000
// SND_LOOP needs SND_ASYNC; SND_MEMORY points to a whole RIFF WAVE image.
WINMMAPI BOOL PlaySoundA(LPCSTR sound, HMODULE module, DWORD flags);
WINMMAPI BOOL sndPlaySoundA(LPCSTR sound, UINT flags);
#define PlaySound PlaySoundA
#define sndPlaySound sndPlaySoundA
