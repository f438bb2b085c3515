// The board texel format of every internal format, with and without the
// pipeline's 32-bit texel flag.
#include "context_fixture.h"
#include "oglnt/image/texlevel.h"

namespace {
using TexFormats = CurrentContext;

// Each row is looked up twice, with URP_PF2_THREAD_FEATURE2 clear for `narrow` and set for `wide`.
// The two columns differ only for 3, GL_RGB, 4 and GL_RGBA: GL_RGBA goes from TEXFMT_ARGB4444 to
// TEXFMT_ARGB8888, while the sized GL_RGBA4 keeps TEXFMT_ARGB4444.
TEST_F(TexFormats, TableAndTheWideTexelFlag) {
  struct Case {
    GLenum internal;
    TexBoardFormat narrow, wide;
  } cases[] = {
      {1, TEXFMT_L8, TEXFMT_L8},
      {GL_LUMINANCE16, TEXFMT_L8, TEXFMT_L8},
      {GL_LUMINANCE8_ALPHA8, TEXFMT_LA88, TEXFMT_LA88},
      {GL_ALPHA12, TEXFMT_A8, TEXFMT_A8},
      {GL_INTENSITY4, TEXFMT_I8, TEXFMT_I8},
      {3, TEXFMT_RGB565, TEXFMT_XRGB8888},
      {GL_RGB, TEXFMT_RGB565, TEXFMT_XRGB8888},
      {GL_R3_G3_B2, TEXFMT_RGB565, TEXFMT_RGB565},
      {GL_BGR_EXT, TEXFMT_RGB565, TEXFMT_RGB565},
      {GL_RGB10, TEXFMT_XRGB8888, TEXFMT_XRGB8888},
      {4, TEXFMT_ARGB4444, TEXFMT_ARGB8888},
      {GL_RGBA, TEXFMT_ARGB4444, TEXFMT_ARGB8888},
      {GL_RGBA4, TEXFMT_ARGB4444, TEXFMT_ARGB4444},
      {GL_RGB5_A1, TEXFMT_ARGB8888, TEXFMT_ARGB8888},
      {GL_RGBA8, TEXFMT_ARGB8888, TEXFMT_ARGB8888},
  };
  for (const Case& c : cases) {
    // Cleared on every pass, because the pass before leaves the flag set in the shared context.
    gc->urp.flags.pf2 &= ~uint32_t{URP_PF2_THREAD_FEATURE2};
    EXPECT_EQ(__glTexBoardFormat(gc, c.internal), c.narrow) << std::hex << c.internal;
    gc->urp.flags.pf2 |= URP_PF2_THREAD_FEATURE2;
    EXPECT_EQ(__glTexBoardFormat(gc, c.internal), c.wide) << std::hex << c.internal;
  }
  gc->urp.flags.pf2 &= ~uint32_t{URP_PF2_THREAD_FEATURE2};
  // A marker value: GL_COLOR_INDEX must leave the caller's format unwritten, so 0x1234 has to
  // survive the call.
  TexBoardFormat unchanged = 0x1234;
  urpftsSetTexelFormat(gc, GL_COLOR_INDEX, &unchanged);
  EXPECT_EQ(unchanged, 0x1234u);
}
}  // namespace
