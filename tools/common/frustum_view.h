// A perspective view: the projection loaded with a frustum, the modelview with
// a translation. Shared by the benchmarks and the tests, which set it up
// through the program's GL entries or through a driver's dispatch table.
#pragma once
#include <GL/gl.h>

struct FrustumView {
  GLdouble left, right, bottom, top, zNear, zFar;  // glFrustum's arguments
  GLfloat x, y, z;                                  // glTranslatef's
};

// The program's own GL entries under the names of a dispatch table's slots.
struct ProgramGl {
  decltype(&glMatrixMode) MatrixMode = glMatrixMode;
  decltype(&glLoadIdentity) LoadIdentity = glLoadIdentity;
  decltype(&glFrustum) Frustum = glFrustum;
  decltype(&glTranslatef) Translatef = glTranslatef;
};

// Sets the view through gl's entries, each called with the leading arguments
// given first (a driver's table takes its context).
template <class Gl = ProgramGl, class... Lead>
void setFrustumView(const FrustumView& v, const Gl& gl = {}, Lead... lead) {
  gl.MatrixMode(lead..., GL_PROJECTION);
  gl.LoadIdentity(lead...);
  gl.Frustum(lead..., v.left, v.right, v.bottom, v.top, v.zNear, v.zFar);
  gl.MatrixMode(lead..., GL_MODELVIEW);
  gl.LoadIdentity(lead...);
  gl.Translatef(lead..., v.x, v.y, v.z);
}
