// The board texel format of a level's stored internal format.
#include "texfmt.h"
#include <GL/glext.h>
#include "oglnt/glcontext.h"

uint32_t* urpftsSetTexelFormat(GlContext* gc, GLenum f, uint32_t* out) {
  if (f == 1 || f == GL_LUMINANCE || (f >= GL_LUMINANCE4 && f <= GL_LUMINANCE16)) *out = TEXFMT_L8;
  else if (f == 2 || f == GL_LUMINANCE_ALPHA || (f >= GL_LUMINANCE4_ALPHA4 && f <= GL_LUMINANCE16_ALPHA16))
    *out = TEXFMT_LA88;
  else if (f == 3 || f == GL_RGB || f == GL_R3_G3_B2 || f == GL_RGB4 || f == GL_RGB5 || f == GL_BGR_EXT)
    *out = TEXFMT_RGB565;
  else if (f == 4 || f == GL_RGBA || f == GL_RGBA2 || f == GL_RGBA4 || f == GL_BGRA_EXT) *out = TEXFMT_ARGB4444;
  else if (f == GL_ALPHA || (f >= GL_ALPHA4 && f <= GL_ALPHA16)) *out = TEXFMT_A8;
  else if (f == GL_INTENSITY || (f >= GL_INTENSITY4 && f <= GL_INTENSITY16)) *out = TEXFMT_I8;
  else if (f >= GL_RGB8 && f <= GL_RGB16) *out = TEXFMT_XRGB8888;
  else if (f == GL_RGB5_A1 || (f >= GL_RGBA8 && f <= GL_RGBA16)) *out = TEXFMT_ARGB8888;
  // Boards with 32-bit texels store the plain RGB and RGBA formats at full depth.
  if (gc->urp.flags.pf2 & URP_PF2_THREAD_FEATURE2) {
    if (f == 3 || f == GL_RGB) *out = TEXFMT_XRGB8888;
    else if (f == 4 || f == GL_RGBA) *out = TEXFMT_ARGB8888;
  }
  return out;
}
