/* The toolkit's calls as a program meets them, one case a run, named by the
 * first argument left after glutInit (the others go to glutInit):
 *   teapot   the texture coordinates of the solid and wire teapot, and a
 *            checker texture on it
 *   iconify  a window iconified from its first display, shown again when it
 *            is reported not visible, and ended at its second display
 *   modes    the buffers a window gets for display strings
 *   init     the initial window place and size glutInit leaves
 *   gldebug  a display that makes a GL error, run twice
 *   menu, entry   mouse messages posted to a window with a menu on its right
 *            button and a sub-window, each callback printing what it gets
 *   keys     key presses and releases posted to a window, each key callback
 *            printing what it gets
 *   modifiers  keys and buttons pressed with Shift, Ctrl and Alt held, each
 *            callback printing the modifiers it finds
 *   redisplay  a window and its sub-window posted, resized, minimized and
 *            shown one at a time, each display printing its window
 *   nulldisplay, nodisplay, overlay   calls that end the program */
#include <windows.h>
#include <GL/glut.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

static const char* kase = "";

/* The range of the texture coordinates the vertices in a feedback buffer of
 * GL_4D_COLOR_TEXTURE carry. */
static void ranges(const char* what, void (*shape)(GLdouble)) {
  static GLfloat fb[1 << 18];
  float lo[2] = {9, 9}, hi[2] = {-9, -9};
  int n, i = 0, k;
  glFeedbackBuffer(1 << 18, GL_4D_COLOR_TEXTURE, fb);
  glRenderMode(GL_FEEDBACK);
  shape(1);
  n = glRenderMode(GL_RENDER);
  while (i < n) {
    const int token = (int)fb[i++];
    int count = token == GL_POLYGON_TOKEN ? (int)fb[i++] : token == GL_POINT_TOKEN ? 1 : 2;
    for (; count--; i += 12)
      for (k = 0; k < 2; k++) {
        if (fb[i + 8 + k] < lo[k]) lo[k] = fb[i + 8 + k];
        if (fb[i + 8 + k] > hi[k]) hi[k] = fb[i + 8 + k];
      }
  }
  printf("%s teapot: s %g to %g, t %g to %g\n", what, lo[0], hi[0], lo[1], hi[1]);
}

static void teapot(void) {
  unsigned char tex[8][8][3], px[200 * 200 * 3];
  GLfloat current[4];
  int i, j, red = 0, white = 0;
  for (i = 0; i < 8; i++)
    for (j = 0; j < 8; j++) tex[i][j][0] = 255, tex[i][j][1] = tex[i][j][2] = (i ^ j) & 1 ? 255 : 0;
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  glPixelStorei(GL_PACK_ALIGNMENT, 1);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB, 8, 8, 0, GL_RGB, GL_UNSIGNED_BYTE, tex);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
  glOrtho(-2, 2, -2, 2, -2, 2);
  glTexCoord2f(0.25f, 0.5f);
  ranges("solid", glutSolidTeapot);
  ranges("wire", glutWireTeapot);
  glGetFloatv(GL_CURRENT_TEXTURE_COORDS, current);
  printf("current texture coordinate %g %g\n", current[0], current[1]);
  glEnable(GL_TEXTURE_2D);
  glClear(GL_COLOR_BUFFER_BIT);
  glutSolidTeapot(1);
  glReadPixels(0, 0, 200, 200, GL_RGB, GL_UNSIGNED_BYTE, px);
  for (i = 0; i < 200 * 200; i++) {
    red |= px[3 * i] > 200 && px[3 * i + 1] < 50;
    white |= px[3 * i] > 200 && px[3 * i + 1] > 200;
  }
  printf("textured teapot: red %d, white %d\n", red, white);
  exit(0);
}

static void iconifyDisplay(void) {
  static int n;
  printf("display %d %d\n", glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT));
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
  if (++n == 2) exit(0);
  glutIconifyWindow();
}

static void reshape(int w, int h) {
  printf("reshape %d %d\n", w, h);
  glViewport(0, 0, w, h);
}

static void visibility(int state) {
  printf("visibility %s\n", state == GLUT_VISIBLE ? "visible" : "not visible");
  if (state == GLUT_NOT_VISIBLE) glutShowWindow();
}

static void modes(void) {
  static const char* strings[] = {"rgb double depth acc", "rgba single acca", "rgb alpha stencil>=1 depth=16",
                                  "rgba double stereo num=1 conformant", "rgb double samples=4"};
  unsigned i;
  for (i = 0; i < sizeof strings / sizeof *strings; i++) {
    int win;
    glutInitDisplayString(strings[i]);
    win = glutCreateWindow(strings[i]);
    glAccum(GL_ACCUM, 0.5f);
    printf("%s: mode 0x%x, accum %d %d, alpha %d, depth %d, stencil %d, double %d, stereo %d, samples %d, "
           "glAccum error 0x%x\n",
           strings[i], glutGet(GLUT_INIT_DISPLAY_MODE), glutGet(GLUT_WINDOW_ACCUM_RED_SIZE),
           glutGet(GLUT_WINDOW_ACCUM_ALPHA_SIZE), glutGet(GLUT_WINDOW_ALPHA_SIZE), glutGet(GLUT_WINDOW_DEPTH_SIZE) > 0,
           glutGet(GLUT_WINDOW_STENCIL_SIZE) > 0, glutGet(GLUT_WINDOW_DOUBLEBUFFER), glutGet(GLUT_WINDOW_STEREO),
           glutGet(GLUT_WINDOW_NUM_SAMPLES), glGetError());
    glutDestroyWindow(win);
  }
}

static void display(void) {
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
}

static void badDisplay(void) {
  static int n;
  glEnable(0x1234);
  if (++n == 2) exit(0);
  glutPostRedisplay();
}

/* A mouse message for the window (1 the top-level one, 2 its sub-window). */
struct Posted {
  int window;
  UINT message;
  WPARAM buttons;
  int x, y;
};

/* The right press with its menu attached pops the menu up; its release takes
 * it down, and the menu is detached then; the next right press is the
 * window's. The left button has no menu, but while the menu is up the
 * mouse is the menu's. */
static const struct Posted menuInput[] = {
    {1, WM_RBUTTONDOWN, MK_RBUTTON, 10, 10},
    {1, WM_MOUSEMOVE, MK_RBUTTON, 20, 10},
    {1, WM_LBUTTONDOWN, MK_LBUTTON | MK_RBUTTON, 20, 10},
    {1, WM_LBUTTONUP, MK_RBUTTON, 20, 10},
    {1, WM_RBUTTONUP, 0, 20, 10},
    {1, WM_RBUTTONDOWN, MK_RBUTTON, 30, 10},
    {1, WM_RBUTTONUP, 0, 30, 10},
    {1, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5},
    {1, WM_LBUTTONUP, 0, 5, 5},
    {0}};
/* The pointer over the window, into its sub-window and back, then dragged out
 * of the window's client area and back in. */
static const struct Posted entryInput[] = {
    {1, WM_MOUSEMOVE, 0, 10, 10},  {1, WM_MOUSEMOVE, 0, 12, 10},          {2, WM_MOUSEMOVE, 0, 2, 2},
    {1, WM_MOUSEMOVE, 0, 10, 20},  {1, WM_LBUTTONDOWN, MK_LBUTTON, 10, 20}, {1, WM_MOUSEMOVE, MK_LBUTTON, -5, 20},
    {1, WM_LBUTTONUP, 0, -5, 20},  {1, WM_MOUSEMOVE, 0, 10, 20},          {0}};

/* Character keys, a special key and Delete pressed and released (the
 * release with its previous-state and transition bits); the press of F comes
 * to the keyboard callback as the character the window manager makes of it. */
static const struct Posted keysInput[] = {
    {1, WM_KEYDOWN, 'F', 1, 0},     {1, WM_KEYUP, 'F', 1, 0xC000},     {1, WM_KEYDOWN, VK_ESCAPE, 1, 0},
    {1, WM_KEYUP, VK_ESCAPE, 1, 0xC000}, {1, WM_KEYDOWN, VK_F1, 1, 0}, {1, WM_KEYUP, VK_F1, 1, 0xC000},
    {1, WM_KEYDOWN, VK_DELETE, 1, 0}, {0}};

/* Shift held over F (released while held) and a left click, Ctrl over A,
 * Ctrl and Alt over a right click, Alt over X, then none over F1. */
static const struct Posted modifiersInput[] = {
    {1, WM_KEYDOWN, VK_SHIFT, 1, 0x2A},     {1, WM_KEYDOWN, 'F', 1, 0},
    {1, WM_LBUTTONDOWN, MK_LBUTTON, 5, 5},  {1, WM_LBUTTONUP, 0, 5, 5},
    {1, WM_KEYUP, 'F', 1, 0xC000},          {1, WM_KEYUP, VK_SHIFT, 1, 0xC02A},
    {1, WM_KEYDOWN, VK_CONTROL, 1, 0},      {1, WM_KEYDOWN, 'A', 1, 0},
    {1, WM_SYSKEYDOWN, VK_MENU, 1, 0x2000}, {1, WM_RBUTTONDOWN, MK_RBUTTON, 6, 6},
    {1, WM_RBUTTONUP, 0, 6, 6},             {1, WM_SYSKEYUP, VK_MENU, 1, 0xE000},
    {1, WM_KEYUP, 'A', 1, 0xC000},          {1, WM_KEYUP, VK_CONTROL, 1, 0xC000},
    {1, WM_SYSKEYDOWN, VK_MENU, 1, 0x2000}, {1, WM_SYSKEYDOWN, 'X', 1, 0x2000},
    {1, WM_SYSKEYUP, 'X', 1, 0xE000},       {1, WM_SYSKEYUP, VK_MENU, 1, 0xE000},
    {1, WM_KEYDOWN, VK_F1, 1, 0},           {0}};

static int windows[3];

static HWND handleOf(int window) {
  glutSetWindow(windows[window]);
  return WindowFromDC(wglGetCurrentDC());
}

static void postInput(void) {
  const struct Posted* p = !strcmp(kase, "menu")        ? menuInput
                           : !strcmp(kase, "keys")      ? keysInput
                           : !strcmp(kase, "modifiers") ? modifiersInput
                                                        : entryInput;
  static int posted;
  display();
  if (posted++) return;
  for (; p->window; p++) PostMessageA(handleOf(p->window), p->message, p->buttons, MAKELPARAM(p->x, p->y));
  PostMessageA(handleOf(1), WM_CLOSE, 0, 0);
}

static void mouse(int button, int state, int x, int y) {
  printf("mouse %d: %d %s at %d %d\n", glutGetWindow(), button, state == GLUT_DOWN ? "down" : "up", x, y);
}
static void motion(int x, int y) { printf("motion %d: %d %d\n", glutGetWindow(), x, y); }
static void passive(int x, int y) { printf("passive %d: %d %d\n", glutGetWindow(), x, y); }
static void entry(int state) { printf("entry %d: %s\n", glutGetWindow(), state == GLUT_ENTERED ? "entered" : "left"); }
static void menuChoice(int value) { printf("menu choice %d\n", value); }
static void menuStatus(int status, int x, int y) {
  printf("menu %d %s in %d at %d %d\n", glutGetMenu(), status == GLUT_MENU_IN_USE ? "in use" : "not in use",
         glutGetWindow(), x, y);
  if (status == GLUT_MENU_NOT_IN_USE) glutDetachMenu(GLUT_RIGHT_BUTTON);
}

/* A sub-window in the corner of the current window. */
static void withSubWindow(void (*windowDisplay)(void), void (*subDisplay)(void)) {
  windows[1] = glutGetWindow();
  glutDisplayFunc(windowDisplay);
  windows[2] = glutCreateSubWindow(windows[1], 150, 50, 40, 40);
  glutDisplayFunc(subDisplay);
}

/* The window's callbacks of mouse input, and its sub-window's; the menu
 * made after the attached one is the current menu. */
static void mouseInput(void) {
  int i;
  withSubWindow(postInput, display);
  for (i = 1; i <= 2; i++) {
    glutSetWindow(windows[i]);
    glutMouseFunc(mouse);
    glutMotionFunc(motion);
    glutPassiveMotionFunc(passive);
    glutEntryFunc(entry);
  }
  glutSetWindow(windows[1]);
  glutCreateMenu(menuChoice);
  glutAddMenuEntry("item", 1);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  glutCreateMenu(menuChoice);
  glutMenuStatusFunc(menuStatus);
}

static void keyboard(unsigned char key, int x, int y) { printf("keyboard %d down\n", key); }
static void keyboardUp(unsigned char key, int x, int y) { printf("keyboard %d up\n", key); }
static void special(int key, int x, int y) { printf("special %d down\n", key); }
static void specialUp(int key, int x, int y) { printf("special %d up\n", key); }

static void keyboardModifiers(unsigned char key, int x, int y) {
  printf("keyboard %d down, modifiers %d\n", key, glutGetModifiers());
}
static void keyboardUpModifiers(unsigned char key, int x, int y) {
  printf("keyboard %d up, modifiers %d\n", key, glutGetModifiers());
}
static void mouseModifiers(int button, int state, int x, int y) {
  printf("mouse %d %s, modifiers %d\n", button, state == GLUT_DOWN ? "down" : "up", glutGetModifiers());
}
static void specialModifiers(int key, int x, int y) { printf("special %d down, modifiers %d\n", key, glutGetModifiers()); }

static void damagedDisplay(void) {
  printf("display %d, damaged %d\n", glutGetWindow(), glutLayerGet(GLUT_NORMAL_DAMAGED));
  display();
}

/* One change a pass of the main loop, after the displays the one before
 * asked for have run. */
static void redisplaySteps(void) {
  static int step;
  switch (step++) {
    case 0: printf("post 1\n"); glutSetWindow(windows[1]); glutPostRedisplay(); break;
    case 1: printf("post 2\n"); glutSetWindow(windows[2]); glutPostRedisplay(); break;
    case 2: printf("resize 2\n"); glutSetWindow(windows[2]); glutReshapeWindow(30, 20); break;
    case 3: printf("resize 1\n"); glutSetWindow(windows[1]); glutReshapeWindow(190, 90); break;
    case 4: printf("minimize 1\n"); glutSetWindow(windows[1]); glutIconifyWindow(); break;
    case 5: printf("show 1\n"); glutSetWindow(windows[1]); glutShowWindow(); break;
    default: exit(0);
  }
}

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  kase = argc > 1 ? argv[1] : "";
  if (!strcmp(kase, "init")) {
    printf("init at %d %d, size %d %d\n", glutGet(GLUT_INIT_WINDOW_X), glutGet(GLUT_INIT_WINDOW_Y),
           glutGet(GLUT_INIT_WINDOW_WIDTH), glutGet(GLUT_INIT_WINDOW_HEIGHT));
    return 0;
  }
  glutInitWindowSize(200, 100);
  if (!strcmp(kase, "modes")) {
    modes();
    return 0;
  }
  if (!strcmp(kase, "teapot")) glutInitWindowSize(200, 200);
  glutCreateWindow(kase);
  if (!strcmp(kase, "teapot")) glutDisplayFunc(teapot);
  if (!strcmp(kase, "iconify")) {
    glutDisplayFunc(iconifyDisplay);
    glutReshapeFunc(reshape);
    glutVisibilityFunc(visibility);
  }
  if (!strcmp(kase, "gldebug")) glutDisplayFunc(badDisplay);
  if (!strcmp(kase, "menu") || !strcmp(kase, "entry")) mouseInput();
  if (!strcmp(kase, "keys")) {
    windows[1] = glutGetWindow();
    glutDisplayFunc(postInput);
    glutKeyboardFunc(keyboard);
    glutKeyboardUpFunc(keyboardUp);
    glutSpecialFunc(special);
    glutSpecialUpFunc(specialUp);
  }
  if (!strcmp(kase, "modifiers")) {
    windows[1] = glutGetWindow();
    glutDisplayFunc(postInput);
    glutKeyboardFunc(keyboardModifiers);
    glutKeyboardUpFunc(keyboardUpModifiers);
    glutMouseFunc(mouseModifiers);
    glutSpecialFunc(specialModifiers);
  }
  if (!strcmp(kase, "redisplay")) {
    withSubWindow(damagedDisplay, damagedDisplay);
    glutIdleFunc(redisplaySteps);
  }
  if (!strcmp(kase, "overlay")) {
    glutDisplayFunc(display);
    glutEstablishOverlay();
  }
  if (!strcmp(kase, "nulldisplay")) glutDisplayFunc(NULL);
  printf("%s: in the main loop\n", kase);
  fflush(stdout);
  glutMainLoop();
  return 1;
}
