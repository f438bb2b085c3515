// Multimedia timers and sounds. The system time is kernel32's tick count; the
// periods a program asks for are counted so that an unmatched end is
// refused, and change nothing else: the clock already counts single
// milliseconds. There is no sound device: sounds are found and checked, and
// play silently.
#include <windows.h>
#include <mmsystem.h>
#include <strings.h>
#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

namespace {
constexpr UINT kPeriodMin = 1, kPeriodMax = 1000000;
std::mutex lock;
std::map<UINT, unsigned> periods;  // begun and not yet ended
}  // namespace

extern "C" DWORD timeGetTime(void) { return GetTickCount(); }

extern "C" MMRESULT timeGetDevCaps(LPTIMECAPS caps, UINT size) {
  if (!caps || size < sizeof(TIMECAPS)) return TIMERR_STRUCT;
  caps->wPeriodMin = kPeriodMin;
  caps->wPeriodMax = kPeriodMax;
  return TIMERR_NOERROR;
}

extern "C" MMRESULT timeBeginPeriod(UINT period) {
  if (period < kPeriodMin || period > kPeriodMax) return TIMERR_NOCANDO;
  std::lock_guard<std::mutex> g(lock);
  ++periods[period];
  return TIMERR_NOERROR;
}

extern "C" MMRESULT timeEndPeriod(UINT period) {
  std::lock_guard<std::mutex> g(lock);
  auto it = periods.find(period);
  if (it == periods.end()) return TIMERR_NOCANDO;
  if (--it->second == 0) periods.erase(it);
  return TIMERR_NOERROR;
}

namespace {
// The sounds of the system that a program names by alias.
constexpr const char* kSystemSounds[] = {"SystemAsterisk", "SystemDefault", "SystemExclamation", "SystemExit",
                                         "SystemHand",     "SystemQuestion", "SystemStart", ".Default"};

// Whether the bytes begin as a RIFF file of WAVE data does.
bool isWave(const BYTE* head, size_t size) {
  return size >= 12 && std::memcmp(head, "RIFF", 4) == 0 && std::memcmp(head + 8, "WAVE", 4) == 0;
}

bool waveFile(std::string path) {
  for (char& c : path)
    if (c == '\\') c = '/';
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  BYTE head[12];
  const size_t n = std::fread(head, 1, sizeof head, f);
  std::fclose(f);
  return isWave(head, n);
}

bool systemSound(LPCSTR name) {
  for (const char* s : kSystemSounds)
    if (strcasecmp(s, name) == 0) return true;
  return false;
}

// Whether the sound the call names can be found, as the flags say to look
// for it: a file, an alias, a wave in memory, or either of the first two.
bool found(LPCSTR sound, DWORD flags) {
  if ((flags & SND_MEMORY) == SND_MEMORY) return isWave(reinterpret_cast<const BYTE*>(sound), 12);
  if ((flags & SND_ALIAS_ID) == SND_ALIAS_ID) return true;  // the system's sound of that number
  if (flags & SND_ALIAS) return systemSound(sound);
  if (flags & SND_FILENAME) return waveFile(sound);
  return systemSound(sound) || waveFile(sound);
}
}  // namespace

extern "C" BOOL PlaySoundA(LPCSTR sound, HMODULE, DWORD flags) {
  if (!sound || (flags & SND_PURGE)) return TRUE;  // nothing plays to be stopped
  if ((flags & SND_LOOP) && !(flags & SND_ASYNC)) return FALSE;
  if ((flags & SND_RESOURCE) == SND_RESOURCE) return (flags & SND_NODEFAULT) ? FALSE : TRUE;  // no resources here
  if (found(sound, flags)) return TRUE;
  return (flags & SND_NODEFAULT) ? FALSE : TRUE;
}

// The older call: a file name or an alias, with the same flags.
extern "C" BOOL sndPlaySoundA(LPCSTR sound, UINT flags) {
  return PlaySoundA(sound, nullptr, flags & (SND_ASYNC | SND_NODEFAULT | SND_MEMORY | SND_LOOP | SND_NOSTOP));
}
