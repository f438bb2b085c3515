/* Two threads, two windows, two contexts sharing one texture and one set of
 * display lists through wglShareLists. Both draw at once from the shared
 * lists and check every frame they draw; each also makes and deletes lists
 * of its own the while; the second thread deletes lists that the first is
 * calling in every frame. At the end both see the same names: the deleted
 * lists are gone, the lists the second thread made for the first are there,
 * and the texture and the lists that were kept draw as they did. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include "rgba_format.h"

#define SIZE 128
#define KEPT 4
#define DOOMED 4
#define ROUNDS 100
#define LAYERS 100 /* squares in each doomed list: calls that take a while */

typedef struct {
  HWND window;
  HDC dc;
  HGLRC rc;
} View;

static View first, second;
static GLuint texture, picture, kept[KEPT], theirs[KEPT], doomed[DOOMED], made;
#define REPEAT 20 /* calls of each thread's own row of lists in a frame */
static GLuint firstCalls[KEPT * REPEAT], secondCalls[KEPT * REPEAT];
static HANDLE firstDrawing, doneDeleting;
static CRITICAL_SECTION countLock;
static int badFrames, frames;

static const GLubyte texels[2][2][3] = {{{255, 0, 0}, {0, 255, 0}}, {{0, 0, 255}, {255, 255, 255}}};
/* The first thread's row of lists and the second's, in one place. */
static const GLubyte keptColours[KEPT][3] = {{255, 255, 0}, {0, 255, 255}, {255, 0, 255}, {0, 255, 0}};
static const GLubyte theirColours[KEPT][3] = {{0, 0, 255}, {255, 0, 0}, {255, 255, 255}, {255, 255, 0}};

static void square(int x, int y, int size) { glRecti(x, y, x + size, y + size); }

static void viewport(void) {
  glViewport(0, 0, SIZE, SIZE);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(0, SIZE, 0, SIZE, -1, 1);
  glMatrixMode(GL_MODELVIEW);
}

/* The shared objects, made in the first context. */
static void makeShared(void) {
  int i;
  glGenTextures(1, &texture);
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 2, 2, 0, GL_RGB, GL_UNSIGNED_BYTE, texels);
  picture = glGenLists(1);
  glNewList(picture, GL_COMPILE); /* the texture on the square (8, 8) to (56, 56) */
  glBindTexture(GL_TEXTURE_2D, texture);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_TEXTURE_2D);
  glColor3ub(255, 255, 255);
  glBegin(GL_QUADS);
  glTexCoord2f(0, 0), glVertex2i(8, 8);
  glTexCoord2f(1, 0), glVertex2i(56, 8);
  glTexCoord2f(1, 1), glVertex2i(56, 56);
  glTexCoord2f(0, 1), glVertex2i(8, 56);
  glEnd();
  glDisable(GL_TEXTURE_2D);
  glEndList();
  kept[0] = glGenLists(KEPT);
  theirs[0] = glGenLists(KEPT);
  for (i = 0; i < KEPT; i++) {
    kept[i] = kept[0] + i;
    glNewList(kept[i], GL_COMPILE);
    glColor3ubv(keptColours[i]);
    square(8 + i * 28, 72, 20);
    glEndList();
    theirs[i] = theirs[0] + i;
    glNewList(theirs[i], GL_COMPILE);
    glColor3ubv(theirColours[i]);
    square(8 + i * 28, 72, 20);
    glEndList();
  }
  for (i = 0; i < KEPT * REPEAT; i++) {
    firstCalls[i] = kept[i % KEPT];
    secondCalls[i] = theirs[i % KEPT];
  }
  doomed[0] = glGenLists(DOOMED);
  for (i = 0; i < DOOMED; i++) {
    int layer;
    doomed[i] = doomed[0] + i;
    glNewList(doomed[i], GL_COMPILE);
    glColor3ub(255, 0, 255);
    for (layer = 0; layer < LAYERS; layer++) square(8 + i * 28, 100, 20);
    glEndList();
  }
}

static char firstBad[160]; /* what the first wrong frame showed */

static int is(int x, int y, const GLubyte* rgb) {
  GLubyte p[3];
  glReadPixels(x, y, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, p);
  if (p[0] == rgb[0] && p[1] == rgb[1] && p[2] == rgb[2]) return 1;
  EnterCriticalSection(&countLock);
  if (!firstBad[0])
    sprintf(firstBad, "frame %d of thread %lu: (%d, %d) is %d %d %d, not %d %d %d", frames, (unsigned long)GetCurrentThreadId(),
            x, y, p[0], p[1], p[2], rgb[0], rgb[1], rgb[2]);
  LeaveCriticalSection(&countLock);
  return 0;
}

/* The texture's four texels in the quarters of its square, the kept squares
 * in their colours, and a list of the thread's own at (72, 8) in its colour. */
static int drawAndCheck(const GLubyte* own, const GLuint* calls, const GLubyte (*row)[3]) {
  static const GLubyte black[3] = {0, 0, 0};
  GLuint mine = glGenLists(1);
  int ok, i;
  glNewList(mine, GL_COMPILE);
  glColor3ubv(own);
  square(72, 8, 48);
  glEndList();
  glClear(GL_COLOR_BUFFER_BIT);
  glCallList(picture);
  glCallLists(KEPT * REPEAT, GL_UNSIGNED_INT, calls);
  glCallLists(DOOMED, GL_UNSIGNED_INT, doomed);
  glCallList(mine);
  glFinish();
  ok = is(20, 20, texels[0][0]) && is(44, 20, texels[0][1]) && is(20, 44, texels[1][0]) && is(44, 44, texels[1][1]) &&
       is(96, 32, own) && is(64, 64, black);
  for (i = 0; i < KEPT; i++) ok = ok && is(18 + i * 28, 82, row[i]);
  glDeleteLists(mine, 1); /* its name may be the other thread's next one at once */
  EnterCriticalSection(&countLock);
  frames++;
  if (!ok) badFrames++;
  LeaveCriticalSection(&countLock);
  return ok;
}

static DWORD WINAPI secondThread(LPVOID unused) {
  static const GLubyte own[3] = {0, 255, 255};
  int round;
  if (!wglMakeCurrent(second.dc, second.rc)) return 1;
  viewport();
  WaitForSingleObject(firstDrawing, INFINITE);
  for (round = 0; round < ROUNDS; round++) {
    drawAndCheck(own, secondCalls, theirColours);
    if (round % 25 == 24) SwapBuffers(second.dc); /* the checks read the back buffer */
    if (round % 20 == 10 && round / 20 < DOOMED) glDeleteLists(doomed[round / 20], 1);
  }
  made = glGenLists(1);
  glNewList(made, GL_COMPILE);
  glColor3ub(255, 255, 0);
  square(96, 100, 20);
  glEndList();
  SetEvent(doneDeleting);
  wglMakeCurrent(NULL, NULL);
  return 0;
}

/* The work has a fixed length: a user closing a window early only hurries
 * it on. */
static BOOL closing;
LRESULT CALLBACK WndProc(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_CLOSE) {
    closing = TRUE;
    return 0;
  }
  return DefWindowProc(hWnd, message, wParam, lParam);
}

static BOOL open(View* v, int x) {
  v->window = CreateWindow("Shared", "Shared", WS_OVERLAPPEDWINDOW | WS_VISIBLE, x, 0, SIZE, SIZE, NULL, NULL,
                           NULL, NULL);
  v->dc = GetDC(v->window);
  return setRgbaFormat(v->dc, 24, 0) && (v->rc = wglCreateContext(v->dc)) != NULL;
}

int main(void) {
  static const GLubyte own[3] = {255, 255, 255}, yellow[3] = {255, 255, 0}, black[3] = {0, 0, 0};
  HANDLE thread;
  MSG msg;
  DWORD code = 1;
  int i, gone = 1, ok;
  WNDCLASS wc;

  memset(&wc, 0, sizeof wc);
  wc.lpfnWndProc = WndProc;
  wc.hInstance = GetModuleHandle(NULL);
  wc.lpszClassName = "Shared";
  RegisterClass(&wc);
  if (!open(&first, 0) || !open(&second, 140)) return 1;
  if (!wglShareLists(first.rc, second.rc)) {
    printf("wglShareLists failed\n");
    return 1;
  }
  InitializeCriticalSection(&countLock);
  doneDeleting = CreateEvent(NULL, TRUE, FALSE, NULL);
  firstDrawing = CreateEvent(NULL, TRUE, FALSE, NULL);
  wglMakeCurrent(first.dc, first.rc);
  viewport();
  makeShared();
  thread = CreateThread(NULL, 0, secondThread, NULL, 0, NULL);
  for (i = 0; WaitForSingleObject(doneDeleting, 0) == WAIT_TIMEOUT; i++) {
    while (PeekMessage(&msg, NULL, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    drawAndCheck(own, firstCalls, keptColours);
    SetEvent(firstDrawing);
    if (i % 25 == 24) SwapBuffers(first.dc);
  }
  WaitForSingleObject(thread, INFINITE);
  GetExitCodeThread(thread, &code);
  CloseHandle(thread);

  /* What the first context sees now. */
  for (i = 0; i < DOOMED; i++) gone = gone && (!glIsList(doomed[i]) || doomed[i] == made);  /* a name may be reused */
  ok = drawAndCheck(own, firstCalls, keptColours);
  glCallList(made);
  glFinish();
  ok = ok && is(106, 110, yellow) && is(18, 110, black) && glIsList(made) && glIsList(picture);
  SwapBuffers(first.dc);
  printf("%s%d frames, %d bad; deleted lists %s; the second thread's list %s; final frame %s; second thread %lu\n",
         closing ? "closed; " : "", frames, badFrames, gone ? "gone" : "still there", glIsList(made) ? "shared" : "missing",
         ok ? "right" : "wrong", (unsigned long)code);
  if (firstBad[0]) printf("first wrong: %s\n", firstBad);
  glDeleteLists(picture, 1);
  glDeleteLists(kept[0], KEPT);
  glDeleteLists(theirs[0], KEPT);
  glDeleteLists(made, 1);
  glDeleteTextures(1, &texture);
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(second.rc);
  wglDeleteContext(first.rc);
  DestroyWindow(second.window);
  DestroyWindow(first.window);
  CloseHandle(doneDeleting);
  CloseHandle(firstDrawing);
  DeleteCriticalSection(&countLock);
  return badFrames == 0 && gone && ok && code == 0 ? 0 : 2;
}
