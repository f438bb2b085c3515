// Texture levels: one mipmap level of a texture, held as the board-layout
// image the board receives and, only while the level is loaded or changed, as
// a software image of one float per component per texel. The board's texel
// formats and the row layout of board-layout images live here too.
#pragma once
#include <cstdint>
#include <GL/gl.h>
#include "oglnt/image/texobj.h"

struct GlContext;
struct ListObject;
struct PixGroup;

// A board texel format word: texel size in bits 26-27, variant in 24-25,
// kind in 12-14.
typedef uint32_t TexBoardFormat;
constexpr TexBoardFormat TEXFMT_L8 = 0x04000000;
constexpr TexBoardFormat TEXFMT_A8 = 0x04004000;
constexpr TexBoardFormat TEXFMT_I8 = 0x04005000;
constexpr TexBoardFormat TEXFMT_LA88 = 0x08001000;
constexpr TexBoardFormat TEXFMT_RGB565 = 0x0a002000;
constexpr TexBoardFormat TEXFMT_ARGB4444 = 0x09003000;
constexpr TexBoardFormat TEXFMT_XRGB8888 = 0x0d002000;
constexpr TexBoardFormat TEXFMT_ARGB8888 = 0x0d003000;

constexpr uint32_t TEXFMT_SIZE_MASK = 0x0c000000;
constexpr uint32_t TEXFMT_SIZE_8 = 0x04000000;
constexpr uint32_t TEXFMT_SIZE_16 = 0x08000000;
constexpr uint32_t TEXFMT_SIZE_32 = 0x0c000000;
constexpr uint32_t TEXFMT_KIND_MASK = 0x7000;
constexpr unsigned TEXFMT_KIND_SHIFT = 12;
// Kinds; the packer's kind code is the kind plus 1.
enum : uint32_t {
  TEXKIND_L = 0,
  TEXKIND_LA = 1,
  TEXKIND_RGB = 2,
  TEXKIND_RGBA = 3,
  TEXKIND_A = 4,
  TEXKIND_I = 5,
};
constexpr uint32_t TexFormatKind(TexBoardFormat f) { return (f & TEXFMT_KIND_MASK) >> TEXFMT_KIND_SHIFT; }

// The size word of a board-layout image: bytes per row in bits 0-13, rows in
// bits 14-25.
typedef uint32_t TexBoardLayout;
constexpr unsigned TEXLAYOUT_ROWS_SHIFT = 14;

// Texels per 32-bit word and 32-bit words per row of a board-layout image.
constexpr uint32_t TexTexelsPerWord(uint32_t texelBits) {
  return texelBits == TEXFMT_SIZE_32 ? 1 : texelBits == TEXFMT_SIZE_16 ? 2 : 4;
}
constexpr uint32_t TexWordsPerRow(uint32_t texelBits, uint32_t W) {
  return texelBits == TEXFMT_SIZE_32 ? W : texelBits == TEXFMT_SIZE_16 ? (W + 1) / 2 : ((W + 1) / 2 + 1) / 2;
}
constexpr TexBoardLayout TexLayoutWord(uint32_t texelBits, uint32_t W, uint32_t H) {
  return TexWordsPerRow(texelBits, W) * 4 | H << TEXLAYOUT_ROWS_SHIFT;
}

// One texel as the extract procedures deliver it.
struct TexTexel {
  float red, green, blue, luminance, alpha, intensity;
};

// The client image of a list-built level as the unpack modes of compile time
// gave it, tightly packed, with the arguments of its command: a call of the
// list under another pixel transfer converts it again. The image follows the
// record.
struct TexListImage {
  GLenum internalFormat;
  GLsizei width, height;
  GLint border;
  GLenum format, type;
  bool transferFree;  // the level's texels were converted without a transfer
  const void* image() const { return this + 1; }
};

struct TexLevel;
// Reads texel (row, column) of a level's software image.
typedef void (*TexExtractProc)(TexMachine* machine, TexLevel* level, int32_t row, int32_t column, TexTexel* out);

struct TexLevel {
  uint32_t* boardImage;  // NULL until built
  uint32_t boardBytes;
  TexBoardLayout boardSize;
  float* softImage;    // NULL when not held
  uint32_t softBytes;  // kept after the image is freed, for the rebuild
  uint32_t hookWord;
  ListObject* owner;     // the display list that owns the level, or NULL
  TexLevel* nextInList;  // next level owned by the same list
  int32_t listRefs;      // a list-built level: its list (while alive) plus each slot holding it; else 0
  int32_t W, H;          // with border
  int32_t w, h;          // without border (a 1D level has h = 1)
  float wf, hf;
  int32_t log2w, log2h;
  int32_t border;
  int32_t components;
  GLenum requestedFormat;
  GLenum baseFormat;
  GLenum storedFormat;
  int32_t redSize, greenSize, blueSize, alphaSize, luminanceSize, intensitySize;
  uint32_t texelBits;  // TEXFMT_SIZE_* of the board format
  uint32_t serial;
  TexExtractProc extract;
  TexListImage* listImage;  // a list-built level's client image while its list lives, else NULL
};

// The process-wide serial of texture levels (first value 1).
uint32_t __glNextTexLevelSerial();

// The board format of a level with this stored internal format.
void urpftsSetTexelFormat(GlContext* gc, GLenum internalFormat, TexBoardFormat* out);
TexBoardFormat __glTexBoardFormat(GlContext* gc, GLenum internalFormat);
// Whether the pixel transfer leaves colours as they are (scales 1, biases 0,
// no colour maps).
bool __glTexTransferIsIdentity(const GlContext* gc);
// Sets the context's pixel conversion values for a client format and type.
void __glSetTexConversionValues(GlContext* gc, GLenum format, GLenum type);
// Packs one pixel group as a texel of the given kind code (1 L .. 6 I) and size.
uint32_t ql_munge_zan_texel(GlContext* gc, uint32_t kindCode, uint32_t texelBits, PixGroup* group);

// The four converters between client images, software images and
// board-layout images.
GLboolean QL_CreateHWLevel(GlContext* gc, TexLevel* level, GLenum format, GLenum type, const void* image);
void QLCreateTextureDirect(GlContext* gc, TexMachine* machine, int32_t index, int32_t xoffset, int32_t yoffset,
                           int32_t width, int32_t height, GLenum format, GLenum type, const void* pixels,
                           GLboolean packed);
GLboolean QL_CreateHWLevelfromSI(GlContext* gc, TexLevel* level);
// Software texels of a rectangle at texel (x0, y0) of the level (border
// included), width * height of them one after the other, packed into the
// board-layout image as QL_CreateHWLevelfromSI would pack them: a rectangle
// covering the level builds the image afresh (and frees the software image);
// a smaller one changes only its texels of a board-layout image the level
// holds without a software image, in the board format of now. GL_FALSE, with
// nothing changed, when it cannot.
GLboolean QL_UpdateHWLevelRect(GlContext* gc, TexLevel* level, int32_t x0, int32_t y0, int32_t width, int32_t height,
                               const float* texels);
// A rectangle of 8-bit client texels (a format QLCheckIfTexCreateFastTS lets
// through) straight into the level's board-layout image, when the level has
// one and no software image (the level made the level's own first, as every
// change does); GL_FALSE, with nothing changed, when it cannot.
GLboolean QLSubTextureDirect(GlContext* gc, TexMachine* machine, int32_t index, int32_t xoffset, int32_t yoffset,
                             int32_t width, int32_t height, GLenum format, const void* pixels);
GLboolean QL_CreateSILevelfromHW(GlContext* gc, TexLevel* level);

// Level records and the allocation procedures of a texture machine.
TexLevel* QLCreateLP(GlContext* gc, GLenum internalFormat, int32_t W, int32_t H, int32_t border, int32_t dimension);
TexLevel* QLCreateLevel(GlContext* gc, GLenum internalFormat, int32_t W, int32_t H, int32_t border,
                        int32_t dimension);
void RemoveOldTexLevelp(GlContext* gc, TexMachine* machine, TexLevel* newLevel, int32_t index);
void MakeNewTexLevelpCurrent(GlContext* gc, TexMachine* machine, TexLevel* level, int32_t index);
GLboolean EnsureLPImmed(GlContext* gc, TexMachine* machine, int32_t index);
float* AllocTexLevelImage(GlContext* gc, TexMachine* machine, int32_t index, GLenum internalFormat, int32_t W,
                          int32_t H, int32_t border, int32_t dimension);
float* AllocProxyTexLevel(GlContext* gc, TexMachine* machine, int32_t index, GLenum internalFormat, int32_t W,
                          int32_t H, int32_t border, int32_t dimension);
void CreateLevelNoSIBuffers(GlContext* gc, TexLevel* level, GLenum internalFormat, int32_t W, int32_t H,
                            int32_t border, int32_t dimension);
uint32_t SetTexLevelFormat(GlContext* gc, TexLevel* level, GLenum internalFormat, int32_t W, int32_t H,
                           GLboolean border);
// Frees a level's images and record.
void __glFreeTexLevel(GlContext* gc, TexLevel* level);
// A texture lets a level go: a private level is freed, a list-built one when
// neither its list nor another slot holds it.
void __glReleaseTexLevel(GlContext* gc, TexLevel* level);
// A list that is freed lets go of the levels it built.
void __glFreeListTexLevels(GlContext* gc, TexLevel* chain);
// The image commands' software-image conversions.
void __glCopySubImageToTexture(GlContext* gc, TexMachine* machine, int32_t index, int32_t xoffset, int32_t yoffset,
                               int32_t width, int32_t height, GLenum format, GLenum type, const void* pixels,
                               GLboolean packed);
void __glCopyScreenToTexture(GlContext* gc, TexMachine* machine, int32_t index, GLint x, GLint y, int32_t xoffset,
                             int32_t yoffset, GLsizei width, GLsizei height);
GLboolean QLCheckIfTexCreateFastTS(GlContext* gc, GLenum target, GLint border, GLenum format, GLenum type);

// Display-list levels: the compile-time check of a glTexImage record (errors
// recorded at once), and the level it records.
GLboolean __glCheckTexImageRecord(GlContext* gc, GLenum target, GLint level, GLint internalFormat, GLsizei width,
                                  GLsizei height, GLint border, GLenum format, GLenum type, int32_t dimension);
TexLevel* CreateQLLevel(GlContext* gc, int32_t index, GLenum internalFormat, int32_t width, int32_t height,
                        int32_t border, int32_t dimension, GLenum format, GLenum type, const void* pixels,
                        const void* packedImage);
// The image of a list-built level to convert again when its list is called:
// when the level's texels were converted under a pixel transfer, or one is in
// force now (colour indexes always go through the index maps); NULL when the
// level serves as it is.
const TexListImage* __glListTexImageToConvert(const GlContext* gc, const TexLevel* level);
