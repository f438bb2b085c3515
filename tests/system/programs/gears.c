/* Three meshing gears turning at the pace of the multimedia clock: each gear
 * is a display list, lit by one directional light; the loop draws whenever no
 * message is waiting, swaps, and reports its frame rate when the user has
 * closed the window. The eye looks straight down the z axis, 20 units away. */
#include <windows.h>
#include <mmsystem.h>
#include <GL/gl.h>
#include <math.h>
#include <stdio.h>
#include "rgba_format.h"

#define SIZE 300

static HWND window;
static HDC dc;
static HGLRC rc;
static GLuint gears[3];
/* Cleared by WndProc and polled by the loop in WinMain, which then does the cleanup. */
static BOOL running = TRUE;

/* A gear of the given hole radius, pitch radius, thickness and teeth, facing
 * +z, its faces at z = +-width / 2. */
static void gear(float inner, float outer, float width, int teeth, float depth) {
  /* r1 is the radius at the foot of the teeth and r2 at their tips: outer 4 and depth 0.7 give
     3.65 and 4.35. A tooth and its gap share one step, cut into quarters; with 20 teeth these are
     18 and 4.5 degrees. */
  const float r0 = inner, r1 = outer - depth / 2, r2 = outer + depth / 2, half = width / 2;
  const float step = 2.0f * 3.14159265f / teeth, quarter = step / 4;
  int i;

  glShadeModel(GL_FLAT);
  glNormal3f(0, 0, 1);
  glBegin(GL_QUAD_STRIP); /* front ring */
  /* One pair more than there are teeth, so that the strip returns to its first angle and closes
     the ring. */
  for (i = 0; i <= teeth; i++) {
    float a = i * step;
    glVertex3f(r0 * cosf(a), r0 * sinf(a), half);
    glVertex3f(r1 * cosf(a), r1 * sinf(a), half);
  }
  glEnd();
  glBegin(GL_QUADS); /* front of the teeth */
  for (i = 0; i < teeth; i++) {
    /* A tooth rises from r1 to r2 over the first quarter, stays at r2 over the second and falls
       back over the third; the fourth is the gap. */
    float a = i * step;
    glVertex3f(r1 * cosf(a), r1 * sinf(a), half);
    glVertex3f(r2 * cosf(a + quarter), r2 * sinf(a + quarter), half);
    glVertex3f(r2 * cosf(a + 2 * quarter), r2 * sinf(a + 2 * quarter), half);
    glVertex3f(r1 * cosf(a + 3 * quarter), r1 * sinf(a + 3 * quarter), half);
  }
  glEnd();
  glNormal3f(0, 0, -1);
  glBegin(GL_QUAD_STRIP); /* back ring */
  for (i = 0; i <= teeth; i++) {
    float a = i * step;
    /* The outer vertex comes first here, the reverse of the front, so that the face is
       counterclockwise seen from behind; face culling would drop it otherwise. The teeth's backs
       are reversed for the same reason. */
    glVertex3f(r1 * cosf(a), r1 * sinf(a), -half);
    glVertex3f(r0 * cosf(a), r0 * sinf(a), -half);
  }
  glEnd();
  glBegin(GL_QUADS); /* back of the teeth */
  for (i = 0; i < teeth; i++) {
    float a = i * step;
    glVertex3f(r1 * cosf(a + 3 * quarter), r1 * sinf(a + 3 * quarter), -half);
    glVertex3f(r2 * cosf(a + 2 * quarter), r2 * sinf(a + 2 * quarter), -half);
    glVertex3f(r2 * cosf(a + quarter), r2 * sinf(a + quarter), -half);
    glVertex3f(r1 * cosf(a), r1 * sinf(a), -half);
  }
  glEnd();
  glBegin(GL_QUAD_STRIP); /* the teeth's outer walls */
  for (i = 0; i < teeth; i++) {
    float a = i * step, k;
    for (k = 0; k < 4; k++) {
      /* k is a float but holds small whole numbers exactly, so these comparisons are reliable. */
      float b = a + k * quarter, r = (k == 1 || k == 2) ? r2 : r1;
      glNormal3f(cosf(b), sinf(b), 0);
      glVertex3f(r * cosf(b), r * sinf(b), half);
      glVertex3f(r * cosf(b), r * sinf(b), -half);
    }
  }
  /* The loop ends at the foot of the last tooth; this pair at angle 0 closes the last gap. */
  glVertex3f(r1, 0, half);
  glVertex3f(r1, 0, -half);
  glEnd();
  /* Smooth shading blends the normals around the hole so that it looks round. The shade model is
     recorded in the list, so each gear has to set flat again at its start. */
  glShadeModel(GL_SMOOTH);
  glBegin(GL_QUAD_STRIP); /* the hole's wall */
  for (i = 0; i <= teeth; i++) {
    float a = i * step;
    glNormal3f(-cosf(a), -sinf(a), 0);
    glVertex3f(r0 * cosf(a), r0 * sinf(a), -half);
    glVertex3f(r0 * cosf(a), r0 * sinf(a), half);
  }
  glEnd();
}

static void init(void) {
  static const GLfloat light[4] = {5, 5, 10, 0};
  static const GLfloat white[4] = {1, 1, 1, 1};
  static const GLfloat colours[3][4] = {{0.8f, 0.1f, 0, 1}, {0, 0.8f, 0.2f, 1}, {0.2f, 0.2f, 1, 1}};
  static const float shape[3][5] = {{1.0f, 4.0f, 1.0f, 20, 0.7f}, {0.5f, 2.0f, 2.0f, 10, 0.7f},
                                    {1.3f, 2.0f, 0.5f, 10, 0.7f}};
  int i;
  /* A light's position is transformed by the modelview matrix current at this call. That is still
     the identity here, so the light stays fixed to the eye while the gears turn. The last
     component, 0, makes it a direction. */
  glLightfv(GL_LIGHT0, GL_POSITION, light);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_CULL_FACE);
  glEnable(GL_DEPTH_TEST);
  /* The columns of shape are gear's arguments in order, with the tooth count kept as a float and
     cast back. */
  for (i = 0; i < 3; i++) {
    gears[i] = glGenLists(1);
    glNewList(gears[i], GL_COMPILE);
    glMaterialfv(GL_FRONT, GL_AMBIENT_AND_DIFFUSE, colours[i]);
    gear(shape[i][0], shape[i][1], shape[i][2], (int)shape[i][3], shape[i][4]);
    glEndList();
  }
  glViewport(0, 0, SIZE, SIZE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glFrustum(-1, 1, -1, 1, 5, 60);
  /* draw relies on this mode being left current; it loads its matrices without selecting one. */
  glMatrixMode(GL_MODELVIEW);
}

static void draw(float angle) {
  static const float place[3][3] = {{-3, -2, 1}, {3.1f, -2, -2}, {-1.6f, 3.0f, -2}};
  static const float phase[3] = {0, -9, -25};
  int i;
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  /* The third column of place is a speed factor, and phase a fixed start in degrees. Factor times
     teeth has the same size for each gear, so teeth pass at one rate: at angle 18 the first gear
     has turned 18 degrees, one of its 20 teeth, and the others 36 degrees backwards, one of their
     10. */
  for (i = 0; i < 3; i++) {
    glLoadIdentity();
    glTranslatef(0, 0, -20);
    glTranslatef(place[i][0], place[i][1], 0);
    /* The rotation is issued last and so applies to the vertices first: the gear spins about its
       own axis before it is moved into place. */
    glRotatef(place[i][2] * angle + phase[i], 0, 0, 1);
    glCallList(gears[i]);
  }
}

LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_CLOSE:
      /* Not passing the message on keeps DefWindowProc from destroying the window while the loop
         may still draw into it. */
      running = FALSE;
      return 0;
    case WM_KEYDOWN:
      if (wParam == VK_ESCAPE) running = FALSE;
      return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

int WINAPI WinMain(HINSTANCE instance, HINSTANCE previous, LPSTR commandLine, int show) {
  WNDCLASS wc;
  TIMECAPS caps;
  MSG msg;
  DWORD start, last;
  int frames = 0;
  UINT period = 1;

  memset(&wc, 0, sizeof wc);
  wc.style = CS_OWNDC;
  wc.lpfnWndProc = WndProc;
  wc.hInstance = instance;
  wc.lpszClassName = "Gears";
  RegisterClass(&wc);
  window = CreateWindow("Gears", "Gears", WS_TILEDWINDOW | WS_CLIPCHILDREN | WS_CLIPSIBLINGS, 0, 0, SIZE, SIZE,
                        NULL, NULL, instance, NULL);
  dc = GetDC(window);
  if (!setRgbaFormat(dc, 24, 16) || !(rc = wglCreateContext(dc)) ||
      !wglMakeCurrent(dc, rc)) {
    MessageBox(window, "No OpenGL context", "Gears", MB_OK);
    return 1;
  }
  /* The timer period is 1 ms or the device's minimum if that is larger. timeEndPeriod must later
     get the same value. */
  if (timeGetDevCaps(&caps, sizeof caps) == TIMERR_NOERROR && caps.wPeriodMin > period) period = caps.wPeriodMin;
  timeBeginPeriod(period);
  init();
  ShowWindow(window, show);
  start = last = timeGetTime();
  while (running) {
    if (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) {
      TranslateMessage(&msg);
      DispatchMessage(&msg);
    } else {
      DWORD now = timeGetTime();
      /* Equal readings are accepted, since two frames can fall within one millisecond. */
      if (now < last) {
        printf("the clock went back\n");
        return 3;
      }
      last = now;
      /* The angle follows elapsed time and not the frame count: 0.05 degrees a millisecond turns
         the first gear once in 7.2 seconds at any frame rate. */
      draw((now - start) * 0.05f);
      SwapBuffers(dc);
      frames++;
    }
  }
  timeEndPeriod(period);
  printf("%d frames in %lu ms\n", frames, (unsigned long)(timeGetTime() - start));
  /* An error flag stays set until it is read, so one query covers init and every frame. It must
     come while the context is still current. */
  if (glGetError() != GL_NO_ERROR) return 2;
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
  return 0;
}
