// Facing as far as it stands: the current facing word with the face flags it
// implies, and the hand-over of a culled face. While a face is culled the
// general path takes the rest of the primitive and culls it per primitive
// from the winding of its window positions.
#include "urpcore.h"

void urpftsSetDirection(GlContext* gc, int flip) {
  UrpState& u = gc->urp;
  UrpPipeFlags& f = u.flags;
  if (flip) u.facing.facing ^= 1;
  const bool front = (u.facing.facing ^ (u.face.clockwise ? 1u : 0u)) == 0;
  const bool polygons = u.openMode >= GL_TRIANGLES;
  const GLenum mode = polygons && !front ? u.face.backMode : u.face.frontMode;
  const uint32_t before = f.pf;
  f.pf &= ~(URP_PF_CULLED | URP_PF_FACE_FILL | URP_PF_FACE_POINT);
  // Two-sided lighting lights the back face with the back material.
  const bool backLit = polygons && !front && (f.pf & URP_PF_LIGHTING) && u.v[0].back.normalSign < 0;
  for (UrpVertex& v : u.v) v.material = backLit ? &v.back : &v.front;
  if (f.pf & URP_PF_LIGHTING) f.pf |= URP_PF_MATERIAL_CHANGED;
  if (mode == GL_FILL) f.pf |= URP_PF_FACE_FILL;
  if (mode == GL_POINT) f.pf |= URP_PF_FACE_POINT;
  if (polygons && (f.pf & URP_PF_CULL) && (u.face.cullFace == GL_FRONT_AND_BACK || (u.face.cullFace == GL_FRONT) == front))
    f.pf |= URP_PF_CULLED;
  // Within a primitive a new face may need another End function.
  if (flip && ((before ^ f.pf) & (URP_PF_FACE_FILL | URP_PF_FACE_POINT))) urpftsSetEnd(gc, u.openMode);
}

// The culled face's vertex goes to the general path, which decides per
// primitive; it keeps the slots until End.
void urpftsModelCull(GlContext* gc, const float* v) {
  UrpState& u = gc->urp;
  u.procs.vertexProc = u.procs.vertex4Proc = urpftsTransition;
  urpftsTransition(gc, v);
}
void urpftsModelCullQuads(GlContext* gc, const float* v) { urpftsModelCull(gc, v); }
void urpftsModelCullQuadStrip(GlContext* gc, const float* v) { urpftsModelCull(gc, v); }
