// The toolkit's fonts, all made from the system font's glyph cells. Bitmap
// fonts draw a glyph with glBitmap, at one or two times its size, and move
// the raster position by the font's own advance. Stroke fonts draw the
// glyph's pixels joined to their neighbours as line strips, capitals 100
// units high on the base line; the mono font advances 100 units a character,
// the proportional one the glyph's width and a margin.
#include <windows.h>
#include <GL/glut.h>
#include <gdi_runtime.h>
#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <vector>

namespace {
constexpr int kFirst = 0x20, kLast = 0x7E, kCount = kLast - kFirst + 1;

// The system font's glyphs, taken once.
const std::array<GdiGlyphBits, kCount>& glyphs() {
  static const std::array<GdiGlyphBits, kCount> all = [] {
    std::array<GdiGlyphBits, kCount> g{};
    HDC dc = GetDC(nullptr);
    for (int i = 0; i < kCount; ++i) GdiGetGlyph(dc, kFirst + i, &g[i]);
    ReleaseDC(nullptr, dc);
    return g;
  }();
  return all;
}

bool drawable(int c) { return c >= kFirst && c <= kLast; }

bool pixel(const GdiGlyphBits& g, int column, int row) {
  return row >= 0 && row < g.cellHeight && column >= 0 && column < 8 && (g.rows[row] >> (7 - column) & 1);
}

// ---- Bitmap fonts ---------------------------------------------------------------

struct BitmapFont {
  int scale;    // pixels a glyph pixel
  int advance;  // pixels a character
};

// GLUT_BITMAP_9_BY_15 to GLUT_BITMAP_HELVETICA_18, in the order of their handles.
constexpr BitmapFont kBitmapFonts[] = {{1, 9}, {1, 8}, {1, 6}, {2, 12}, {1, 6}, {1, 7}, {2, 11}};
constexpr uintptr_t kFirstBitmapFont = 2;

const BitmapFont* bitmapFont(void* font) {
  const uintptr_t i = reinterpret_cast<uintptr_t>(font) - kFirstBitmapFont;
  return i < std::size(kBitmapFonts) ? &kBitmapFonts[i] : nullptr;
}

// ---- Stroke fonts ---------------------------------------------------------------

constexpr float kUnit = 100.0f / 6.0f;  // a glyph pixel: rows 1 to 7 of the cell span 100 units
constexpr float kMargin = 0.6f * kUnit;  // beside a proportional glyph
constexpr float kMonoAdvance = 6.0f * kUnit;

struct Point {
  float x, y;  // in glyph pixels: column, and rows above the base line
  bool operator==(const Point&) const = default;
};
using Strip = std::vector<Point>;

struct StrokeGlyph {
  std::vector<Strip> strips;
  int left = 0, right = -1;  // the columns it covers, none when right < left
};

// The glyph's set pixels joined to their neighbours: across, down, and
// diagonally where no pixel beside the two joins them already; a pixel
// alone is a short dash.
std::vector<std::array<Point, 2>> segments(const GdiGlyphBits& g, StrokeGlyph& out) {
  std::vector<std::array<Point, 2>> s;
  auto at = [&](int c, int r) { return Point{static_cast<float>(c), static_cast<float>(g.ascent - 1 - r)}; };
  for (int r = 0; r < g.cellHeight; ++r)
    for (int c = 0; c < g.cellWidth; ++c) {
      if (!pixel(g, c, r)) continue;
      out.left = out.right < out.left ? c : std::min(out.left, c);
      out.right = std::max(out.right, c);
      const bool across = pixel(g, c + 1, r), down = pixel(g, c, r + 1);
      if (across) s.push_back({at(c, r), at(c + 1, r)});
      if (down) s.push_back({at(c, r), at(c, r + 1)});
      if (pixel(g, c + 1, r + 1) && !across && !down) s.push_back({at(c, r), at(c + 1, r + 1)});
      if (pixel(g, c - 1, r + 1) && !pixel(g, c - 1, r) && !down) s.push_back({at(c, r), at(c - 1, r + 1)});
      const bool alone = !across && !down && !pixel(g, c - 1, r) && !pixel(g, c, r - 1) &&
                         !pixel(g, c + 1, r + 1) && !pixel(g, c - 1, r + 1) && !pixel(g, c + 1, r - 1) &&
                         !pixel(g, c - 1, r - 1);
      if (alone) s.push_back({Point{at(c, r).x, at(c, r).y + 0.25f}, Point{at(c, r).x, at(c, r).y - 0.25f}});
    }
  return s;
}

// The segments chained into strips, points that go on in the same direction
// left out.
StrokeGlyph strokeGlyph(const GdiGlyphBits& g) {
  StrokeGlyph out;
  std::vector<std::array<Point, 2>> left = segments(g, out);
  while (!left.empty()) {
    Strip strip{left.back()[0], left.back()[1]};
    left.pop_back();
    for (bool grew = true; grew;) {
      grew = false;
      for (size_t i = 0; i < left.size(); ++i) {
        const int end = left[i][0] == strip.back() ? 0 : left[i][1] == strip.back() ? 1 : -1;
        if (end < 0) continue;
        const Point next = left[i][1 - end];
        const Point a = strip[strip.size() - 2], b = strip.back();
        if ((b.x - a.x) * (next.y - b.y) == (b.y - a.y) * (next.x - b.x)) strip.back() = next;
        else strip.push_back(next);
        left.erase(left.begin() + static_cast<long>(i));
        grew = true;
        break;
      }
    }
    out.strips.push_back(std::move(strip));
  }
  return out;
}

const StrokeGlyph& strokeGlyphOf(int c) {
  static const std::vector<StrokeGlyph> all = [] {
    std::vector<StrokeGlyph> v;
    for (const GdiGlyphBits& g : glyphs()) v.push_back(strokeGlyph(g));
    return v;
  }();
  return all[c - kFirst];
}

bool mono(void* font) { return font == GLUT_STROKE_MONO_ROMAN; }
bool strokeFont(void* font) { return font == GLUT_STROKE_ROMAN || font == GLUT_STROKE_MONO_ROMAN; }

// Where the glyph's column 0 goes, and how far the character advances.
float strokeOffset(void* font, const StrokeGlyph& g) {
  if (mono(font)) return (kMonoAdvance - 4.0f * kUnit) / 2.0f;
  return g.right < g.left ? 0.0f : kMargin - static_cast<float>(g.left) * kUnit;
}

float strokeAdvance(void* font, const StrokeGlyph& g) {
  if (mono(font)) return kMonoAdvance;
  return g.right < g.left ? 3.0f * kUnit : static_cast<float>(g.right - g.left) * kUnit + 2.0f * kMargin;
}
}  // namespace

extern "C" void glutBitmapCharacter(void* font, int c) {
  const BitmapFont* f = bitmapFont(font);
  if (!f || !drawable(c)) return;
  const GdiGlyphBits& g = glyphs()[c - kFirst];
  const int width = g.cellWidth * f->scale, height = g.cellHeight * f->scale, stride = (width + 7) / 8;
  GLubyte bits[2 * 16 * 2 * 2] = {};
  for (int y = 0; y < height; ++y)  // bottom row first
    for (int x = 0; x < width; ++x)
      if (pixel(g, x / f->scale, g.cellHeight - 1 - y / f->scale)) bits[y * stride + x / 8] |= 0x80 >> (x % 8);
  glPushClientAttrib(GL_CLIENT_PIXEL_STORE_BIT);
  glPixelStorei(GL_UNPACK_SWAP_BYTES, GL_FALSE);
  glPixelStorei(GL_UNPACK_LSB_FIRST, GL_FALSE);
  glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
  glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
  glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
  glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
  const float centre = static_cast<float>(f->advance - width) / 2.0f;
  glBitmap(width, height, -std::floor(centre), static_cast<float>((g.cellHeight - g.ascent) * f->scale),
           static_cast<float>(f->advance), 0.0f, bits);
  glPopClientAttrib();
}

extern "C" int glutBitmapWidth(void* font, int c) {
  const BitmapFont* f = bitmapFont(font);
  return f && drawable(c) ? f->advance : 0;
}

extern "C" int glutBitmapLength(void* font, const unsigned char* s) {
  int n = 0;
  for (; s && *s; ++s) n += glutBitmapWidth(font, *s);
  return n;
}

extern "C" void glutStrokeCharacter(void* font, int c) {
  if (!strokeFont(font) || !drawable(c)) return;
  const StrokeGlyph& g = strokeGlyphOf(c);
  const float offset = strokeOffset(font, g);
  for (const Strip& s : g.strips) {
    glBegin(GL_LINE_STRIP);
    for (const Point& p : s) glVertex2f(offset + p.x * kUnit, p.y * kUnit);
    glEnd();
  }
  glTranslatef(strokeAdvance(font, g), 0.0f, 0.0f);
}

extern "C" int glutStrokeWidth(void* font, int c) {
  if (!strokeFont(font) || !drawable(c)) return 0;
  return static_cast<int>(std::lround(strokeAdvance(font, strokeGlyphOf(c))));
}

extern "C" int glutStrokeLength(void* font, const unsigned char* s) {
  int n = 0;
  for (; s && *s; ++s) n += glutStrokeWidth(font, *s);
  return n;
}
