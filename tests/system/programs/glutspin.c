/* A spinning lit sample on the toolkit: nine solid shapes in a 3 by 3 grid,
 * each in its own viewport under an orthographic projection, turning about
 * the line of sight through an idle callback. One white directional light
 * shines along the line of sight, with no ambient light and back faces
 * culled, so a shape shows only where its faces face out with outward
 * normals. The window starts at 150 by 150 and asks to be 288 by 288 from
 * its first display: the reshape callback sets the grid for each size. A
 * second window shows the wire shapes, unlit. The program ends when the
 * user closes a window. */
#include <GL/glut.h>
#include <stdio.h>
#include <stdlib.h>

static int solidWindow, wireWindow, cell = 50, frames, reshapes, displayedBeforeReshape;
static float angle;

static void shape(int i, int solid) {
  glPushMatrix();
  switch (i) {
    case 0: solid ? glutSolidSphere(1.5, 16, 12) : glutWireSphere(1.5, 16, 12); break;
    case 1: solid ? glutSolidCube(2.0) : glutWireCube(2.0); break;
    case 2: solid ? glutSolidCone(1.5, 1.5, 16, 4) : glutWireCone(1.5, 1.5, 16, 4); break;
    case 3: solid ? glutSolidTorus(0.4, 1.2, 16, 24) : glutWireTorus(0.4, 1.2, 16, 24); break;
    case 4: solid ? glutSolidTetrahedron() : glutWireTetrahedron(); break;
    case 5: glScalef(1.6f, 1.6f, 1.6f); solid ? glutSolidOctahedron() : glutWireOctahedron(); break;
    case 6: solid ? glutSolidDodecahedron() : glutWireDodecahedron(); break;
    case 7: glScalef(1.6f, 1.6f, 1.6f); solid ? glutSolidIcosahedron() : glutWireIcosahedron(); break;
    case 8: solid ? glutSolidTeapot(1.0) : glutWireTeapot(1.0); break;
  }
  glPopMatrix();
}

static void grid(int solid) {
  int i;
  for (i = 0; i < 9; i++) {
    glViewport((i % 3) * cell, (2 - i / 3) * cell, cell, cell);
    glPushMatrix();
    glRotatef(angle, 0, 0, 1);
    shape(i, solid);
    glPopMatrix();
  }
}

static void solidDisplay(void) {
  if (!reshapes) displayedBeforeReshape = 1;
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  grid(1);
  glutSwapBuffers();
  if (frames++ == 0) glutReshapeWindow(288, 288);
}

static void wireDisplay(void) {
  glClear(GL_COLOR_BUFFER_BIT);
  grid(0);
  glutSwapBuffers();
}

static void reshape(int w, int h) {
  printf("reshape %d: %d %d\n", glutGetWindow(), w, h);
  reshapes++;
  cell = (w < h ? w : h) / 3;
  glMatrixMode(GL_PROJECTION);
  glLoadIdentity();
  glOrtho(-2, 2, -2, 2, -4, 4);
  glMatrixMode(GL_MODELVIEW);
}

static void report(void) {
  printf("%d frames, %s\n", frames, displayedBeforeReshape ? "displayed before its reshape" : "reshaped first");
}

static void idle(void) {
  angle += 7;
  glutPostWindowRedisplay(solidWindow);
  glutPostWindowRedisplay(wireWindow);
}

int main(int argc, char** argv) {
  static const GLfloat along[] = {0, 0, 1, 0}, none[] = {0, 0, 0, 1}, white[] = {1, 1, 1, 1};
  glutInit(&argc, argv);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB | GLUT_DEPTH);
  glutInitWindowSize(150, 150);
  solidWindow = glutCreateWindow("shapes");
  glutDisplayFunc(solidDisplay);
  glutReshapeFunc(reshape);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_CULL_FACE);
  glEnable(GL_LIGHTING);
  glEnable(GL_LIGHT0);
  glEnable(GL_NORMALIZE);
  glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
  glLightfv(GL_LIGHT0, GL_POSITION, along);
  glLightfv(GL_LIGHT0, GL_DIFFUSE, white);
  glMaterialfv(GL_FRONT, GL_AMBIENT, none);
  glMaterialfv(GL_FRONT, GL_DIFFUSE, white);
  glutInitDisplayMode(GLUT_DOUBLE | GLUT_RGB);
  glutInitWindowPosition(300, 0);
  glutInitWindowSize(288, 288);
  wireWindow = glutCreateWindow("wire shapes");
  glutDisplayFunc(wireDisplay);
  glutReshapeFunc(reshape);
  glutIdleFunc(idle);
  atexit(report);
  glutMainLoop();
  return 1;
}
