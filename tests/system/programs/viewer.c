/* A trackball viewer as programs of its kind are written: WinMain, a window
 * class, a PeekMessage loop with frame timing, dragging with the mouse
 * captured (windowsx.h's coordinates), a bitmap font for the overlay, and a
 * lit quadric sphere with a mipmapped checker texture. It ends when the user
 * closes it, or after 30 frames, and says how many it drew. */
#include <windows.h>
#include <windowsx.h>
#include <stdio.h>
#include <string.h>
#include <math.h>
#include <GL/gl.h>
#include <GL/glu.h>

/* Draws a turning sphere with a line of text over it, from angles that both the mouse and the
   frame loop change. create makes the window and context, then runs resize before init, because
   init places the light through the identity modelview that resize leaves. WinMain dispatches
   messages to WndProc, which records keys, dragging and activity for the loop and the next draw to
   pick up. kill undoes create, both after a failed step and at the end. */
static HDC hDC; static HGLRC hRC; static HWND hWnd; static HINSTANCE hInstance;
/* keys is indexed by virtual key code and holds whether each key is down. active starts TRUE so
   that frames are drawn even before an activation message arrives. */
static BOOL keys[256], active = TRUE, done = FALSE, dragging = FALSE;
static int lastX, lastY, width = 320, height = 240;
/* Both angles are in degrees, and draw reads them afresh each frame. */
static float rotX = 20, rotY = 30;
static GLuint fontBase, texture;
static GLUquadricObj* quadric;
static int frames;

static void resize(int w, int h) {
  /* Keeps the aspect ratio from dividing by zero when the window has no height. */
  if (h == 0) h = 1;
  width = w, height = h;
  glViewport(0, 0, w, h);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluPerspective(45.0, (GLdouble)w / h, 0.1, 100.0);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
}

static void buildFont(void) {
  HFONT font, old;
  fontBase = glGenLists(96);
  /* A negative height asks for 12 units of character height, not cell height. */
  font = CreateFontA(-12, 0, 0, 0, FW_BOLD, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_TT_PRECIS, CLIP_DEFAULT_PRECIS,
                     ANTIALIASED_QUALITY, FF_DONTCARE | DEFAULT_PITCH, "Courier New");
  old = (HFONT)SelectObject(hDC, font);
  /* Makes one list for each of the codes 32 to 127, from the font selected into hDC at this
     moment. The lists keep the glyph bitmaps, so the font can be deleted afterwards, once the old
     one is selected back. */
  wglUseFontBitmapsA(hDC, 32, 96, fontBase);
  SelectObject(hDC, old);
  DeleteObject(font);
}

static void glPrint(const char* fmt, ...) {
  char text[256];
  va_list ap;
  if (fmt == NULL) return;
  va_start(ap, fmt);
  vsprintf(text, fmt, ap);
  va_end(ap);
  glPushAttrib(GL_LIST_BIT);
  /* The first list holds code 32, so the base is shifted down by that much: 'A', code 65, calls
     list fontBase + 33. The attribute push and pop restore the caller's list base. */
  glListBase(fontBase - 32);
  /* Each glyph's list also moves the raster position on, which sets the characters side by side. */
  glCallLists((GLsizei)strlen(text), GL_UNSIGNED_BYTE, text);
  glPopAttrib();
}

static int init(void) {
  static GLubyte image[64][64][3];
  const GLfloat ambient[] = {0.2f, 0.2f, 0.2f, 1.0f}, diffuse[] = {1.0f, 1.0f, 1.0f, 1.0f}, position[] = {0.0f, 0.0f, 2.0f, 1.0f};
  int i, j;
  for (i = 0; i < 64; i++)
    for (j = 0; j < 64; j++) {
      /* Bit 3 flips every 8 texels, giving squares of 8 by 8. At i=8, j=0 the result is 255,
         orange (255, 127, 0); at i=8, j=8 it is 0, blue (0, 0, 255). */
      int c = ((i & 8) ^ (j & 8)) ? 255 : 0;
      image[i][j][0] = (GLubyte)c; image[i][j][1] = (GLubyte)(c / 2); image[i][j][2] = (GLubyte)(255 - c);
    }
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR_MIPMAP_NEAREST);
  /* The minifying filter chosen above reads mipmaps, so every level has to be built, not just the
     first. */
  gluBuild2DMipmaps(GL_TEXTURE_2D, 3, 64, 64, GL_RGB, GL_UNSIGNED_BYTE, image);
  glEnable(GL_TEXTURE_2D);
  glShadeModel(GL_SMOOTH);
  glClearColor(0.0f, 0.0f, 0.0f, 0.5f);
  glClearDepth(1.0f);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LEQUAL);
  glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
  glLightfv(GL_LIGHT1, GL_AMBIENT, ambient);
  glLightfv(GL_LIGHT1, GL_DIFFUSE, diffuse);
  /* Set under the identity modelview, this puts the light 2 units behind the eye, where it stays
     while the sphere turns. */
  glLightfv(GL_LIGHT1, GL_POSITION, position);
  glEnable(GL_LIGHT1);
  glEnable(GL_LIGHTING);
  quadric = gluNewQuadric();
  gluQuadricNormals(quadric, GLU_SMOOTH);
  gluQuadricTexture(quadric, GL_TRUE);
  buildFont();
  return TRUE;
}

static void draw(double fps) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -5.0f);
  glRotatef(rotX, 1.0f, 0.0f, 0.0f);
  glRotatef(rotY, 0.0f, 1.0f, 0.0f);
  /* The text at the end of the previous frame switched both of these off, so they are enabled
     again each time. */
  glEnable(GL_LIGHTING);
  glEnable(GL_TEXTURE_2D);
  gluSphere(quadric, 1.3, 32, 32);
  glDisable(GL_TEXTURE_2D);
  glDisable(GL_LIGHTING);
  glLoadIdentity();
  glTranslatef(0.0f, 0.0f, -1.0f);
  /* The raster position takes on the current colour when it is set, so the colour has to come
     first. */
  glColor3f(1.0f, 1.0f, 0.0f);
  /* This point must fall inside the view, or the whole text is dropped. At distance 1 the view
     reaches about 0.41 up and, at 320 by 240, 0.55 sideways. It is nearer than the sphere, so the
     text passes the depth test. */
  glRasterPos2f(-0.5f, 0.35f);
  glPrint("frame %d  %.1f fps", frames, fps);
}

/* Works from any stage of create, since each handle is tested first and cleared after. The order
   matters: the context goes before its device context, the window after both, and the class last. */
static void kill(void) {
  if (hRC) { wglMakeCurrent(NULL, NULL); wglDeleteContext(hRC); hRC = NULL; }
  if (hDC) { ReleaseDC(hWnd, hDC); hDC = NULL; }
  if (hWnd) { DestroyWindow(hWnd); hWnd = NULL; }
  UnregisterClassA("Viewer", hInstance);
}

static LRESULT CALLBACK WndProc(HWND w, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    /* The high word is nonzero when the window is minimized, so losing the focus alone does not
       stop the drawing. */
    case WM_ACTIVATE: active = !HIWORD(wParam); return 0;
    case WM_SYSCOMMAND:
      if (wParam == SC_SCREENSAVE || wParam == SC_MONITORPOWER) return 0;
      /* Other system commands go on to DefWindowProcA, which carries out moving, sizing and
         closing from the window's menu. */
      break;
    case WM_CLOSE: PostQuitMessage(0); return 0;
    case WM_KEYDOWN: keys[wParam] = TRUE; return 0;
    case WM_KEYUP: keys[wParam] = FALSE; return 0;
    case WM_SIZE: resize(LOWORD(lParam), HIWORD(lParam)); return 0;
    case WM_LBUTTONDOWN:
      dragging = TRUE; lastX = GET_X_LPARAM(lParam); lastY = GET_Y_LPARAM(lParam);
      /* With the capture, moves keep arriving when the pointer leaves the window. Coordinates can
         then be negative, which the signed GET_X_LPARAM preserves where LOWORD would turn -5 into
         65531. */
      SetCapture(w);
      return 0;
    case WM_LBUTTONUP: dragging = FALSE; ReleaseCapture(); return 0;
    case WM_MOUSEMOVE:
      if (dragging && (wParam & MK_LBUTTON)) {
        /* Half a degree per pixel: 20 pixels to the right add 10 to rotY. The last position is
           then updated, so each move adds only its own step. */
        rotY += (GET_X_LPARAM(lParam) - lastX) * 0.5f; rotX += (GET_Y_LPARAM(lParam) - lastY) * 0.5f;
        lastX = GET_X_LPARAM(lParam); lastY = GET_Y_LPARAM(lParam);
      }
      return 0;
  }
  return DefWindowProcA(w, msg, wParam, lParam);
}

static BOOL create(const char* title, int w, int h, int bits) {
  GLuint format;
  WNDCLASSA wc;
  DWORD exStyle = WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, style = WS_OVERLAPPEDWINDOW;
  RECT r;
  static PIXELFORMATDESCRIPTOR pfd = {sizeof(PIXELFORMATDESCRIPTOR), 1,
    PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA, 16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,
    16, 0, 0, PFD_MAIN_PLANE, 0, 0, 0, 0};
  r.left = 0; r.right = w; r.top = 0; r.bottom = h;
  hInstance = GetModuleHandle(NULL);
  /* wc is not zeroed beforehand, so every member has to be assigned here. */
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = (WNDPROC)WndProc;
  wc.cbClsExtra = 0; wc.cbWndExtra = 0; wc.hInstance = hInstance;
  wc.hIcon = LoadIcon(NULL, IDI_WINLOGO); wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hbrBackground = NULL; wc.lpszMenuName = NULL; wc.lpszClassName = "Viewer";
  if (!RegisterClassA(&wc)) { MessageBoxA(NULL, "Failed To Register The Window Class.", "ERROR", MB_OK | MB_ICONEXCLAMATION); return FALSE; }
  AdjustWindowRectEx(&r, style, FALSE, exStyle);
  /* Replaces the 16 colour bits in the initializer with the caller's depth; WinMain passes 32. */
  pfd.cColorBits = (BYTE)bits;
  if (!(hWnd = CreateWindowExA(exStyle, "Viewer", title, style | WS_CLIPSIBLINGS | WS_CLIPCHILDREN, 0, 0,
                               r.right - r.left, r.bottom - r.top, NULL, NULL, hInstance, NULL))) { kill(); return FALSE; }
  if (!(hDC = GetDC(hWnd))) { kill(); return FALSE; }
  if (!(format = ChoosePixelFormat(hDC, &pfd))) { kill(); return FALSE; }
  if (!SetPixelFormat(hDC, format, &pfd)) { kill(); return FALSE; }
  if (!(hRC = wglCreateContext(hDC))) { kill(); return FALSE; }
  if (!wglMakeCurrent(hDC, hRC)) { kill(); return FALSE; }
  ShowWindow(hWnd, SW_SHOW);
  SetForegroundWindow(hWnd);
  SetFocus(hWnd);
  resize(w, h);
  if (!init()) { kill(); return FALSE; }
  return TRUE;
}

int WINAPI WinMain(HINSTANCE inst, HINSTANCE prev, LPSTR cmd, int show) {
  MSG msg;
  LARGE_INTEGER freq, start, now;
  (void)inst; (void)prev; (void)cmd; (void)show;
  if (!create("Viewer", 320, 240, 32)) return 0;
  QueryPerformanceFrequency(&freq);
  QueryPerformanceCounter(&start);
  while (!done) {
    if (PeekMessageA(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) done = TRUE;
      else { TranslateMessage(&msg); DispatchMessageA(&msg); }
    } else if (active) {
      double secs;
      QueryPerformanceCounter(&now);
      secs = (double)(now.QuadPart - start.QuadPart) / (double)freq.QuadPart;
      /* Tested before drawing, so frames 0 to 29 are drawn and the pass that finds 30 ends the
         loop. */
      if (keys[VK_ESCAPE] || frames >= 30) done = TRUE;
      else {
        /* The rate is the average since the start: 15 frames in 0.5 seconds show as 30.0. The test
           avoids dividing by zero if no time has been measured yet. */
        draw(secs > 0 ? frames / secs : 0);
        SwapBuffers(hDC);
        frames++;
        rotY += 3;
      }
    }
  }
  gluDeleteQuadric(quadric);
  /* Has to come before kill, because deleting lists needs the context that kill destroys. */
  glDeleteLists(fontBase, 96);
  kill();
  printf("viewer: %d frames\n", frames);
  return (int)msg.wParam;
}
