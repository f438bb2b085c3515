// Shared by the window manager's files: the message queue of each thread,
// and the windows' helpers the queue's calls use.
#pragma once
#include <windows.h>
#include <deque>
#include <map>
#include <set>
#include <vector>
#include "gdi_internal.h"

// Dialogs and their controls belong to the shell stand-in. Where it is loaded,
// the calls made on both kinds of window hand it the handles that are not
// windows of this library.
extern "C" {
LRESULT ShSendMessage(HWND, UINT, WPARAM, LPARAM) __attribute__((weak));
BOOL ShShowWindow(HWND, int) __attribute__((weak));
BOOL ShSetWindowText(HWND, LPCSTR) __attribute__((weak));
int ShGetWindowText(HWND, LPSTR, int) __attribute__((weak));
int ShMessageBox(HWND, LPCSTR, LPCSTR, UINT) __attribute__((weak));
LONG ShSetWindowLong(HWND, int, LONG) __attribute__((weak));
LONG ShGetWindowLong(HWND, int) __attribute__((weak));
}

namespace gdiuser {
struct Timer {
  HWND hwnd;  // null: a timer of the thread
  UINT_PTR id;
  DWORD elapse, due;  // milliseconds; due in GetTickCount's time
  TIMERPROC proc;
};

// A message another thread sent to one of the queue's windows: the sender
// waits until the owner has run the window's procedure on it.
struct SentMessage {
  HWND hwnd;
  UINT message;
  WPARAM wParam;
  LPARAM lParam;
  LRESULT result = 0;
  bool done = false;
};

struct Queue {
  std::deque<SentMessage*> sent;
  std::deque<MSG> posted;
  bool quit = false;
  int quitCode = 0;
  int idlePeeks = 0;
  std::vector<Timer> timers;  // of the thread's windows and of the thread
  int threadTicks = 0;  // timer messages of the thread's own timers
  HWND focus = nullptr;
  HWND active = nullptr;  // the thread's active top-level window
  HWND capture = nullptr;  // the window that has captured the mouse (SetCapture)
  HANDLE input = nullptr;  // set when input comes, for MsgWaitForMultipleObjects
  BYTE keys[256] = {};  // the keys and buttons as of the last message taken (GetKeyState)
};
// By thread; never destroyed, so that threads ending at exit still find it.
extern std::map<DWORD, Queue>& queues;
extern std::set<GdiWindow*> windows;

// The calling thread, whose queue goes with it.
DWORD self();
int closeAfter();
// The thread whose queue takes a window's messages, the caller's for a null
// window; false when the handle is no window. gdiLock held.
bool queueOf(HWND h, DWORD* thread);
// Input has come for the thread: one waiting in MsgWaitForMultipleObjects
// looks again. gdiLock held.
void wake(DWORD thread);
void post(DWORD thread, HWND h, UINT message, WPARAM wParam, LPARAM lParam);
// The top-level window a window belongs to. gdiLock held.
GdiWindow* rootOf(GdiWindow* w);
// The user closes a top-level window once. gdiLock held.
bool userCloses(GdiWindow* w);
// The user closes the thread's top-level windows; false when there is none
// left to close. gdiLock held.
bool userCloses(DWORD thread);
// A frame shown in a window counts for its top-level window. gdiLock held.
void frameShown(GdiWindow* w);
// Calls the window's procedure, without the lock: it calls back in.
LRESULT send(HWND h, UINT message, WPARAM wParam, LPARAM lParam);
}  // namespace gdiuser
