/* A program of several windows on the toolkit, single-buffered and with no
 * idle callback: a parent with a sub-window in its corner, a second window
 * moved after its creation, one hidden and one destroyed before the loop.
 * Each display clears its window to a colour of its own; the program then
 * waits, and ends when the user closes a window. */
#include <GL/glut.h>
#include <stdio.h>

static int parent, child, second, hidden, doomed;

static void clearTo(float r, float g, float b) {
  glClearColor(r, g, b, 1);
  glClear(GL_COLOR_BUFFER_BIT);
  glFlush();
}

static void parentDisplay(void) { clearTo(0, 0, 1); }
static void childDisplay(void) { clearTo(1, 0, 0); }
static void secondDisplay(void) { clearTo(0, 1, 0); }
static void hiddenDisplay(void) { clearTo(1, 1, 1); }

static void visibility(int state) {
  printf("visibility %d: %s\n", glutGetWindow(), state == GLUT_VISIBLE ? "visible" : "not visible");
}

static void reshape(int w, int h) {
  printf("reshape %d: %d %d\n", glutGetWindow(), w, h);
  glViewport(0, 0, w, h);
}

int main(int argc, char** argv) {
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_SINGLE | GLUT_RGB);
  glutInitWindowPosition(20, 10);
  glutInitWindowSize(200, 150);
  parent = glutCreateWindow("parent");
  glutDisplayFunc(parentDisplay);
  glutReshapeFunc(reshape);
  child = glutCreateSubWindow(parent, 120, 90, 60, 40);
  glutDisplayFunc(childDisplay);
  glutReshapeFunc(reshape);
  glutInitWindowPosition(0, 0);
  glutInitWindowSize(100, 80);
  second = glutCreateWindow("second");
  glutDisplayFunc(secondDisplay);
  glutVisibilityFunc(visibility);
  glutPositionWindow(250, 10);
  hidden = glutCreateWindow("hidden");
  glutDisplayFunc(hiddenDisplay);
  glutPositionWindow(400, 10);
  glutHideWindow();
  doomed = glutCreateWindow("doomed");
  glutDisplayFunc(hiddenDisplay);
  glutPositionWindow(400, 100);
  glutDestroyWindow(doomed);
  glutSetWindow(child);
  printf("child at %d %d of %d, size %d %d, double %d\n", glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y),
         glutGet(GLUT_WINDOW_PARENT), glutGet(GLUT_WINDOW_WIDTH), glutGet(GLUT_WINDOW_HEIGHT),
         glutGet(GLUT_WINDOW_DOUBLEBUFFER));
  glutSetWindow(parent);
  printf("parent at %d %d, %d children\n", glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y),
         glutGet(GLUT_WINDOW_NUM_CHILDREN));
  glutSetWindow(second);
  printf("second at %d %d\n", glutGet(GLUT_WINDOW_X), glutGet(GLUT_WINDOW_Y));
  glutMainLoop();
  return 1;
}
