// Vertex arrays in a program on the runtime: the bad calls record their
// errors and draw nothing, and each of the 14 interleaved formats drawn with
// glDrawArrays and glDrawElements sends what the same vertices given one by
// one send, unlit and lit, textured, through the board's decoder; texture
// coordinates of four divide by their q as glTexCoord4 has them, by every
// entry point and in a list.
#include <gtest/gtest.h>
#include <windows.h>
#include <GL/gl.h>
#include <cstring>
#include <functional>
#include <vector>
#include "board/board_test.h"
#include "window.h"

namespace {
// Two drawings of the same vertices are compared by what reaches the board: sent() clears the
// record, runs a callable, waits for it to finish and flattens the decoded vertices into one
// vector. Drawings made with glBegin, a call per attribute and glEnd are the reference, and array
// drawings must equal them float for float, with no tolerance. The bad calls are instead compared
// with an empty vector. Current attributes, array pointers and matrices live in the one context of
// a test, so each drawing is preceded by calls that put back the state it relies on.
class ArraysRuntime : public WindowContextTest {
 protected:
  void SetUp() override {
    WindowContextTest::SetUp();
    // A fatal assertion in the base SetUp only returns from that function, so this stops the rest
    // of the setup from running after it.
    if (HasFatalFailure()) return;
    BoardTestReset();
  }
  // Every word of every vertex the board decoded while f ran.
  static std::vector<float> sent(const std::function<void()>& f) {
    BoardTestReset();
    f();
    // Commands may still be queued when f returns; the record is complete only after the finish.
    glFinish();
    EXPECT_TRUE(BoardTestErrors().empty());
    std::vector<float> words;
    for (const BoardPrimitive& p : BoardTestPrimitives())
      for (int k = 0; k < p.count; ++k) {
        const BoardVertex& v = p.v[k];
        // Ten floats a vertex, the primitive's kind first, so equal vertices sent as another kind
        // of primitive still compare unequal.
        words.insert(words.end(), {float(p.kind), v.x, v.y, v.z, v.a, v.r, v.g, v.b, v.u, v.v});
      }
    return words;
  }
};

TEST_F(ArraysRuntime, BadCallsRecordTheirErrorsAndDrawNothing) {
  float v[12] = {};
  // A valid array is set and enabled first: it gives the loop below known values that a rejected
  // call must leave alone, and a bad draw something it could have drawn.
  glVertexPointer(3, GL_FLOAT, 0, v);
  glEnableClientState(GL_VERTEX_ARRAY);
  const GLushort index[3] = {0, 1, 2};
  struct Bad {
    const char* name;
    std::function<void()> call;
    GLenum error;
  } bad[] = {
      {"vertex size 1", [&] { glVertexPointer(1, GL_FLOAT, 0, v); }, GL_INVALID_VALUE},
      {"negative stride", [&] { glVertexPointer(3, GL_FLOAT, -4, v); }, GL_INVALID_VALUE},
      {"unsigned-byte vertices", [&] { glVertexPointer(3, GL_UNSIGNED_BYTE, 0, v); }, GL_INVALID_ENUM},
      {"colour size 2", [&] { glColorPointer(2, GL_FLOAT, 0, v); }, GL_INVALID_VALUE},
      {"unsigned-short normals", [&] { glNormalPointer(GL_UNSIGNED_SHORT, 0, v); }, GL_INVALID_ENUM},
      {"unknown array", [&] { glEnableClientState(GL_VERTEX_ARRAY - 1); }, GL_INVALID_ENUM},
      {"unknown interleaved format", [&] { glInterleavedArrays(GL_V2F - 1, 0, v); }, GL_INVALID_ENUM},
      {"negative count", [&] { glDrawArrays(GL_TRIANGLES, 0, -1); }, GL_INVALID_VALUE},
      {"unknown mode", [&] { glDrawArrays(GL_POLYGON + 1, 0, 3); }, GL_INVALID_ENUM},
      {"signed indices", [&] { glDrawElements(GL_TRIANGLES, 3, GL_SHORT, index); }, GL_INVALID_ENUM},
      {"inside Begin",
       [&] {
         // The pair is closed inside the call because glFinish and glGetError, which follow it,
         // are themselves errors between glBegin and glEnd.
         glBegin(GL_POINTS);
         glDrawArrays(GL_POINTS, 0, 1);
         glEnd();
       },
       GL_INVALID_OPERATION},
  };
  for (const Bad& b : bad) {
    EXPECT_EQ(sent(b.call), std::vector<float>{}) << b.name;
    // Reading the error also clears it, so the next row starts with none pending.
    EXPECT_EQ(glGetError(), b.error) << b.name;
    // The starting values differ from the expected 3, 0 and v, so a query that writes nothing
    // fails too.
    GLint size = 0, stride = -1;
    GLvoid* pointer = nullptr;
    glGetIntegerv(GL_VERTEX_ARRAY_SIZE, &size);
    glGetIntegerv(GL_VERTEX_ARRAY_STRIDE, &stride);
    glGetPointerv(GL_VERTEX_ARRAY_POINTER, &pointer);
    EXPECT_EQ(size, 3) << b.name;
    EXPECT_EQ(stride, 0) << b.name;
    EXPECT_EQ(pointer, static_cast<GLvoid*>(v)) << b.name;
  }
}

// The layout of an interleaved format: texture, colour, normal and vertex
// components in that order (0: none); colour as four unsigned bytes or floats.
struct Format {
  GLenum format;
  int tex, colour;
  bool colourBytes, normal;
  int vertex;
};
const Format kFormats[] = {
    {GL_V2F, 0, 0, false, false, 2},           {GL_V3F, 0, 0, false, false, 3},
    {GL_C4UB_V2F, 0, 4, true, false, 2},       {GL_C4UB_V3F, 0, 4, true, false, 3},
    {GL_C3F_V3F, 0, 3, false, false, 3},       {GL_N3F_V3F, 0, 0, false, true, 3},
    {GL_C4F_N3F_V3F, 0, 4, false, true, 3},    {GL_T2F_V3F, 2, 0, false, false, 3},
    {GL_T4F_V4F, 4, 0, false, false, 4},       {GL_T2F_C4UB_V3F, 2, 4, true, false, 3},
    {GL_T2F_C3F_V3F, 2, 3, false, false, 3},   {GL_T2F_N3F_V3F, 2, 0, false, true, 3},
    {GL_T2F_C4F_N3F_V3F, 2, 4, false, true, 3}, {GL_T4F_C4F_N3F_V4F, 4, 4, false, true, 4},
};

TEST_F(ArraysRuntime, EveryInterleavedFormatDrawsWhatItsVerticesDraw) {
  const GLubyte texels[4 * 4 * 4] = {};
  // The default minifying filter wants mipmaps; with level 0 alone the texture would be incomplete
  // and texturing would act as if disabled.
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glEnable(GL_TEXTURE_2D);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
  glEnable(GL_LIGHT0);
  constexpr int kN = 6;
  // Two triangles, 5 0 3 and 1 4 2, using each vertex once and out of order, so a draw that
  // ignores the indices gives a different result.
  const GLushort order[kN] = {5, 0, 3, 1, 4, 2};
  for (const Format& f : kFormats) {
    // The vertices: a strip across the window, every component different.
    std::vector<uint8_t> data;
    auto put = [&](const void* p, size_t n) {
      const auto* b = static_cast<const uint8_t*>(p);
      data.insert(data.end(), b, b + n);
    };
    float tex[kN][4], colour[kN][4], normal[kN][3], vertex[kN][4];
    GLubyte bytes[kN][4];
    for (int i = 0; i < kN; ++i) {
      const float s = static_cast<float>(i);
      const float t4[4] = {0.1f * s, 1 - 0.1f * s, 0.5f, 1 + 0.25f * s}, c4[4] = {0.2f * s, 0.5f, 1 - 0.1f * s, 0.75f};
      // y alternates between -0.5 and 0.5 so that the strip's triangles have area. w runs from 1
      // to 1.5 and matters only to the formats with four vertex components.
      const float n3[3] = {0.1f * s, 0.6f, 0.8f}, v4[4] = {-0.8f + 0.3f * s, (i & 1) ? 0.5f : -0.5f, 0.1f * s, 1 + 0.1f * s};
      std::memcpy(tex[i], t4, sizeof t4), std::memcpy(colour[i], c4, sizeof c4);
      std::memcpy(normal[i], n3, sizeof n3), std::memcpy(vertex[i], v4, sizeof v4);
      // Truncated, so 0.75 becomes 191; both drawings use these same bytes, so the rounding cannot
      // make them differ.
      for (int k = 0; k < 4; ++k) bytes[i][k] = static_cast<GLubyte>(c4[k] * 255);
      // Appended in the order the format lays them out, without padding: GL_T2F_C4UB_V3F takes 8 +
      // 4 + 12 = 24 bytes a vertex.
      if (f.tex) put(tex[i], 4 * f.tex);
      if (f.colour) f.colourBytes ? put(bytes[i], 4) : put(colour[i], 4 * f.colour);
      if (f.normal) put(normal[i], 12);
      put(vertex[i], 4 * f.vertex);
    }
    // The vertex call comes last because it takes the attributes current at that moment.
    const auto one = [&](int i) {
      if (f.tex == 2) glTexCoord2fv(tex[i]);
      if (f.tex == 4) glTexCoord4fv(tex[i]);
      // Tested before the sizes, since byte colours also have a size of 4.
      if (f.colourBytes) glColor4ubv(bytes[i]);
      else if (f.colour == 3) glColor3fv(colour[i]);
      else if (f.colour == 4) glColor4fv(colour[i]);
      if (f.normal) glNormal3fv(normal[i]);
      if (f.vertex == 2) glVertex2fv(vertex[i]);
      if (f.vertex == 3) glVertex3fv(vertex[i]);
      if (f.vertex == 4) glVertex4fv(vertex[i]);
    };
    for (bool lit : {false, true}) {
      SCOPED_TRACE(testing::Message() << "format " << std::hex << f.format << (lit ? " lit" : " unlit"));
      lit ? glEnable(GL_LIGHTING) : glDisable(GL_LIGHTING);
      glColor4f(1, 1, 1, 1), glNormal3f(0, 0, 1), glTexCoord4f(0, 0, 0, 1);  // what the format does not give
      const std::vector<float> byOne = sent([&] {
        glBegin(GL_TRIANGLE_STRIP);
        for (int i = 0; i < kN; ++i) one(i);
        glEnd();
      });
      // Two empty vectors would compare equal, so the reference must have drawn something.
      ASSERT_FALSE(byOne.empty());
      // Drawing changes the current attributes: after vertex 5 of a format with four float colours
      // the colour is (1, 0.5, 0.5, 0.75). Resetting before each drawing keeps one from inheriting
      // the end of another.
      glColor4f(1, 1, 1, 1), glNormal3f(0, 0, 1), glTexCoord4f(0, 0, 0, 1);
      // Stride 0 means tightly packed. The call enables the arrays the format has and disables the
      // others, so nothing stays on from the previous format. GL keeps the pointer, so data must
      // stay unchanged until the last array draw.
      glInterleavedArrays(f.format, 0, data.data());
      EXPECT_EQ(sent([&] { glDrawArrays(GL_TRIANGLE_STRIP, 0, kN); }), byOne);
      glColor4f(1, 1, 1, 1), glNormal3f(0, 0, 1), glTexCoord4f(0, 0, 0, 1);
      const std::vector<float> indexed = sent([&] {
        glBegin(GL_TRIANGLES);
        for (GLushort i : order) one(i);
        glEnd();
      });
      glColor4f(1, 1, 1, 1), glNormal3f(0, 0, 1), glTexCoord4f(0, 0, 0, 1);
      // Reads the arrays set before glDrawArrays; the immediate drawing in between does not touch
      // them.
      EXPECT_EQ(sent([&] { glDrawElements(GL_TRIANGLES, kN, GL_UNSIGNED_SHORT, order); }), indexed);
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
    }
  }
}

// Four texture coordinates an element with q not 1 (the first element's 1 or
// 2, the others varying): every entry point, and each compiled into a list,
// sends what glTexCoord4fv at each vertex sends: for both targets, under the
// identity texture matrix and a scale (the routines that would take q as 1).
// Each draw starts from the validation a texture matrix load gives, so that
// no earlier glTexCoord4 has chosen for it.
TEST_F(ArraysRuntime, FourTextureCoordinatesDivideByTheirQAsGivenOneByOne) {
  const GLubyte texels[8 * 8 * 4] = {};
  glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 8, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexParameteri(GL_TEXTURE_1D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
  glTexImage1D(GL_TEXTURE_1D, 0, GL_RGBA, 8, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
  glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
  constexpr int kN = 4;
  // Starts at element 1, whose q is 1.5, so the element with the chosen first q comes third here
  // but first in inOrder.
  const GLushort order[kN] = {1, 3, 0, 2};
  const GLushort inOrder[kN] = {0, 1, 2, 3};
  // Elements as GL_T4F_V4F has them.
  float data[kN][8];
  const auto fill = [&](float firstQ) {
    for (int i = 0; i < kN; ++i) {
      // s and t are multiplied by q so that dividing gives 0 or 2 and 0 or 0.5. Element 3 has q
      // 2.5, s 5 and t 1.25, hence 2 and 0.5; with q taken as 1 it would stay at 5 and 1.25.
      const float q = i ? 1 + 0.5f * i : firstQ, x = (i & 1) ? 0.1f : -0.1f, y = i < 2 ? -0.1f : 0.1f;
      const float e[8] = {2 * q * (i & 1), 0.5f * q * (i >> 1), 0, q, x, y, 0, 1};
      std::memcpy(data[i], e, sizeof e);
    }
  };
  struct Entry {
    const char* name;
    bool interleaved;
    // The order in which draw visits the elements, which the reference repeats.
    const GLushort* elements;
    std::function<void()> draw;
  };
  const Entry entries[] = {
      {"glDrawArrays", false, inOrder, [] { glDrawArrays(GL_TRIANGLE_STRIP, 0, kN); }},
      {"glDrawElements", false, order, [&] { glDrawElements(GL_TRIANGLE_STRIP, kN, GL_UNSIGNED_SHORT, order); }},
      {"glArrayElement", false, order,
       [&] {
         glBegin(GL_TRIANGLE_STRIP);
         for (GLushort i : order) glArrayElement(i);
         glEnd();
       }},
      {"GL_T4F_V4F", true, inOrder, [] { glDrawArrays(GL_TRIANGLE_STRIP, 0, kN); }},
  };
  // Halves s and doubles t, leaving q alone: element 3 comes out at 1 and 1 after the division.
  const float scale[16] = {0.5f, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
  const auto revalidate = [&](bool scaled) {
    glMatrixMode(GL_TEXTURE);
    scaled ? glLoadMatrixf(scale) : glLoadIdentity();
    glMatrixMode(GL_MODELVIEW);
  };
  const struct {
    GLenum target;
    bool scaled;
  } setups[] = {{GL_TEXTURE_2D, false}, {GL_TEXTURE_2D, true}, {GL_TEXTURE_1D, false}};
  for (const auto& setup : setups)
    for (float firstQ : {1.0f, 2.0f})
      for (const Entry& e : entries)
        for (bool list : {false, true}) {
          SCOPED_TRACE(testing::Message() << e.name << (list ? " in a list" : "") << ", target " << std::hex
                                          << setup.target << (setup.scaled ? ", scaled" : "") << ", first q " << firstQ);
          // Both go off first because 2D texturing takes precedence over 1D when both are enabled.
          glDisable(GL_TEXTURE_1D), glDisable(GL_TEXTURE_2D), glEnable(setup.target);
          fill(firstQ);
          if (e.interleaved) {
            glInterleavedArrays(GL_T4F_V4F, 0, data);
          } else {
            // Same memory as the interleaved case, 32 bytes an element with the position at float
            // 4, but only three position components are read and w defaults to 1.
            glTexCoordPointer(4, GL_FLOAT, sizeof data[0], data[0]);
            glVertexPointer(3, GL_FLOAT, sizeof data[0], data[0] + 4);
            glEnableClientState(GL_TEXTURE_COORD_ARRAY), glEnableClientState(GL_VERTEX_ARRAY);
          }
          // Array draws are read out of client memory while the list is compiled, so the pointers
          // must be set before this. GL_COMPILE draws nothing, and each new list 1 replaces the
          // last.
          if (list) glNewList(1, GL_COMPILE), e.draw(), glEndList();
          revalidate(setup.scaled);
          const std::vector<float> drawn = sent(list ? std::function<void()>([] { glCallList(1); }) : e.draw);
          revalidate(setup.scaled);
          const std::vector<float> byOne = sent([&] {
            glBegin(GL_TRIANGLE_STRIP);
            for (int k = 0; k < kN; ++k) {
              const float* v = data[e.elements[k]];
              glTexCoord4fv(v);
              // Matches the vertex size the arrays were given, four components interleaved and
              // three otherwise.
              e.interleaved ? glVertex4fv(v + 4) : glVertex3fv(v + 4);
            }
            glEnd();
          });
          ASSERT_FALSE(byOne.empty());
          EXPECT_EQ(drawn, byOne);
        }
  // An error stays recorded until read, so this one check covers every combination above.
  EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}
}  // namespace
