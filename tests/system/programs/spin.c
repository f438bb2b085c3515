/* A double-buffered animation: a lit, textured cube compiled into a display
 * list turns a little each frame; the loop draws whenever no message is
 * waiting and shows each frame with SwapBuffers. The projection and the eye
 * come from the utility library. */
#include <windows.h>
#include <GL/gl.h>
#include <GL/glu.h>
#include <stdio.h>

/* Builds the window and its context once, then runs one loop that either handles a waiting message
   or, with none waiting, draws and shows a frame. createWindow fills the shared handles, then has
   init set up the lights, texture and display list, and resize the projection, all of which need
   the context current. After that, draw only has to place the eye, turn the model and call the
   list. WndProc ends the loop through done or a quit message. */
#define WIDTH 256
#define HEIGHT 256

static HDC hDC;
static HGLRC hRC;
static HWND hWnd;
static GLuint cube, texture;
static BOOL done;

static void makeTexture(void) {
  GLubyte checker[8][8][3];
  int s, t;
  for (t = 0; t < 8; t++)
    for (s = 0; s < 8; s++) {
      /* The low bit of s ^ t differs between neighbours: s=2, t=3 gives 1 and 255, while s=2, t=2
         gives 0 and 96. Blue is halved, to 127 or 48, which tints both shades yellow. */
      GLubyte c = ((s ^ t) & 1) ? 255 : 96;
      checker[t][s][0] = c;
      checker[t][s][1] = c;
      checker[t][s][2] = (GLubyte)(c / 2);
    }
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  /* Only level 0 is uploaded, and the default minifying filter needs mipmaps. Without this line
     the texture would be incomplete and the cube would draw untextured. */
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, checker);
  /* Modulate multiplies the texels by the lit colour, so the shading stays visible through the
     checker. */
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
}

/* Sends one quad and must be called between glBegin and glEnd. The corners in v must run
   counterclockwise seen from outside, or GL_CULL_FACE drops the face. The one normal holds for all
   four vertices. */
static void face(float nx, float ny, float nz, const float v[4][3]) {
  static const float st[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
  int i;
  glNormal3f(nx, ny, nz);
  for (i = 0; i < 4; i++) {
    glTexCoord2fv(st[i]);
    glVertex3fv(v[i]);
  }
}

static void makeCube(void) {
  static const float front[4][3] = {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}};
  static const float back[4][3] = {{1, -1, -1}, {-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}};
  static const float right[4][3] = {{1, -1, 1}, {1, -1, -1}, {1, 1, -1}, {1, 1, 1}};
  static const float left[4][3] = {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}};
  static const float top[4][3] = {{-1, 1, 1}, {1, 1, 1}, {1, 1, -1}, {-1, 1, -1}};
  static const float bottom[4][3] = {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}};
  cube = glGenLists(1);
  /* GL_COMPILE records the vertices without drawing them. Material, lights and texture binding are
     not in the list, so they come from whatever state is current when draw calls it. */
  glNewList(cube, GL_COMPILE);
  glBegin(GL_QUADS);
  face(0, 0, 1, front);
  face(0, 0, -1, back);
  face(1, 0, 0, right);
  face(-1, 0, 0, left);
  face(0, 1, 0, top);
  face(0, -1, 0, bottom);
  glEnd();
  glEndList();
}

static void init(void) {
  /* The last component, 0, makes this a direction, not a place. GL transforms it by the modelview
     current when it is set, here still the identity, so the light stays fixed to the eye while the
     cube turns. */
  static const GLfloat lightPos[4] = {2.0f, 3.0f, 4.0f, 0.0f};
  static const GLfloat white[4] = {1.0f, 1.0f, 1.0f, 1.0f};
  static const GLfloat ambient[4] = {0.2f, 0.2f, 0.2f, 1.0f};
  static const GLfloat orange[4] = {1.0f, 0.6f, 0.2f, 1.0f};
  glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glLightfv(GL_LIGHT0, GL_POSITION, lightPos);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glLightfv(GL_LIGHT0, GL_SPECULAR, white);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, ambient);
  glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, orange);
  glMaterialfv(GL_FRONT, GL_SPECULAR, white);
  glMaterialf(GL_FRONT, GL_SHININESS, 32.0f);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  makeTexture();
  glEnable(GL_TEXTURE_2D);
  makeCube();
}

static void resize(int width, int height) {
  /* A window can shrink to no height, and the aspect ratio below divides by it. */
  if (height == 0) height = 1;
  glViewport(0, 0, width, height);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  /* The cast keeps the fraction: 300 by 200 gives 1.5, where integer division would give 1. */
  gluPerspective(45.0, (double)width / height, 1.0, 20.0);
  /* draw loads its identity without choosing a matrix, so modelview must be left selected here. */
  glMatrixMode(GL_MODELVIEW);
}

static void draw(float angle) {
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glLoadIdentity();
  /* From 6 units away the cube, whose corners lie about 1.73 from its centre, spans depths of
     roughly 4.3 to 7.7, well inside the 1 to 20 range set by resize. */
  gluLookAt(0.0, 0.0, 6.0, 0.0, 0.0, 0.0, 0.0, 1.0, 0.0);
  /* The rotation given last acts on the vertices first: the cube spins about its own upright axis,
     and the result is then tilted 30 degrees towards the eye. */
  glRotatef(30.0f, 1.0f, 0.0f, 0.0f);
  glRotatef(angle, 0.0f, 1.0f, 0.0f);
  glCallList(cube);
}

LRESULT CALLBACK WndProc(HWND hwnd, UINT msg, WPARAM wParam, LPARAM lParam) {
  switch (msg) {
    case WM_SIZE:
      /* Creating the window can send this message before there is a context, when GL calls would
         have nothing to act on. createWindow calls resize itself once the context is current. */
      if (hRC) resize(LOWORD(lParam), HIWORD(lParam));
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) done = TRUE;
      return 0;
    case WM_CLOSE:
      /* Not passing this to DefWindowProc keeps the window alive until main has let go of the
         context and destroys it. */
      PostQuitMessage(0);
      return 0;
  }
  return DefWindowProc(hwnd, msg, wParam, lParam);
}

static BOOL createWindow(HINSTANCE instance) {
  WNDCLASSEX wc;
  PIXELFORMATDESCRIPTOR pfd = {
      sizeof(PIXELFORMATDESCRIPTOR), 1, PFD_DRAW_TO_WINDOW | PFD_SUPPORT_OPENGL | PFD_DOUBLEBUFFER, PFD_TYPE_RGBA,
      32, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 24, 0, 0, PFD_MAIN_PLANE, 0, 0, 0, 0};
  RECT rect = {0, 0, WIDTH, HEIGHT};
  DWORD style = WS_OVERLAPPEDWINDOW | WS_CLIPSIBLINGS | WS_CLIPCHILDREN;
  int format;

  ZeroMemory(&wc, sizeof wc);
  wc.cbSize = sizeof wc;
  wc.style = CS_HREDRAW | CS_VREDRAW | CS_OWNDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.hCursor = LoadCursor(NULL, IDC_ARROW);
  wc.hIcon = LoadIcon(NULL, IDI_WINLOGO);
  wc.lpszClassName = "SpinGL";
  if (!RegisterClassEx(&wc)) return FALSE;
  /* Grows the rectangle by the borders and caption so that the client area comes out at WIDTH by
     HEIGHT. Its left and top may turn negative, hence the differences below. */
  AdjustWindowRectEx(&rect, style, FALSE, WS_EX_APPWINDOW | WS_EX_WINDOWEDGE);
  hWnd = CreateWindowEx(WS_EX_APPWINDOW | WS_EX_WINDOWEDGE, "SpinGL", "Spinning cube", style, CW_USEDEFAULT,
                        CW_USEDEFAULT, rect.right - rect.left, rect.bottom - rect.top, NULL, NULL, instance, NULL);
  if (!hWnd || !(hDC = GetDC(hWnd))) return FALSE;
  /* The pixel format must be set before the context is created, and a window's format can be set
     only once. */
  if (!(format = ChoosePixelFormat(hDC, &pfd)) || !SetPixelFormat(hDC, format, &pfd)) return FALSE;
  if (!(hRC = wglCreateContext(hDC)) || !wglMakeCurrent(hDC, hRC)) return FALSE;
  ShowWindow(hWnd, SW_SHOW);
  SetForegroundWindow(hWnd);
  SetFocus(hWnd);
  init();
  resize(WIDTH, HEIGHT);
  return TRUE;
}

int main(void) {
  MSG msg;
  float angle = 20.0f;
  int frames = 0;
  DWORD start;
  LARGE_INTEGER frequency, before, after;
  char title[64];
  HINSTANCE instance = GetModuleHandle(NULL);

  if (!createWindow(instance)) {
    MessageBox(NULL, "Could not make the window and its context", "Error", MB_OK | MB_ICONERROR);
    return 1;
  }
  printf("vendor %s, renderer %s, version %s\n", (const char*)glGetString(GL_VENDOR),
         (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION));
  printf("glAddSwapHintRectWIN %s\n", wglGetProcAddress("glAddSwapHintRectWIN") ? "present" : "absent");
  start = GetTickCount();
  QueryPerformanceFrequency(&frequency);
  QueryPerformanceCounter(&before);
  while (!done) {
    /* One message is taken per pass, so a frame is drawn only when the queue is empty. */
    if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      if (msg.message == WM_QUIT) done = TRUE;
      else {
        TranslateMessage(&msg);
        DispatchMessage(&msg);
      }
    } else {
      draw(angle);
      SwapBuffers(hDC);
      angle += 5.0f;
      frames++;
      QueryPerformanceCounter(&after);
      /* Multiplying before dividing keeps the milliseconds: 25,000,000 ticks at 10,000,000 a
         second give 2500, not 2000. The longest text is 49 characters, which fits title. */
      wsprintf(title, "Spinning cube: %d frames, %d ms", frames,
               (int)((after.QuadPart - before.QuadPart) * 1000 / frequency.QuadPart));
      SetWindowText(hWnd, title);
    }
  }
  OutputDebugString("spin: the loop has ended\n");
  /* The unsigned difference stays right even if the tick count wraps to zero during the run. */
  printf("%d frames in %lu ms\n", frames, (unsigned long)(GetTickCount() - start));
  if (glGetError() != GL_NO_ERROR) return 2;
  /* The list and texture are deleted while their context is still current. The window must be gone
     before its class can be unregistered. */
  glDeleteLists(cube, 1);
  glDeleteTextures(1, &texture);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(hRC);
  ReleaseDC(hWnd, hDC);
  DestroyWindow(hWnd);
  UnregisterClass("SpinGL", instance);
  return (int)msg.wParam;
}
