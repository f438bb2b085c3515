// Message boxes with scripted answers, help calls and string resources.
#include <cstring>
#include <deque>
#include <mutex>
#include "shell_internal.h"

// Answers message boxes without a user, records them along with help calls, and copies strings out
// of a module's resource table. A test queues answers first; each ShMessageBox call then stores
// its text and takes the oldest answer, and the test reads the records back as copies. One mutex
// guards the answer queue and both record lists; LoadStringA touches none of them and runs without
// it.
void ShTestResetSheets();

namespace {
std::mutex lock;
std::deque<int> answers;
std::vector<ShMessageBoxRecord> boxes;
std::vector<ShHelpRecord> helps;
}  // namespace

extern "C" int ShMessageBox(HWND, LPCSTR text, LPCSTR caption, UINT type) {
  std::lock_guard<std::mutex> g(lock);
  boxes.push_back({text ? text : "", caption ? caption : "", type});
  if (!answers.empty()) {
    int a = answers.front();
    answers.pop_front();
    return a;
  }
  return (type & 0xF) == MB_YESNO ? IDNO : IDOK;
}

extern "C" BOOL WinHelpA(HWND window, LPCSTR file, UINT command, ULONG_PTR data) {
  ShHelpRecord r{file ? file : "", command, "", 0};
  if (command == HELP_KEY && data) r.key = reinterpret_cast<const char*>(data);
  if ((command == HELP_WM_HELP || command == HELP_CONTEXTMENU) && data) {
    int id = GetDlgCtrlID(window);
    // The data is a list of id and context pairs ended by a pair of zeros. The first matching id
    // wins; without a match the recorded context stays 0.
    for (const DWORD* p = reinterpret_cast<const DWORD*>(data); p[0] || p[1]; p += 2)
      if (static_cast<int>(p[0]) == id) {
        r.context = p[1];
        break;
      }
  }
  std::lock_guard<std::mutex> g(lock);
  helps.push_back(r);
  return TRUE;
}

extern "C" int LoadStringA(HINSTANCE instance, UINT id, LPSTR buffer, int size) {
  if (!buffer || size <= 0) return 0;
  buffer[0] = 0;
  const ShResourceTable* r = ShResources(instance);
  for (int i = 0; r && i < r->stringCount; ++i)
    if (r->strings[i].id == id) {
      // One byte is kept for the terminator: with size 8 a text of 10 characters gives n = 7, and
      // 7 is returned.
      size_t n = std::min<size_t>(std::strlen(r->strings[i].text), static_cast<size_t>(size - 1));
      std::memcpy(buffer, r->strings[i].text, n);
      buffer[n] = 0;
      return static_cast<int>(n);
    }
  return 0;
}

extern "C" void ShTestPushAnswer(int answer) {
  std::lock_guard<std::mutex> g(lock);
  answers.push_back(answer);
}

std::vector<ShMessageBoxRecord> ShTestMessageBoxes() {
  std::lock_guard<std::mutex> g(lock);
  return boxes;
}

std::vector<ShHelpRecord> ShTestHelpCalls() {
  std::lock_guard<std::mutex> g(lock);
  return helps;
}

extern "C" void ShTestReset(void) {
  {
    std::lock_guard<std::mutex> g(lock);
    answers.clear();
    boxes.clear();
    helps.clear();
  }
  // Called after the block above has released the lock, which is not recursive: anything reached
  // from here that records or reads a box would otherwise deadlock.
  ShTestResetSheets();
}
