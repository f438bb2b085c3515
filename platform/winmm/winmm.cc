// Multimedia timers. The system time is kernel32's tick count; the periods a
// program asks for are counted so that an unmatched end is refused, and
// change nothing else: the clock already counts single milliseconds.
#include <windows.h>
#include <mmsystem.h>
#include <map>
#include <mutex>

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
