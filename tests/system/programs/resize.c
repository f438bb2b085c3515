/* A double-buffered window that follows its size: WM_SIZE sets the viewport
 * and projection to the client area, WM_PAINT draws a yellow frame 10 pixels
 * inside the edges on black and swaps. After its first picture the program
 * makes its window larger, as a user dragging its corner would. */
#include <windows.h>
#include <GL/gl.h>

static HDC hDC;
static HGLRC hRC;
static int width, height, paints;

static void draw(void) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(1, 1, 0);
  glBegin(GL_LINE_LOOP);
  glVertex2f(10.5f, 10.5f);
  glVertex2f(width - 9.5f, 10.5f);
  glVertex2f(width - 9.5f, height - 9.5f);
  glVertex2f(10.5f, height - 9.5f);
  glEnd();
  glRectf(width / 2.0f - 4, height / 2.0f - 4, width / 2.0f + 4, height / 2.0f + 4);
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  PAINTSTRUCT ps;
  switch (message) {
    case WM_CREATE: {
      PIXELFORMATDESCRIPTOR pfd;
      memset(&pfd, 0, sizeof pfd);
      pfd.nSize = sizeof pfd;
      pfd.nVersion = 1;
      pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER;
      pfd.iPixelType = PFD_TYPE_RGBA;
      pfd.cColorBits = 32;
      hDC = GetDC(hWnd);
      if (!SetPixelFormat(hDC, ChoosePixelFormat(hDC, &pfd), &pfd)) return -1;
      hRC = wglCreateContext(hDC);
      return hRC && wglMakeCurrent(hDC, hRC) ? 0 : -1;
    }
    case WM_SIZE:
      width = LOWORD(lParam);
      height = HIWORD(lParam);
      glViewport(0, 0, width, height);
      glMatrixMode(GL_PROJECTION);
      glLoadIdentity();
      glOrtho(0, width, 0, height, -1, 1);
      glMatrixMode(GL_MODELVIEW);
      InvalidateRect(hWnd, NULL, FALSE);
      return 0;
    case WM_PAINT:
      BeginPaint(hWnd, &ps);
      draw();
      SwapBuffers(hDC);
      EndPaint(hWnd, &ps);
      if (++paints == 1) SetWindowPos(hWnd, HWND_TOP, 0, 0, 320, 240, SWP_NOMOVE | SWP_NOZORDER);
      return 0;
    case WM_DESTROY:
      wglMakeCurrent(NULL, NULL);
      wglDeleteContext(hRC);
      ReleaseDC(hWnd, hDC);
      PostQuitMessage(paints >= 2 ? 0 : 3);
      return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrev, LPSTR cmdLine, int nCmdShow) {
  WNDCLASS wc = {0};
  HWND hWnd;
  MSG msg;
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = hInstance;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)(COLOR_WINDOW + 1);
  wc.lpszClassName = "ResizeGL";
  RegisterClass(&wc);
  hWnd = CreateWindow("ResizeGL", "Resize", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 100, 60, 160, 120, NULL, NULL,
                      hInstance, NULL);
  if (!hWnd) return 1;
  while (GetMessage(&msg, NULL, 0, 0)) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return (int)msg.wParam;
}
