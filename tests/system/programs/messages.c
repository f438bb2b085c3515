/* Records what its window procedure gets, with the thread it runs on, from
 * CreateWindowEx of a hidden window, its ShowWindow, CreateWindowEx of a
 * visible window, and SendMessage from another thread and from its own; and
 * prints each step's messages on a line (the window, first or second, the
 * message, the thread), for the platform's order to be compared with. The worker's SendMessage waits until the main thread takes
 * its messages (PeekMessage, after MsgWaitForMultipleObjects says one was
 * sent). */
#include <windows.h>
#include <stdio.h>

#define MOST 64

static struct {
  HWND window;
  UINT message;
  WPARAM wParam;
  DWORD thread;
} seen[MOST];
static int count;
static DWORD mainThread;
static HWND hidden, visible;
static LRESULT answer;

static const char* nameOf(UINT m) {
  switch (m) {
    case WM_GETMINMAXINFO: return "WM_GETMINMAXINFO";
    case WM_NCCREATE: return "WM_NCCREATE";
    case WM_NCCALCSIZE: return "WM_NCCALCSIZE";
    case WM_CREATE: return "WM_CREATE";
    case WM_SHOWWINDOW: return "WM_SHOWWINDOW";
    case WM_WINDOWPOSCHANGING: return "WM_WINDOWPOSCHANGING";
    case WM_WINDOWPOSCHANGED: return "WM_WINDOWPOSCHANGED";
    case WM_ACTIVATE: return "WM_ACTIVATE";
    case WM_SETFOCUS: return "WM_SETFOCUS";
    case WM_KILLFOCUS: return "WM_KILLFOCUS";
    case WM_SIZE: return "WM_SIZE";
    case WM_MOVE: return "WM_MOVE";
    case WM_USER: return "WM_USER";
  }
  return NULL; /* paints, closing: not recorded */
}

static LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (nameOf(message) && count < MOST) {
    seen[count].window = hWnd;
    seen[count].message = message;
    seen[count].wParam = wParam;
    seen[count++].thread = GetCurrentThreadId();
  }
  switch (message) {
    case WM_USER: return 42;
    case WM_SIZE: printf("  size %d x %d\n", LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_MOVE: printf("  at %d, %d\n", (short)LOWORD(lParam), (short)HIWORD(lParam)); return 0;
    case WM_DESTROY: PostQuitMessage(0); return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

static void step(const char* what) {
  int i;
  printf("%s:", what);
  for (i = 0; i < count; ++i)
    printf("%s %s %s%s on %s", i ? "," : "", seen[i].window == hidden ? "first" : "second", nameOf(seen[i].message),
           seen[i].message == WM_ACTIVATE && LOWORD(seen[i].wParam) == WA_INACTIVE ? " inactive" : "",
           seen[i].thread == mainThread ? "main" : "another");
  printf("\n");
  count = 0;
}

static DWORD WINAPI sender(LPVOID unused) {
  (void)unused;
  answer = SendMessage(hidden, WM_USER, 0, 0);
  return 0;
}

int main(void) {
  WNDCLASSEX wc;
  MSG msg;
  HANDLE thread;
  DWORD r;
  memset(&wc, 0, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "Messages";
  if (!RegisterClassEx(&wc)) return 2;
  mainThread = GetCurrentThreadId();
  hidden = CreateWindowEx(0, "Messages", "hidden", WS_OVERLAPPEDWINDOW, 10, 20, 100, 80, NULL, NULL, wc.hInstance,
                          NULL);
  step("CreateWindowEx hidden");
  ShowWindow(hidden, SW_SHOWNORMAL);
  step("ShowWindow");
  visible = CreateWindowEx(0, "Messages", "visible", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 200, 20, 60, 40, NULL, NULL,
                 wc.hInstance, NULL);
  step("CreateWindowEx visible");
  thread = CreateThread(NULL, 0, sender, NULL, 0, NULL);
  while ((r = MsgWaitForMultipleObjects(1, &thread, FALSE, INFINITE, QS_SENDMESSAGE)) == WAIT_OBJECT_0 + 1)
    PeekMessage(&msg, NULL, WM_USER + 1, WM_USER + 1, PM_REMOVE); /* runs what was sent, retrieves nothing */
  if (r != WAIT_OBJECT_0) return 3;
  CloseHandle(thread);
  printf("SendMessage from another thread: answered %d\n", (int)answer);
  step("SendMessage from another thread");
  answer = SendMessage(hidden, WM_USER, 0, 0);
  step("SendMessage from its own thread");
  while (GetMessage(&msg, NULL, 0, 0)) DispatchMessage(&msg); /* until the user closes the windows */
  return 0;
}
