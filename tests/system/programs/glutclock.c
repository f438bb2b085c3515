/* A toolkit sample with timers, menus and text: three timers set at once
 * fire in the order of their delays, each asking for a new picture; a menu
 * with a sub-menu is attached to the right button (no one opens it); each
 * picture is a lit sphere under an orthographic overlay of text, a line in
 * each bitmap font (yellow) and one in each stroke font (green). The
 * program checks what the toolkit reports of its window, menus and fonts,
 * and says which timers fired when it ends. */
#include <GL/glut.h>
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

/* main checks the toolkit's state and its menus at once, then sets the timers and enters the main
   loop, where callbacks do the rest. Timers add their numbers to a shared string and post a
   redisplay; display draws the scene and checks, through its two text helpers, how far each line
   advances. Failures are only counted, and the exit handler prints the verdict. */
static char fired[64];
static int failures;

/* A failure doesn't stop the run, and it changes the text of report, not the exit code. */
static void check(int ok, const char* what) {
  if (!ok) {
    printf("failed: %s\n", what);
    failures++;
  }
}

static void report(void) { printf("timers:%s\n%s\n", fired, failures ? "checks failed" : "all checks passed"); }

/* Appending keeps the order of firing: values 2, 3, 1 leave " 2 3 1". A toolkit timer fires once
   and isn't set again here, so the buffer holds all three. */
static void timer(int value) {
  sprintf(fired + strlen(fired), " %d", value);
  glutPostRedisplay();
}

static void choose(int value) { printf("chose %d\n", value); }

static void bitmapLine(void* font, float y) {
  static const unsigned char text[] = "Abc 123";
  const unsigned char* c;
  GLfloat from[4], to[4];
  glRasterPos2f(10, y);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, from);
  for (c = text; *c; c++) glutBitmapCharacter(font, *c);
  glGetFloatv(GL_CURRENT_RASTER_POSITION, to);
  /* The raster position reads back in window coordinates, and the overlay's projection makes a
     unit a pixel, so the difference compares directly with a length in pixels. */
  check(fabs(to[0] - from[0] - glutBitmapLength(font, text)) < 0.01 && to[1] == from[1],
        "a bitmap line moves the raster position by its length");
}

static void strokeLine(void* font, float y) {
  static const unsigned char text[] = "Hi!";
  const unsigned char* c;
  GLfloat m[16];
  glPushMatrix();
  glTranslatef(10, y, 0);
  glScalef(0.15f, 0.15f, 1);
  for (c = text; *c; c++) glutStrokeCharacter(font, *c);
  /* Each stroke character translates the modelview matrix by its advance, so it must be read
     before the pop discards it. */
  glGetFloatv(GL_MODELVIEW_MATRIX, m);
  glPopMatrix();
  /* m[12] is the x translation: 10 plus 0.15 for each font unit. At 40 it gives (40 - 10) / 0.15 =
     200 units; adding 0.5 rounds to the nearest. */
  check(abs((int)((m[12] - 10) / 0.15f + 0.5f) - glutStrokeLength(font, text)) <= 2,
        "a stroke line moves by its length");
}

static void display(void) {
  static void* bitmaps[] = {GLUT_BITMAP_9_BY_15, GLUT_BITMAP_8_BY_13, GLUT_BITMAP_TIMES_ROMAN_10,
                            GLUT_BITMAP_TIMES_ROMAN_24, GLUT_BITMAP_HELVETICA_10, GLUT_BITMAP_HELVETICA_12,
                            GLUT_BITMAP_HELVETICA_18};
  int i, w = glutGet(GLUT_WINDOW_WIDTH), h = glutGet(GLUT_WINDOW_HEIGHT);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  /* At 320 by 240 both axes get 80 pixels a unit, so the sphere stays round, centred at x = (1.2 +
     2) * 80 = 256. */
  glOrtho(-2, 2, -1.5, 1.5, -3, 3);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glEnable(GL_LIGHTING);
  glEnable(GL_DEPTH_TEST);
  glTranslatef(1.2f, 0, 0);
  glutSolidSphere(0.6, 20, 14);
  /* The overlay: window coordinates, no lighting or depth. */
  glDisable(GL_LIGHTING);
  glDisable(GL_DEPTH_TEST);
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  gluOrtho2D(0, w, 0, h);
  glMatrixMode(GL_MODELVIEW);
  glLoadIdentity();
  glColor3f(1, 1, 0);
  for (i = 0; i < 7; i++) bitmapLine(bitmaps[i], h - 20 - 25.0f * i);
  glColor3f(0, 1, 0);
  strokeLine(GLUT_STROKE_ROMAN, 20);
  strokeLine(GLUT_STROKE_MONO_ROMAN, 45);
  glutSwapBuffers();
}

int main(int argc, char** argv) {
  int menu, sub, t0;
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGBA | GLUT_DEPTH);
  check(glutGet(GLUT_DISPLAY_MODE_POSSIBLE) == 1, "the display mode is possible");
  glutInitWindowSize(320, 240);
  glutCreateWindow("clock");
  glutDisplayFunc(display);
  glEnable(GL_LIGHT0);
  check(glutGet(GLUT_WINDOW_WIDTH) == 320 && glutGet(GLUT_WINDOW_HEIGHT) == 240, "the window's size");
  check(glutGet(GLUT_WINDOW_DOUBLEBUFFER) == 1, "the window is double-buffered");
  check(glutGet(GLUT_WINDOW_DEPTH_SIZE) > 0, "the window has depth");
  check(glutGet(GLUT_WINDOW_RGBA) == 1, "the window is RGBA");
  check(glutGet(GLUT_SCREEN_WIDTH) > 0 && glutGet(GLUT_SCREEN_HEIGHT) > 0, "the screen's size");
  check(glutGet(GLUT_INIT_WINDOW_WIDTH) == 320, "the initial width");
  check(glutLayerGet(GLUT_OVERLAY_POSSIBLE) == 0, "no overlay");
  /* A plain substring search would accept both wrong names' kind of mistake: a prefix of a listed
     name, or text running past a space. */
  check(glutExtensionSupported("GL_EXT_bgra") && !glutExtensionSupported("GL_EXT") &&
            !glutExtensionSupported("GL_EXT_bgra GL"),
        "extensions are whole words");
  t0 = glutGet(GLUT_ELAPSED_TIME);
  check(t0 >= 0 && glutGet(GLUT_ELAPSED_TIME) >= t0, "the elapsed time goes on");

  /* The sub-menu comes first because its number is needed to attach it; creating a menu also makes
     it the current one. */
  sub = glutCreateMenu(choose);
  glutAddMenuEntry("Faster", 1);
  glutAddMenuEntry("Slower", 2);
  menu = glutCreateMenu(choose);
  glutAddMenuEntry("Reset", 3);
  glutAddSubMenu("Speed", sub);
  glutAddMenuEntry("Quit", 4);
  glutAttachMenu(GLUT_RIGHT_BUTTON);
  check(glutGetMenu() == menu && glutGet(GLUT_MENU_NUM_ITEMS) == 3, "the menu has its items");
  /* Items renumber from 1 after a removal: "Speed" becomes 1 and "Quit" 2, so the next call
     renames "Quit". */
  glutRemoveMenuItem(1);
  glutChangeToMenuEntry(2, "Exit", 5);
  check(glutGet(GLUT_MENU_NUM_ITEMS) == 2, "an item removed");
  glutSetMenu(sub);
  check(glutGetMenu() == sub && glutGet(GLUT_MENU_NUM_ITEMS) == 2, "the sub-menu is current");
  glutDestroyMenu(sub);
  check(glutGetMenu() == 0, "no menu once the current one is destroyed");
  check(glutBitmapWidth(GLUT_BITMAP_8_BY_13, 'A') == 8 && glutBitmapWidth(GLUT_BITMAP_9_BY_15, 'A') == 9,
        "fixed fonts' advances");
  check(glutStrokeWidth(GLUT_STROKE_MONO_ROMAN, 'i') == glutStrokeWidth(GLUT_STROKE_MONO_ROMAN, 'W') &&
            glutStrokeWidth(GLUT_STROKE_ROMAN, 'i') < glutStrokeWidth(GLUT_STROKE_ROMAN, 'W'),
        "stroke fonts' advances");

  /* The values number the calls, not the delays, so firing by delay (20, 40, 60) differs from the
     order of setting. */
  glutTimerFunc(60, timer, 1);
  glutTimerFunc(20, timer, 2);
  glutTimerFunc(40, timer, 3);
  /* Registered before the loop because the toolkit ends the program from inside it. */
  atexit(report);
  glutMainLoop();
  return 1;
}
