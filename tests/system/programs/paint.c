/* A single-buffered OpenGL window: the context is made in WM_CREATE, the
 * viewport follows WM_SIZE, and the picture is drawn in WM_PAINT and flushed.
 * A dark blue background with a red, green and blue triangle and a white
 * square in the lower left corner. */
#include <windows.h>
#include <GL/gl.h>

/* The window procedure owns the device context and the OpenGL context: it makes both on creation,
   keeps the context current on the window's thread so that sizing and painting can call OpenGL
   directly, and releases both on destruction. WinMain only registers the class, creates the window
   and pumps messages until the quit message. */
static HDC hDC;
static HGLRC hRC;

/* Must succeed before wglCreateContext, which needs a device context with its pixel format set. */
static BOOL setupPixelFormat(HDC dc) {
  PIXELFORMATDESCRIPTOR pfd;
  int format;
  ZeroMemory(&pfd, sizeof pfd);
  pfd.nSize = sizeof pfd;
  pfd.nVersion = 1;
  /* Without PFD_DOUBLEBUFFER the drawing goes to the visible buffer, so display ends with glFlush
     and no swap. */
  pfd.dwFlags = PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL;
  pfd.iPixelType = PFD_TYPE_RGBA;
  pfd.cColorBits = 24;
  pfd.cDepthBits = 16;
  pfd.iLayerType = PFD_MAIN_PLANE;
  format = ChoosePixelFormat(dc, &pfd);
  if (format == 0) {
    MessageBox(NULL, "ChoosePixelFormat failed", "Error", MB_OK);
    return FALSE;
  }
  if (!SetPixelFormat(dc, format, &pfd)) {
    MessageBox(NULL, "SetPixelFormat failed", "Error", MB_OK);
    return FALSE;
  }
  return TRUE;
}

static void display(void) {
  glClearColor(0.0f, 0.0f, 0.25f, 1.0f);
  glClear(GL_COLOR_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-1.0, 1.0, -1.0, 1.0, -1.0, 1.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glShadeModel(GL_SMOOTH);
  glBegin(GL_TRIANGLES);
  glColor3f(1.0f, 0.0f, 0.0f);
  glVertex2f(-0.8f, -0.6f);
  glColor3f(0.0f, 1.0f, 0.0f);
  glVertex2f(0.8f, -0.6f);
  glColor3f(0.0f, 0.0f, 1.0f);
  glVertex2f(0.0f, 0.8f);
  glEnd();
  glColor3f(1.0f, 1.0f, 1.0f);
  /* Covers a tenth of each axis: 32 by 24 pixels in a 320 by 240 client area. */
  glRectf(-1.0f, -1.0f, -0.8f, -0.8f);
  glFlush();
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT uMsg, WPARAM wParam, LPARAM lParam) {
  PAINTSTRUCT ps;
  switch (uMsg) {
    case WM_CREATE:
      hDC = GetDC(hWnd);
      /* Returning -1 from WM_CREATE destroys the window and makes CreateWindow return NULL, which
         WinMain reports. */
      if (!setupPixelFormat(hDC)) return -1;
      hRC = wglCreateContext(hDC);
      if (!hRC || !wglMakeCurrent(hDC, hRC)) return -1;
      return 0;
    case WM_SIZE:
      glViewport(0, 0, LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_PAINT:
      /* BeginPaint validates the update region; without it WM_PAINT would keep coming. The drawing
         itself goes through hDC's context, not ps.hdc. */
      BeginPaint(hWnd, &ps);
      display();
      EndPaint(hWnd, &ps);
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) PostMessage(hWnd, WM_CLOSE, 0, 0);
      return 0;
    case WM_CLOSE:
      DestroyWindow(hWnd);
      return 0;
    case WM_DESTROY:
      /* Null when creation failed before a context was made. */
      if (hRC) {
        wglMakeCurrent(NULL, NULL);
        wglDeleteContext(hRC);
      }
      ReleaseDC(hWnd, hDC);
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hWnd, uMsg, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE hInstance, HINSTANCE hPrevInstance, LPSTR lpCmdLine, int nCmdShow) {
  WNDCLASS wc;
  HWND hWnd;
  MSG msg;
  RECT rect = {0, 0, 320, 240};

  /* CS_OWNDC keeps hDC the window's own for its whole life; the redraw styles repaint the whole
     picture when the size changes. */
  wc.style = CS_OWNDC | CS_HREDRAW | CS_VREDRAW;
  wc.lpfnWndProc = WndProc;
  wc.cbClsExtra = 0;
  wc.cbWndExtra = 0;
  wc.hInstance = hInstance;
  wc.hIcon = LoadIcon(NULL, IDI_APPLICATION);
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = (HBRUSH)GetStockObject(BLACK_BRUSH);
  wc.lpszMenuName = NULL;
  wc.lpszClassName = "PaintGL";
  if (!RegisterClass(&wc)) {
    MessageBox(NULL, "RegisterClass failed", "Error", MB_OK);
    return 1;
  }
  /* Grows the rectangle so that the client area, not the whole window, is 320 by 240; left and top
     may go negative, hence the differences below. */
  AdjustWindowRect(&rect, WS_OVERLAPPEDWINDOW, FALSE);
  hWnd = CreateWindow("PaintGL", "Triangle", WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 40, 30,
                      rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, hInstance, NULL);
  if (!hWnd) {
    MessageBox(NULL, "CreateWindow failed", "Error", MB_OK);
    return 1;
  }
  ShowWindow(hWnd, nCmdShow);
  UpdateWindow(hWnd);
  /* Stops at 0 for WM_QUIT and also at -1 for an error. */
  while (GetMessage(&msg, NULL, 0, 0) > 0) {
    TranslateMessage(&msg);
    DispatchMessage(&msg);
  }
  return (int)msg.wParam;
}
