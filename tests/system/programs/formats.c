/* Lists the display's pixel formats with DescribePixelFormat, then puts a
 * context on a window of each format that supports OpenGL and checks that
 * the context agrees with the description (colour type and bits, depth,
 * stencil, accumulation, double buffering, stereo) and that a cleared colour
 * and depth read back. Prints the driver's strings once. */
#include <windows.h>
#include <GL/gl.h>
#include <stdio.h>
#include <string.h>

/* Counted across all formats. A nonzero total ends the program with status 2, while status 1 means
   the listing itself failed. */
static int mismatches;

static void expect(int ok, int format, const char* what) {
  if (!ok) {
    printf("  format %d: %s does not match\n", format, what);
    mismatches++;
  }
}

/* Writes the names of the set bits into out, separated by commas, and an empty string if none of
   them is set. The buffer must hold every name at once: 65 letters, 10 commas and the terminator
   make 76 bytes, and main passes 128. */
static void flags(DWORD f, char* out) {
  static const struct {
    DWORD bit;
    const char* name;
  } names[] = {{PFD_DOUBLEBUFFER, "double"}, {PFD_STEREO, "stereo"}, {PFD_DRAW_TO_WINDOW, "window"},
               {PFD_DRAW_TO_BITMAP, "bitmap"}, {PFD_SUPPORT_GDI, "gdi"}, {PFD_SUPPORT_OPENGL, "opengl"},
               {PFD_GENERIC_FORMAT, "generic"}, {PFD_NEED_PALETTE, "palette"}, {PFD_SWAP_EXCHANGE, "exchange"},
               {PFD_SWAP_COPY, "copy"}, {PFD_SWAP_LAYER_BUFFERS, "layers"}};
  size_t i;
  *out = 0;
  for (i = 0; i < sizeof names / sizeof names[0]; i++)
    if (f & names[i].bit) {
      if (*out) strcat(out, ",");
      strcat(out, names[i].name);
    }
}

/* A context on a new window of the format: what it says of itself. */
static void tryFormat(int format, const PIXELFORMATDESCRIPTOR* p, int* printedStrings) {
  /* A window's pixel format can be set only once, so each format needs a window of its own. */
  HWND window = CreateWindow("static", "format", WS_POPUP, 0, 0, 32, 32, NULL, NULL, NULL, NULL);
  HDC dc = GetDC(window);
  HGLRC rc;
  GLint v;
  GLboolean b;
  /* Each step runs only if the one before it succeeded. A failure counts as a single mismatch and
     skips the other checks, since they all query a current context. */
  if (!SetPixelFormat(dc, format, p) || !(rc = wglCreateContext(dc)) || !wglMakeCurrent(dc, rc)) {
    expect(0, format, "a context");
    DestroyWindow(window);
    return;
  }
  /* glGetString needs a current context, so the strings come from the first format that gets one;
     the caller's flag keeps later formats from printing them again. */
  if (!*printedStrings) {
    printf("vendor: %s\nrenderer: %s\nversion: %s\nextensions: %s\n", (const char*)glGetString(GL_VENDOR),
           (const char*)glGetString(GL_RENDERER), (const char*)glGetString(GL_VERSION),
           (const char*)glGetString(GL_EXTENSIONS));
    *printedStrings = 1;
  }
  glGetBooleanv(GL_RGBA_MODE, &b);
  expect(b == (p->iPixelType == PFD_TYPE_RGBA), format, "the colour type");
  glGetBooleanv(GL_DOUBLEBUFFER, &b);
  expect(b == ((p->dwFlags & PFD_DOUBLEBUFFER) != 0), format, "double buffering");
  glGetBooleanv(GL_STEREO, &b);
  /* The comparison with 0 turns the flag into 0 or 1 to match a GLboolean. PFD_STEREO is 2, so the
     bare bit would never equal GL_TRUE. */
  expect(b == ((p->dwFlags & PFD_STEREO) != 0), format, "stereo");
  glGetIntegerv(GL_DEPTH_BITS, &v);
  expect(v == p->cDepthBits, format, "the depth bits");
  glGetIntegerv(GL_STENCIL_BITS, &v);
  expect(v == p->cStencilBits, format, "the stencil bits");
  glGetIntegerv(GL_ACCUM_RED_BITS, &v);
  expect(v == p->cAccumRedBits, format, "the accumulation bits");
  glViewport(0, 0, 32, 32);
  if (p->iPixelType == PFD_TYPE_RGBA) {
    GLubyte rgb[3];
    glGetIntegerv(GL_RED_BITS, &v);
    expect(v == p->cRedBits, format, "the red bits");
    glGetIntegerv(GL_ALPHA_BITS, &v);
    expect(v == p->cAlphaBits, format, "the alpha bits");
    glClearColor(0.2f, 0.4f, 0.6f, 1.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    /* Clearing and reading both use the default buffer, back if double buffered and front if not,
       so no glReadBuffer is needed. A single row gets no padding, so three bytes are enough. */
    glReadPixels(5, 5, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, rgb);
    /* 0.2, 0.4 and 0.6 times 255 are exactly 51, 102 and 153; no rounding step is allowed. */
    expect(rgb[0] == 51 && rgb[1] == 102 && rgb[2] == 153, format, "a cleared colour");
    glGetIntegerv(GL_INDEX_BITS, &v);
    expect(v == 0, format, "no index bits");
  } else {
    glGetIntegerv(GL_INDEX_BITS, &v);
    /* For a colour index format cColorBits is the size of the index. */
    expect(v == p->cColorBits, format, "the index bits");
  }
  if (p->cDepthBits) {
    /* Starting at 0 makes a read that stores nothing fail the range check. */
    GLfloat depth = 0;
    glClearDepth(0.5);
    glClear(GL_DEPTH_BUFFER_BIT);
    glReadPixels(5, 5, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &depth);
    expect(depth > 0.499f && depth < 0.501f, format, "a cleared depth");
  }
  expect(glGetError() == GL_NO_ERROR, format, "no GL error");
  wglMakeCurrent(NULL, NULL);
  wglDeleteContext(rc);
  ReleaseDC(window, dc);
  DestroyWindow(window);
}

int main(void) {
  HDC screen = GetDC(NULL);
  PIXELFORMATDESCRIPTOR p;
  int count, format, printedStrings = 0, tried = 0;
  char names[128];

  /* The return value is the highest format index, so describing format 1 also gives the count. */
  count = DescribePixelFormat(screen, 1, sizeof p, &p);
  if (count <= 0) {
    printf("no pixel formats\n");
    return 1;
  }
  printf("pixel formats: %d\n", count);
  for (format = 1; format <= count; format++) {
    if (!DescribePixelFormat(screen, format, sizeof p, &p)) {
      printf("format %d: not described\n", format);
      return 1;
    }
    flags(p.dwFlags, names);
    /* bReserved packs two counts: 0x21 would mean 1 overlay and 2 underlays. */
    printf("format %d: %s %s %d bits (r%d g%d b%d a%d) depth %d stencil %d accum %d aux %d overlays %d underlays %d\n",
           format, p.iPixelType == PFD_TYPE_RGBA ? "rgba" : "index", names, p.cColorBits, p.cRedBits, p.cGreenBits,
           p.cBlueBits, p.cAlphaBits, p.cDepthBits, p.cStencilBits, p.cAccumBits, p.cAuxBuffers, p.bReserved & 0xF,
           p.bReserved >> 4);
  }
  /* GetLastError is consulted only after the call has returned 0, when its value belongs to this
     failure. */
  if (DescribePixelFormat(screen, count + 1, sizeof p, &p) != 0 || GetLastError() != ERROR_INVALID_PIXEL_FORMAT) {
    printf("a format past the last was described\n");
    return 1;
  }
  for (format = 1; format <= count; format++) {
    DescribePixelFormat(screen, format, sizeof p, &p);
    /* Both bits must be set; testing the masked value for nonzero would let a bitmap-only OpenGL
       format through to a window. */
    if ((p.dwFlags & (PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW)) == (PFD_SUPPORT_OPENGL | PFD_DRAW_TO_WINDOW)) {
      tryFormat(format, &p, &printedStrings);
      tried++;
    }
  }
  ReleaseDC(NULL, screen);
  printf("%d formats tried, %d mismatches\n", tried, mismatches);
  return mismatches ? 2 : 0;
}
