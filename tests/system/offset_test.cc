// Polygon offset as a program uses it: a filled quad pushed back by the
// offset, then its outline at the same depth; the outline stays visible
// wherever it shows without the fill, flat or sloped, under orthographic and
// perspective projection.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <array>
#include <vector>
#include "board/board.h"
#include "board/board_test.h"
#include "window.h"

namespace {
constexpr int kSize = 75;  // the viewport, at the window's top left

struct Case {
  float factor, units;
  bool sloped, perspective;
};

void quad(const Case& c) {
  // Sloped: depth changes across x (and the quad turns away under perspective).
  const float dz = c.sloped ? 0.4f : 0.0f;
  const float z = c.perspective ? -2.0f : 0.0f;
  glBegin(GL_QUADS);
  glVertex3f(-0.6f, -0.6f, z - dz), glVertex3f(0.6f, -0.6f, z + dz);
  glVertex3f(0.6f, 0.6f, z + dz), glVertex3f(-0.6f, 0.6f, z - dz);
  glEnd();
}

// The pixels of the viewport that are the outline's colour.
std::vector<bool> outline(HDC hdc, const Case& c, bool withFill) {
  glClearColor(0, 0, 0, 1);
  glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
  if (withFill) {
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    glColor3f(1, 0, 0);
    quad(c);
  }
  glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
  glColor3f(0, 1, 0);
  quad(c);
  SwapBuffers(hdc);
  std::vector<bool> green;
  for (int y = 0; y < kSize; ++y)
    for (int x = 0; x < kSize; ++x)
      green.push_back(BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + 240 - kSize + y) == 0xFF00FF00u);
  return green;
}

TEST(PolygonOffset, TheOutlineOfAnOffsetFillStaysVisible) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  glViewport(0, 0, kSize, kSize);
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_FILL);
  const Case cases[] = {
      {0, 1, false, false}, {0, 1, false, true},  {1, 1, false, false}, {1, 1, false, true},
      {0, 4, false, false}, {0, 4, false, true},  {1, 1, true, false},  {1, 1, true, true},
      {2, 1, true, false},  {2, 1, true, true},   {1, 4, true, false},  {1, 4, true, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "factor " << c.factor << " units " << c.units << (c.sloped ? " sloped" : " flat")
                                    << (c.perspective ? " perspective" : " orthographic"));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.perspective) glFrustum(-0.5, 0.5, -0.5, 0.5, 1, 10);
    glMatrixMode(GL_MODELVIEW);
    glPolygonOffset(c.factor, c.units);
    const std::vector<bool> alone = outline(w.hdc, c, false), over = outline(w.hdc, c, true);
    int shown = 0, hidden = 0;
    for (size_t i = 0; i < alone.size(); ++i) shown += alone[i], hidden += alone[i] && !over[i];
    EXPECT_GT(shown, 4 * 30);
    EXPECT_EQ(hidden, 0) << "of " << shown;
  }
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace

namespace {
// The orthographic tests' window: one unit a pixel over 200 x 100, the depth
// test GL_LESS and the fill offset on.
constexpr int kW = 200, kH = 100;
void orthoOffsetSetUp() {
  glViewport(0, 0, kW, kH);
  glMatrixMode(GL_PROJECTION);
  glOrtho(0, kW, 0, kH, -1, 1);
  glMatrixMode(GL_MODELVIEW);
  glEnable(GL_DEPTH_TEST);
  glDepthFunc(GL_LESS);
  glEnable(GL_POLYGON_OFFSET_FILL);
}
// The front buffer's pixels of colour rgb inside that viewport, 10 pixels in from its edges.
int innerPixels(uint32_t rgb) {
  int n = 0;
  for (int y = 10; y < kH - 10; ++y)
    for (int x = 10; x < kW - 10; ++x) n += (BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + 240 - kH + y) & 0xFFFFFF) == rgb;
  return n;
}
constexpr int kInner = (kW - 20) * (kH - 20);

// The slope term under orthographic projection: a quad tilted in z is drawn,
// then the same quad moved back or forward by half its depth step per pixel,
// with a polygon offset factor of -1, 0 or 1. OpenGL's offset is factor x m,
// m the quad's depth slope in window depth per pixel; the second quad shows
// exactly where its offset depth lies in front of the first (GL_LESS).
TEST(PolygonOffset, TheFactorFollowsTheSlopeUnderOrthographicProjection) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  orthoOffsetSetUp();
  // Object z from -0.5 at x = 0 to 0.5 at x = 200: window z = (1 - z) / 2
  // falls by m = 0.5 / 200 per pixel.
  constexpr double m = 0.5 / kW;
  auto quad = [](double dz) {
    glBegin(GL_QUADS);
    glVertex3d(0, 0, -0.5 + dz), glVertex3d(kW, 0, 0.5 + dz);
    glVertex3d(kW, kH, 0.5 + dz), glVertex3d(0, kH, -0.5 + dz);
    glEnd();
  };
  for (double back : {-0.5, 0.5})
    for (float factor : {-1.0f, 0.0f, 1.0f}) {
      SCOPED_TRACE(testing::Message() << "moved back by " << back << " m, factor " << factor);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glPolygonOffset(0, 0);
      glColor3f(1, 0, 0);
      quad(0);
      glPolygonOffset(factor, 0);
      glColor3f(0, 1, 0);
      quad(-2 * back * m);  // object z down by 2 d is window z up by d
      SwapBuffers(w.hdc);
      const bool shows = back * m + factor * m < 0;
      const int green = innerPixels(0x00FF00u), red = innerPixels(0xFF0000u);
      EXPECT_EQ(green + red, kInner);
      EXPECT_EQ(shows ? green : red, kInner);
    }
}

// The slope term read back: a quad tilted in z, drawn with factor 0 and then
// with factor 4, gives depths 4 m apart at every pixel, through each way of
// drawing, before and after a point drawn under a perspective projection (and
// the projection popped again), whose depths the buffer then keeps.
TEST(PolygonOffset, TheFactorGivesTheSlopeInWindowDepthAfterPerspectiveDrawing) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  orthoOffsetSetUp();
  constexpr double m = 0.5 / kW;
  static const GLfloat corners[4][3] = {{0, 0, -0.5f}, {kW, 0, 0.5f}, {kW, kH, 0.5f}, {0, kH, -0.5f}};
  glVertexPointer(3, GL_FLOAT, 0, corners);
  const GLuint list = glGenLists(1);
  glNewList(list, GL_COMPILE);
  glBegin(GL_QUADS);
  for (const auto& v : corners) glVertex3fv(v);
  glEnd();
  glEndList();
  struct Path {
    const char* name;
    void (*draw)(GLuint list);
  };
  const Path paths[] = {
      {"immediate", [](GLuint) {
         glBegin(GL_QUADS);
         for (const auto& v : corners) glVertex3fv(v);
         glEnd();
       }},
      {"arrays", [](GLuint) {
         glEnableClientState(GL_VERTEX_ARRAY);
         glDrawArrays(GL_QUADS, 0, 4);
         glDisableClientState(GL_VERTEX_ARRAY);
       }},
      {"list", [](GLuint l) { glCallList(l); }},
  };
  auto depths = [&](const Path& p, float factor) {
    glClear(GL_DEPTH_BUFFER_BIT);
    glPolygonOffset(factor, 0);
    p.draw(list);
    std::array<float, 3> d{};
    for (int i = 0; i < 3; ++i) glReadPixels(kW / 4 * (i + 1), kH / 2, 1, 1, GL_DEPTH_COMPONENT, GL_FLOAT, &d[i]);
    return d;
  };
  for (bool afterPerspective : {false, true}) {
    if (afterPerspective) {
      glMatrixMode(GL_PROJECTION);
      glPushMatrix();
      glLoadIdentity();
      glFrustum(-1, 1, -1, 1, 2, 30);
      glMatrixMode(GL_MODELVIEW);
      glBegin(GL_POINTS);
      glVertex3f(0, 0, -14);
      glEnd();
      glMatrixMode(GL_PROJECTION);
      glPopMatrix();
      glMatrixMode(GL_MODELVIEW);
    }
    for (const Path& p : paths) {
      SCOPED_TRACE(testing::Message() << p.name << (afterPerspective ? " after a perspective point" : ""));
      const std::array<float, 3> flat = depths(p, 0), offset = depths(p, 4);
      for (int i = 0; i < 3; ++i) EXPECT_NEAR(offset[i] - flat[i], 4 * m, 0.005 * 4 * m) << "column " << kW / 4 * (i + 1);
    }
  }
  glDeleteLists(list, 1);
  glPolygonOffset(0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// The offset is added to the depth of what clipping keeps: under a depth
// range of no width every window depth is 0.5, the slope is 0, and a quad
// offset by units alone or with a factor too passes GL_LESS against a
// cleared 1 whole, sloped or flat.
TEST(PolygonOffset, TheOffsetComesAfterClippingToTheDepthRange) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  orthoOffsetSetUp();
  glDepthRange(0.5, 0.5);
  for (float factor : {0.0f, 2.75f})
    for (float dz : {0.0f, 0.4f}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << " slope " << dz);
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glPolygonOffset(factor, -1340);
      glColor3f(0, 1, 0);
      glBegin(GL_QUADS);
      glVertex3f(0, 0, -dz), glVertex3f(kW, 0, dz), glVertex3f(kW, kH, dz), glVertex3f(0, kH, -dz);
      glEnd();
      SwapBuffers(w.hdc);
      EXPECT_EQ(innerPixels(0x00FF00u), kInner);
    }
  glDepthRange(0, 1);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// The offset leaves clipping where it was: a quad slanting in depth from in
// front of the near plane to behind the far one, then the same quad pulled
// forward by an offset (its slope about one depth step a pixel, so a factor
// of -f moves its depths by about f pixels' worth), covers exactly the pixels
// the first one did, none of the first left along the near cut and nothing
// past the far one.
TEST(PolygonOffset, AnOffsetCopyOfAQuadCutByTheDepthPlanesCoversTheSamePixels) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  orthoOffsetSetUp();
  const float offsets[][2] = {{-1, -2}, {-4, -4}, {-8, -8}, {0, -4}, {4, 4}};
  auto quad = [] {
    glBegin(GL_QUADS);
    glVertex3f(10, 10, 1.5f), glVertex3f(kW - 10, 10, -1.5f);
    glVertex3f(kW - 10, kH - 10, -1.5f), glVertex3f(10, kH - 10, 1.5f);
    glEnd();
  };
  auto pixels = [](uint32_t rgb) {
    std::vector<bool> set;
    for (int y = 0; y < kH; ++y)
      for (int x = 0; x < kW; ++x) set.push_back((BoardTestPixel(BOARD_PLANE_FRONT, x, 40 + 240 - kH + y) & 0xFFFFFF) == rgb);
    return set;
  };
  for (const auto& o : offsets) {
    SCOPED_TRACE(testing::Message() << "offset " << o[0] << ", " << o[1]);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glPolygonOffset(0, 0);
    glColor3f(1, 0, 0);
    quad();
    SwapBuffers(w.hdc);
    const std::vector<bool> first = pixels(0xFF0000u);
    glClear(GL_COLOR_BUFFER_BIT);  // the depths stay; only the copy's pixels show
    glPolygonOffset(o[0], o[1]);
    glColor3f(0, 1, 0);
    glDepthFunc(GL_ALWAYS);
    quad();
    glDepthFunc(GL_LESS);
    SwapBuffers(w.hdc);
    const std::vector<bool> copy = pixels(0x00FF00u);
    int onlyFirst = 0, onlyCopy = 0, both = 0;
    for (size_t i = 0; i < first.size(); ++i) onlyFirst += first[i] && !copy[i], onlyCopy += copy[i] && !first[i], both += first[i] && copy[i];
    EXPECT_GT(both, 0);
    EXPECT_EQ(onlyFirst, 0);
    EXPECT_EQ(onlyCopy, 0);
  }
  glPolygonOffset(0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// One unit of offset always separates a surface from its copy: a flat quad,
// then the same quad pulled forward (units -1) passes GL_LESS at every pixel,
// and pushed back (units 1) fails at every pixel, at several depths under
// both projections, on the board and with the stencil test on (the host's
// path). The quad's interpolated depth may differ from pixel to pixel by a
// step of the depth buffer, which the unit must outweigh.
TEST(PolygonOffset, OneUnitSeparatesASurfaceFromItsCopy) {
  CurrentWindow w(0);
  ASSERT_TRUE(w.current());
  orthoOffsetSetUp();
  struct Case {
    bool perspective, stencil;
    float z;
  };
  const Case cases[] = {{false, false, 0.0f},  {false, false, 0.37f}, {false, false, -0.61f}, {false, true, 0.37f},
                        {true, false, -8.0f},  {true, false, -2.5f},  {true, true, -8.0f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << (c.perspective ? "perspective" : "orthographic") << " z " << c.z
                                    << (c.stencil ? " stencil on" : ""));
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (c.perspective) glFrustum(-0.2, 0.2, -0.1, 0.1, 1, 10);
    else glOrtho(0, kW, 0, kH, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    const float x0 = c.perspective ? -2 : 0, x1 = c.perspective ? 2 : kW, y0 = c.perspective ? -1 : 0,
                y1 = c.perspective ? 1 : kH;
    const float z = c.z;
    auto quad = [&] {
      glBegin(GL_QUADS);
      glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
      glEnd();
    };
    if (c.stencil) glEnable(GL_STENCIL_TEST), glStencilFunc(GL_ALWAYS, 0, 0xFF);
    for (float units : {-1.0f, 1.0f}) {
      glClearColor(0, 0, 0, 1);
      glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
      glPolygonOffset(0, 0);
      glColor3f(1, 0, 0);
      quad();
      glPolygonOffset(0, units);
      glColor3f(0, 1, 0);
      quad();
      SwapBuffers(w.hdc);
      EXPECT_EQ(innerPixels(units < 0 ? 0x00FF00u : 0xFF0000u), kInner) << "units " << units;
    }
    glDisable(GL_STENCIL_TEST);
  }
  glPolygonOffset(0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
}

// The offset moves the depths of fragments, not of vertices: a polygon drawn
// with a large offset (units and a slope factor) in selection and feedback
// gives the hit depths and fed-back window z it gives without one, under
// either projection; back in GL_RENDER, in the same context, the offset
// pushes the second of two coplanar squares behind the first.
TEST(PolygonOffset, SelectionAndFeedbackReportTheDepthsWithoutTheOffset) {
  PixelWindow w;
  glEnable(GL_DEPTH_TEST);
  glEnable(GL_POLYGON_OFFSET_FILL);
  for (const bool perspective : {false, true}) {
    SCOPED_TRACE(perspective ? "glFrustum" : "glOrtho");
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    if (perspective) glFrustum(-1, 1, -1, 1, 1, 10);
    else glOrtho(-1, 1, -1, 1, -5, 5);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    // A square sloped in depth, at eye depth 2 to 3.
    const auto square = [] {
      glBegin(GL_QUADS);
      glVertex3f(-0.5f, -0.5f, -2), glVertex3f(0.5f, -0.5f, -3), glVertex3f(0.5f, 0.5f, -3), glVertex3f(-0.5f, 0.5f, -2);
      glEnd();
    };
    const auto reported = [&] {
      std::array<GLuint, 8> hits{};
      glSelectBuffer(8, hits.data());
      glRenderMode(GL_SELECT);
      glInitNames();
      glPushName(1);
      square();
      EXPECT_EQ(glRenderMode(GL_RENDER), 1);
      std::array<GLfloat, 32> fed{};
      glFeedbackBuffer(32, GL_3D, fed.data());
      glRenderMode(GL_FEEDBACK);
      square();
      EXPECT_GT(glRenderMode(GL_RENDER), 0);
      return std::make_pair(hits, fed);
    };
    glPolygonOffset(0, 0);
    const auto plain = reported();
    glPolygonOffset(4, 100000);
    const auto offset = reported();
    EXPECT_EQ(offset.first[1], plain.first[1]);
    EXPECT_EQ(offset.first[2], plain.first[2]);
    EXPECT_EQ(offset.second, plain.second);
    glPolygonOffset(0, 0);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glColor3f(1, 0, 0);
    square();
    glPolygonOffset(1, 1);
    glColor3f(0, 1, 0);
    square();
    GLubyte px[3] = {};
    glReadPixels(Window::kWidth / 2, Window::kHeight / 2, 1, 1, GL_RGB, GL_UNSIGNED_BYTE, px);
    EXPECT_EQ(px[0], 255);
    EXPECT_EQ(px[1], 0);
  }
  glPolygonOffset(0, 0);
  glDisable(GL_POLYGON_OFFSET_FILL);
  glDisable(GL_DEPTH_TEST);
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
