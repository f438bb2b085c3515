// wglCopyContext as an application sees it: state set in one context, copied
// group by group into another, which then reports it through glGet and draws
// with it. Each frame is read back whole and compared with the picture
// OpenGL's rules give for the copied state.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cmath>
#include <functional>
#include <vector>
#include "window.h"

namespace {
// The frame's size in pixels. Under the default viewport a coordinate x lands at window (x + 1) *
// 160 and y at (y + 1) * 120, and the cases' expected boxes are derived from this.
constexpr int kWidth = 320, kHeight = 240;

struct Rgb {
  int r, g, b;
};
constexpr Rgb kBlack{0, 0, 0}, kRed{255, 0, 0}, kGreen{0, 255, 0}, kBlue{0, 0, 255}, kYellow{255, 255, 0};

// The pixels of the window box [x0, x1) x [y0, y1) are those whose centres
// lie inside it (no centre lies on these edges).
bool inBox(int x, int y, double x0, double y0, double x1, double y1) {
  return x + 0.5 > x0 && x + 0.5 < x1 && y + 0.5 > y0 && y + 0.5 < y1;
}
// glRectf(-h, -h, h, h) under identity matrices and the full viewport.
bool inCentre(int x, int y, double h = 0.5) {
  // With h = 0.5 this is the box 80..240 by 60..180.
  return inBox(x, y, (1 - h) * kWidth / 2, (1 - h) * kHeight / 2, (1 + h) * kWidth / 2, (1 + h) * kHeight / 2);
}

// Compares exactly, so callers pass values a float holds without rounding, and at most 16 of them.
// A query that fails writes nothing and leaves zeros in got; its error then stays pending for the
// glGetError check at the end of the case.
void expectFloats(GLenum name, std::vector<float> want) {
  float got[16] = {};
  glGetFloatv(name, got);
  for (size_t i = 0; i < want.size(); ++i) EXPECT_EQ(got[i], want[i]) << "glGet 0x" << std::hex << name << " [" << i << "]";
}
void expectInts(GLenum name, std::vector<GLint> want) {
  GLint got[16] = {};
  glGetIntegerv(name, got);
  EXPECT_EQ(std::vector<GLint>(got, got + want.size()), want) << "glGet 0x" << std::hex << name;
}
void expectInt(GLenum name, GLint want) { expectInts(name, {want}); }

// One copy to try. The source and draw functions are always called, while destination may be null.
// frame gives the wanted colour of a pixel counted from the lower left, and tolerance is the
// greatest difference accepted in each channel.
struct Case {
  const char* what;
  GLbitfield mask;
  std::function<void()> source;       // state set in the source
  std::function<void()> destination;  // the destination's own state before the copy
  std::function<void()> draw;         // in the destination after the copy: glGet checks, then drawing
  std::function<Rgb(int, int)> frame;
  int tolerance;
};

TEST(CopyContext, TheDestinationDrawsWithTheStateItWasGiven) {
  const Case cases[] = {
      {"colour buffer: clear colour, blending", GL_COLOR_BUFFER_BIT,
       [] {
         glClearColor(1, 0, 0, 1);
         glBlendFunc(GL_ONE, GL_ONE);
         glEnable(GL_BLEND);
       },
       nullptr,
       [] {
         expectFloats(GL_COLOR_CLEAR_VALUE, {1, 0, 0, 1});
         EXPECT_TRUE(glIsEnabled(GL_BLEND));
         expectInt(GL_BLEND_SRC, GL_ONE);
         expectInt(GL_BLEND_DST, GL_ONE);
         // The clear paints the copied red, and GL_ONE, GL_ONE then adds the green rectangle to
         // it: (255, 0, 0) + (0, 255, 0) is yellow. Without the blend state the centre would be
         // plain green.
         glClear(GL_COLOR_BUFFER_BIT);
         glColor3f(0, 1, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) ? kYellow : kRed; }, 0},
      {"current colour", GL_CURRENT_BIT, [] { glColor3f(1, 1, 0); }, nullptr,
       [] {
         expectFloats(GL_CURRENT_COLOR, {1, 1, 0, 1});
         // No glColor comes before this, so the rectangle can only be yellow through the copied
         // colour; a new context's own current colour is white.
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) ? kYellow : kBlack; }, 0},
      {"depth test, function and clear value", GL_DEPTH_BUFFER_BIT,
       [] {
         glEnable(GL_DEPTH_TEST);
         glDepthFunc(GL_GREATER);
         glClearDepth(0.0);
       },
       nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
         expectInt(GL_DEPTH_FUNC, GL_GREATER);
         expectFloats(GL_DEPTH_CLEAR_VALUE, {0});
         // The clear made before the copy left depth 1, which GL_GREATER would never let 0.5 pass.
         // This one has to come after the copy, so that it fills the depth buffer with the copied
         // 0.
         glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
         glColor3f(1, 0, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // window depth 0.5 > 0: drawn
         glColor3f(0, 1, 0);
         glBegin(GL_QUADS);  // window depth 0.25, not greater than 0.5 where the first is
         glVertex3f(0, 0, -0.5f), glVertex3f(1, 0, -0.5f), glVertex3f(1, 1, -0.5f), glVertex3f(0, 1, -0.5f);
         glEnd();
       },
       [](int x, int y) {
         // Red is tested first because the two shapes overlap in 160..240 by 120..180, where the
         // nearer green quad fails GL_GREATER. Elsewhere the quad meets the cleared depth, 0.25 >
         // 0, and is drawn.
         return inCentre(x, y) ? kRed : inBox(x, y, kWidth / 2, kHeight / 2, kWidth, kHeight) ? kGreen : kBlack;
       },
       0},
      {"point size", GL_POINT_BIT, [] { glPointSize(5); }, nullptr,
       [] {
         expectFloats(GL_POINT_SIZE, {5});
         glColor3f(0, 0, 1);
         glBegin(GL_POINTS);  // window (100.5, 60.5): the 5 x 5 pixels about (100, 60)
         // Inverts the viewport mapping: 100.5 / 160 - 1 puts the point on a pixel's centre, so an
         // odd size covers whole pixels, here 98 to 102 across and 58 to 62 up.
         glVertex2f(100.5f / (kWidth / 2) - 1, 60.5f / (kHeight / 2) - 1);
         glEnd();
       },
       [](int x, int y) { return inBox(x, y, 98, 58, 103, 63) ? kBlue : kBlack; }, 0},
      {"polygon: cull the front faces", GL_POLYGON_BIT,
       [] {
         glCullFace(GL_FRONT);
         glEnable(GL_CULL_FACE);
       },
       nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
         expectInt(GL_CULL_FACE_MODE, GL_FRONT);
         glColor3f(1, 0, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // counter-clockwise: a front face, culled
         glColor3f(0, 1, 0);
         // The x range 0.6..0.9 becomes window 256..304 and the y range -0.9..0.9 becomes 12..228.
         glRectf(0.9f, -0.9f, 0.6f, 0.9f);  // clockwise: a back face, drawn
       },
       [](int x, int y) { return inBox(x, y, 1.6 * kWidth / 2, 0.1 * kHeight / 2, 1.9 * kWidth / 2, 1.9 * kHeight / 2) ? kGreen : kBlack; },
       0},
      {"enables alone: face culling", GL_ENABLE_BIT, [] { glEnable(GL_CULL_FACE); }, nullptr,
       [] {
         EXPECT_TRUE(glIsEnabled(GL_CULL_FACE));
         glColor3f(1, 0, 0);
         glRectf(0.5f, -0.5f, -0.5f, 0.5f);  // clockwise: culled as a back face
         glColor3f(0, 1, 0);
         // Only the enable is in this group, so the cull mode is still the default GL_BACK. With x
         // growing from 0.6 to 0.9 this rectangle is counter-clockwise and survives, the opposite
         // of the polygon case.
         glRectf(0.6f, -0.9f, 0.9f, 0.9f);
       },
       [](int x, int y) { return inBox(x, y, 1.6 * kWidth / 2, 0.1 * kHeight / 2, 1.9 * kWidth / 2, 1.9 * kHeight / 2) ? kGreen : kBlack; },
       0},
      {"enables, into a context whose last command failed: depth test", GL_ENABLE_BIT, [] { glEnable(GL_DEPTH_TEST); },
       [] {
         static const GLfloat none[16] = {};
         // A size of 5 is outside the 2 to 4 that glVertexPointer accepts. The error is recorded
         // in the destination, which is current here, and stays pending across the copy.
         glVertexPointer(5, GL_FLOAT, 0, none);  // fails; its error is the destination's to report
       },
       [] {
         // Shows that the copy neither lost nor replaced the pending error. Reading it also clears
         // it, which the check for GL_NO_ERROR after the frame is read depends on.
         EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_INVALID_VALUE));
         EXPECT_TRUE(glIsEnabled(GL_DEPTH_TEST));
         glColor3f(1, 0, 0);
         // There is no clear in this case: the depth of 1 written before the copy and the default
         // GL_LESS are what let 0.5 pass here and make 0.75 fail behind it.
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // window depth 0.5
         glColor3f(0, 1, 0);
         glBegin(GL_QUADS);  // window depth 0.75: hidden where the first is
         glVertex3f(0, 0, 0.5f), glVertex3f(1, 0, 0.5f), glVertex3f(1, 1, 0.5f), glVertex3f(0, 1, 0.5f);
         glEnd();
       },
       [](int x, int y) {
         return inCentre(x, y) ? kRed : inBox(x, y, kWidth / 2, kHeight / 2, kWidth, kHeight) ? kGreen : kBlack;
       },
       0},
      {"viewport", GL_VIEWPORT_BIT, [] { glViewport(0, 0, 160, 120); }, nullptr,
       [] {
         expectInts(GL_VIEWPORT, {0, 0, 160, 120});
         glColor3f(0, 1, 0);
         // Covers the whole of clip space, so the edges of the green area are those of the copied
         // viewport and not of the shape.
         glRectf(-1, -1, 1, 1);
       },
       [](int x, int y) { return inBox(x, y, 0, 0, 160, 120) ? kGreen : kBlack; }, 0},
      {"scissor box and test", GL_SCISSOR_BIT,
       [] {
         glScissor(10, 20, 30, 40);
         glEnable(GL_SCISSOR_TEST);
       },
       nullptr,
       [] {
         expectInts(GL_SCISSOR_BOX, {10, 20, 30, 40});
         EXPECT_TRUE(glIsEnabled(GL_SCISSOR_TEST));
         glClearColor(0, 0, 1, 1);
         // glClear obeys the scissor test, so blue reaches only x 10..40 and y 20..60. The black
         // around it is from the clear made before the copy, when the destination had no scissor.
         glClear(GL_COLOR_BUFFER_BIT);
       },
       [](int x, int y) { return inBox(x, y, 10, 20, 40, 60) ? kBlue : kBlack; }, 0},
      {"transform: matrix mode and a clip plane", GL_TRANSFORM_BIT,
       [] {
         const GLdouble right[4] = {1, 0, 0, 0};  // keeps x >= 0
         glClipPlane(GL_CLIP_PLANE0, right);
         glEnable(GL_CLIP_PLANE0);
         glMatrixMode(GL_TEXTURE);
       },
       nullptr,
       [] {
         expectInt(GL_MATRIX_MODE, GL_TEXTURE);
         EXPECT_TRUE(glIsEnabled(GL_CLIP_PLANE0));
         GLdouble plane[4] = {};
         glGetClipPlane(GL_CLIP_PLANE0, plane);
         EXPECT_EQ(std::vector<GLdouble>(plane, plane + 4), (std::vector<GLdouble>{1, 0, 0, 0}));
         // Were the mode still GL_MODELVIEW, this would shrink the rectangle to 120..200 by
         // 90..150 and the picture would show it.
         glScalef(0.5f, 0.5f, 1);  // the texture matrix: the geometry keeps its size
         glColor3f(0, 1, 0);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
       },
       [](int x, int y) { return inCentre(x, y) && x >= kWidth / 2 ? kGreen : kBlack; }, 0},
      {"lighting: a light in eye coordinates and a material", GL_LIGHTING_BIT,
       [] {
         glRotatef(180, 0, 1, 0);
         const GLfloat towardsTheViewer[4] = {0, 0, -1, 0}, red[4] = {1, 0, 0, 1}, none[4] = {0, 0, 0, 1};
         glLightfv(GL_LIGHT0, GL_POSITION, towardsTheViewer);  // eye (0, 0, 1, 0)
         glLoadIdentity();
         glMaterialfv(GL_FRONT, GL_DIFFUSE, red);
         // The default scene ambient of 0.2 times the default material ambient of 0.2 would add
         // 0.04, about 10 of 255, to every channel, well beyond this case's tolerance of 1.
         glLightModelfv(GL_LIGHT_MODEL_AMBIENT, none);
         glEnable(GL_LIGHTING);
         glEnable(GL_LIGHT0);
       },
       [] { glRotatef(180, 0, 1, 0); },  // the copy must not pass the light through this
       [] {
         EXPECT_TRUE(glIsEnabled(GL_LIGHTING));
         EXPECT_TRUE(glIsEnabled(GL_LIGHT0));
         GLfloat p[4] = {};
         // The query returns eye coordinates. Had the copy set the light again through the
         // destination's rotated matrix, z would come back as -1.
         glGetLightfv(GL_LIGHT0, GL_POSITION, p);
         const GLfloat eye[4] = {0, 0, 1, 0};  // as the source's rotation left it, to a float's rounding
         for (int i = 0; i < 4; ++i) EXPECT_NEAR(p[i], eye[i], 1e-6) << i;
         // Drops the destination's own rotation, which would turn the normal below away from the
         // light and leave the rectangle unlit.
         glLoadIdentity();
         glNormal3f(0, 0, 1);
         glRectf(-0.5f, -0.5f, 0.5f, 0.5f);  // diffuse red x white light x N.L = 1; nothing else
       },
       [](int x, int y) { return inCentre(x, y) ? kRed : kBlack; }, 1},
      {"evaluators: the grid and the map enables", GL_EVAL_BIT,
       [] {
         glEnable(GL_MAP1_VERTEX_3);
         glMapGrid1f(4, 0.25f, 0.75f);
       },
       [] {
         // Window x = 0.5 + 320 u at window y 130.5.
         const GLfloat ends[6] = {-1 + 1.0f / 320, 0.0875f, 0, 1 + 1.0f / 320, 0.0875f, 0};
         // Control points belong to no attribute group, so the destination supplies its own map.
         // Order 2 makes it a straight line, and only its enable and the grid come from the
         // source.
         glMap1f(GL_MAP1_VERTEX_3, 0, 1, 3, 2, ends);
       },
       [] {
         EXPECT_TRUE(glIsEnabled(GL_MAP1_VERTEX_3));
         expectInt(GL_MAP1_GRID_SEGMENTS, 4);
         expectFloats(GL_MAP1_GRID_DOMAIN, {0.25f, 0.75f});
         glColor3f(0, 0, 1);
         // The five points fall at window x 80.5, 120.5, 160.5, 200.5 and 240.5, the centres of
         // every fortieth pixel from 80 to 240.
         glEvalMesh1(GL_POINT, 0, 4);  // u = 0.25 .. 0.75 by 0.125
       },
       [](int x, int y) { return y == 130 && x >= 80 && x <= 240 && x % 40 == 0 ? kBlue : kBlack; }, 0},
      {"pixel mode: transfer, zoom and maps, not the store modes", GL_PIXEL_MODE_BIT,
       [] {
         glPixelZoom(2, 2);
         glPixelTransferf(GL_BLUE_BIAS, 1);
         glPixelTransferi(GL_MAP_COLOR, GL_TRUE);
         // A pixel map starts with the single entry 0, which would turn its channel to zero once
         // GL_MAP_COLOR is on, so all four get two entries. Only green's differs from the
         // identity, to make the mapping visible.
         const GLfloat identity[2] = {0, 1}, quarter[2] = {0, 0.25f};
         glPixelMapfv(GL_PIXEL_MAP_R_TO_R, 2, identity);
         glPixelMapfv(GL_PIXEL_MAP_G_TO_G, 2, quarter);
         glPixelMapfv(GL_PIXEL_MAP_B_TO_B, 2, identity);
         glPixelMapfv(GL_PIXEL_MAP_A_TO_A, 2, identity);
         glPixelStorei(GL_UNPACK_ALIGNMENT, 8);
       },
       nullptr,
       [] {
         expectFloats(GL_ZOOM_X, {2});
         expectFloats(GL_BLUE_BIAS, {1});
         expectInt(GL_MAP_COLOR, GL_TRUE);
         expectInt(GL_PIXEL_MAP_G_TO_G_SIZE, 2);
         GLfloat g[2] = {};
         glGetPixelMapfv(GL_PIXEL_MAP_G_TO_G, g);
         EXPECT_EQ(g[1], 0.25f);
         // The source set 8, but pixel store modes are client state outside this group, so the
         // destination keeps its default.
         expectInt(GL_UNPACK_ALIGNMENT, 4);
         static const GLubyte yellow[2 * 2 * 4] = {255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255, 255, 255, 0, 255};
         glRasterPos2f(-0.375f, -0.5f);  // window (100, 60)
         // Red stays 1, green 1 maps to 0.25 or about 64 of 255, and blue 0 plus the bias gives 1:
         // (255, 64, 255). The zoom of 2 spreads the 2 x 2 image over 100..104 by 60..64.
         glDrawPixels(2, 2, GL_RGBA, GL_UNSIGNED_BYTE, yellow);
         glPixelTransferf(GL_BLUE_BIAS, 0);  // the frame is read back untransferred
         glPixelTransferi(GL_MAP_COLOR, GL_FALSE);
       },
       [](int x, int y) { return inBox(x, y, 100, 60, 104, 64) ? Rgb{255, 64, 255} : kBlack; }, 1},
  };
  Window w1(0), w2(400);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // New contexts for each case start from default state, so nothing set by one case reaches the
    // next. The windows are shared, and so are their pixels.
    HGLRC a = wglCreateContext(w1.hdc), b = wglCreateContext(w2.hdc);
    ASSERT_TRUE(a && b);
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    // Done before the destination's own setup and before the copy, while the clear values are
    // still defaults and no scissor is on. It gives black and depth 1, which several cases rely
    // on.
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    if (c.destination) c.destination();
    ASSERT_TRUE(wglMakeCurrent(w1.hdc, a));
    c.source();
    // Errors are kept per context, so the source's must be read while it is current.
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    // wglCopyContext works on the handles it is given, so neither context is current while it
    // runs.
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    ASSERT_TRUE(wglCopyContext(a, b, c.mask));
    ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
    c.draw();
    std::vector<GLubyte> frame(kWidth * kHeight * 4);
    // Rows come bottom first, matching the window coordinates of the frame functions. At four
    // bytes a pixel a row is 1280 bytes, which needs no padding, so (y * kWidth + x) * 4 finds a
    // pixel.
    glReadPixels(0, 0, kWidth, kHeight, GL_RGBA, GL_UNSIGNED_BYTE, frame.data());
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    int wrong = 0;
    for (int y = 0; y < kHeight; ++y)
      for (int x = 0; x < kWidth; ++x) {
        const GLubyte* p = &frame[(y * kWidth + x) * 4];
        const Rgb want = c.frame(x, y);
        // Alpha is read but not compared.
        if (std::abs(p[0] - want.r) <= c.tolerance && std::abs(p[1] - want.g) <= c.tolerance &&
            std::abs(p[2] - want.b) <= c.tolerance)
          continue;
        // Only the first three wrong pixels are described, so that a wholly wrong frame does not
        // print 76800 failures; the total is checked after the loop.
        if (++wrong <= 3)
          ADD_FAILURE() << "pixel (" << x << ", " << y << "): " << int(p[0]) << " " << int(p[1]) << " " << int(p[2])
                        << ", want " << want.r << " " << want.g << " " << want.b;
      }
    EXPECT_EQ(wrong, 0);
    ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
    EXPECT_TRUE(wglDeleteContext(a));
    EXPECT_TRUE(wglDeleteContext(b));
  }
}

// A double-buffered source's buffers are the back buffer's; a single-buffered
// destination draws and reads its front instead, and reports that.
TEST(CopyContext, ASingleBufferedDestinationResolvesTheBuffersItHas) {
  Window w1(0), w2(400, 0);
  HGLRC a = wglCreateContext(w1.hdc), b = wglCreateContext(w2.hdc);
  ASSERT_TRUE(a && b);
  ASSERT_TRUE(wglMakeCurrent(w1.hdc, a));
  expectInt(GL_DRAW_BUFFER, GL_BACK);
  expectInt(GL_READ_BUFFER, GL_BACK);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  // Both groups are needed: the draw buffer belongs to the colour buffer group and the read buffer
  // to the pixel mode group.
  ASSERT_TRUE(wglCopyContext(a, b, GL_COLOR_BUFFER_BIT | GL_PIXEL_MODE_BIT));
  ASSERT_TRUE(wglMakeCurrent(w2.hdc, b));
  expectInt(GL_DRAW_BUFFER, GL_FRONT);
  expectInt(GL_READ_BUFFER, GL_FRONT);
  glClear(GL_COLOR_BUFFER_BIT);
  glColor3f(0, 1, 0);
  glRectf(-0.5f, -0.5f, 0.5f, 0.5f);
  // The corner starts as ones because black is expected there: zeros afterwards show that the read
  // really wrote them.
  GLubyte centre[4] = {}, corner[4] = {1, 1, 1, 1};
  glReadPixels(kWidth / 2, kHeight / 2, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, centre);
  glReadPixels(0, 0, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, corner);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
  EXPECT_EQ(std::vector<int>(centre, centre + 3), (std::vector<int>{0, 255, 0}));
  EXPECT_EQ(std::vector<int>(corner, corner + 3), (std::vector<int>{0, 0, 0}));
  // Looks at the front plane itself, not through the context's read buffer. The mask drops the top
  // byte, and row 120 lies inside the rectangle's 60..180 whether rows are counted from the top or
  // the bottom.
  EXPECT_EQ(BoardTestPixel(BOARD_PLANE_FRONT, 400 + kWidth / 2, Window::kTop + kHeight / 2) & 0xFFFFFF, 0x00FF00u);
  ASSERT_TRUE(wglMakeCurrent(nullptr, nullptr));
  EXPECT_TRUE(wglDeleteContext(a));
  EXPECT_TRUE(wglDeleteContext(b));
}
}  // namespace
