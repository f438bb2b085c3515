// The channel to the board: the display driver check, the miniport's display
// device and the three private requests the panel sends, each on a handle
// opened for it and closed after it.
#include <cctype>
#include <cstdio>
#include <cstring>
#include "cpl.h"

#define OPENGL_GETINFO 4353

namespace {
constexpr int kGetInfoReplyBytes = 532;
constexpr ULONG kBoardDeviceId = 0x304;
constexpr DWORD kBoardInfoBytes = 4096, kEdidBytes = 1024;

// One request on a freshly opened device; the request's status.
DWORD request(BOOL boardOnly, DWORD code, void* out, DWORD outSize, const void* in = nullptr, DWORD inSize = 4) {
  HANDLE device = CplOpenDevice(boardOnly);
  if (!device) return ERROR_FILE_NOT_FOUND;
  ULONG zero = 0;
  DWORD returned = 0;
  BOOL ok = DeviceIoControl(device, code, const_cast<void*>(in ? in : &zero), inSize, out, outSize, &returned, nullptr);
  DWORD status = ok ? ERROR_SUCCESS : GetLastError();
  CloseHandle(device);
  return ok || status ? status : ERROR_INVALID_PARAMETER;
}

bool isBoard(HANDLE device) {
  static MpBoardInfo info;
  std::memset(&info, 0, sizeof info);
  ULONG zero = 0;
  DWORD returned = 0;
  return DeviceIoControl(device, IOCTL_MP_GET_BOARD_INFO, &zero, 4, &info, sizeof info, &returned, nullptr) &&
         returned >= sizeof(ULONG) && info.DeviceId == kBoardDeviceId;
}
}  // namespace

bool CplGetDriverName(char* name, size_t size) {
  HDC dc = GetDC(nullptr);
  if (!dc || !size) return false;
  ULONG zero = 0;
  UCHAR reply[kGetInfoReplyBytes] = {};
  int r = ExtEscape(dc, OPENGL_GETINFO, 4, reinterpret_cast<LPCSTR>(&zero), sizeof reply, reinterpret_cast<LPSTR>(reply));
  ReleaseDC(nullptr, dc);
  if (r <= 0) return false;
  size_t n = 0;
  for (; n + 1 < size && n < 100; ++n) {
    char16_t c;
    std::memcpy(&c, reply + 8 + 2 * n, 2);
    if (!c) break;
    name[n] = c < 0x80 ? static_cast<char>(c) : '?';
  }
  name[n] = 0;
  return true;
}

BOOL CplIsBoardDriver() {
  char name[101];
  if (!CplGetDriverName(name, sizeof name)) return FALSE;
  static const char kName[] = "q7150";
  for (int i = 0; i < 5; ++i)
    if (std::tolower(static_cast<unsigned char>(name[i])) != kName[i]) return FALSE;
  return TRUE;
}

HANDLE CplOpenDevice(BOOL boardOnly) {
  for (int n = 100; n >= 0; --n) {
    char name[32];
    std::snprintf(name, sizeof name, "\\\\.\\Display%d", n);
    HANDLE h = CreateFileA(name, GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0, nullptr);
    if (h == INVALID_HANDLE_VALUE) continue;
    if (!boardOnly || isBoard(h)) return h;
    CloseHandle(h);
  }
  return nullptr;
}

DWORD CplWriteSetting(const char* name, const ULONG* value) {
  MpRegistryValueWrite w{};
  // The name as UTF-16, at most 50 characters with its NUL.
  for (int i = 0; i < 49 && name[i]; ++i) w.Name[i] = static_cast<unsigned char>(name[i]);
  std::memcpy(w.Data, value, 4);
  w.Length = 4;
  ULONG out = 0;
  return request(TRUE, IOCTL_MP_WRITE_REGISTRY_VALUE, &out, sizeof out, &w, sizeof w);
}

// The board-information and EDID requests go to the board's own device, as
// the registry write does: another adapter's device may open first.
ULONG CplGetStereoCapability() {
  static UCHAR buffer[kBoardInfoBytes];
  std::memset(buffer, 0, sizeof buffer);
  if (request(TRUE, IOCTL_MP_GET_BOARD_INFO, buffer, sizeof buffer) != ERROR_SUCCESS) return 1;
  ULONG secondDac;
  std::memcpy(&secondDac, buffer + offsetof(MpBoardInfo, SecondDac), 4);
  return secondDac == 1 ? 2 : 1;
}

void CplFormatEdidSummary(const UCHAR* b, char* out, size_t size) {
  std::snprintf(out, size,
                "\t Manufacturer Name ID:\t %c%c%c \n \t Product Code ID:\t %d%d \n \t Week of Manufacture:\t %d \n "
                "\t Year of Manufacture:\t %d \n",
                ((b[8] >> 2) & 0x1F) + 0x40, (((b[8] & 3) << 3) | b[9] >> 5) + 0x40, (b[9] & 0x1F) + 0x40, b[10],
                b[11], b[16], b[17] + 1990);
}

void CplShowEdidSummary(HWND dialog) {
  static UCHAR edid[kEdidBytes];
  std::memset(edid, 0, sizeof edid);
  request(TRUE, IOCTL_MP_GET_EDID, edid, sizeof edid);
  char text[256];
  CplFormatEdidSummary(edid, text, sizeof text);
  SetDlgItemTextA(dialog, CPL_IDC_MONITOR_INFO, text);
}
