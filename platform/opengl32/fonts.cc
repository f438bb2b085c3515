// Display lists of a font's glyphs, from the bitmaps of GDI's font: each
// glyph as a bitmap, or as the outline or the filled face of its pixels in
// units of the font's em height (the rows above the base line).
#include <GL/gl.h>
#include <algorithm>
#include <cstdint>
#include <map>
#include <vector>
#include "gdi_runtime.h"
#include "icd.h"

namespace {
bool set(const GdiGlyphBits& g, int c, int r) {
  return c >= 0 && c < g.cellWidth && r >= 0 && r < g.cellHeight && (g.rows[r] >> (7 - c) & 1);
}

// The unpacking state is the default one while the bitmaps are recorded, and
// the program's again after.
struct DefaultUnpacking {
  static constexpr GLenum names[6] = {GL_UNPACK_SWAP_BYTES, GL_UNPACK_LSB_FIRST, GL_UNPACK_ROW_LENGTH,
                                      GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS, GL_UNPACK_ALIGNMENT};
  GLint saved[6];
  DefaultUnpacking() {
    for (int i = 0; i < 6; ++i) {
      glGetIntegerv(names[i], &saved[i]);
      glPixelStorei(names[i], names[i] == GL_UNPACK_ALIGNMENT ? 1 : 0);
    }
  }
  ~DefaultUnpacking() {
    for (int i = 0; i < 6; ++i) glPixelStorei(names[i], saved[i]);
  }
};

bool haveContext() {
  if (wglGetCurrentContext()) return true;
  SetLastError(ERROR_INVALID_OPERATION);
  return false;
}

constexpr uint64_t kGlyphCodes = 0x10000;  // a font's characters have 16-bit codes
constexpr uint64_t kListNames = 0x100000000;  // list names are 32-bit, 0 naming none

// Whether the glyphs' lists can be made: a current context that is not
// compiling a list of the program's (the glyphs' would close it), characters
// of the font, and list names from listBase on that are all names, none 0
// and none past the last. Fails with the reason as the last error.
bool canMakeLists(DWORD first, DWORD count, DWORD listBase) {
  if (!haveContext()) return false;
  if (listBase == 0 || first + uint64_t{count} > kGlyphCodes || listBase + uint64_t{count} > kListNames) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return false;
  }
  GLint compiling = 0;
  glGetIntegerv(GL_LIST_INDEX, &compiling);
  if (compiling != 0) {
    SetLastError(ERROR_INVALID_OPERATION);
    return false;
  }
  return true;
}

// A point of the pixel lattice: x from the cell's left, y up from the base line.
struct Point {
  int x, y;
  bool operator<(const Point& o) const { return x != o.x ? x < o.x : y < o.y; }
  bool operator==(const Point& o) const { return x == o.x && y == o.y; }
};
struct Edge {
  Point from, to;
};

// The edges between the glyph's pixels and the empty ones around them, each
// with the glyph on its left.
std::vector<Edge> boundary(const GdiGlyphBits& g) {
  std::vector<Edge> edges;
  for (int r = 0; r < g.cellHeight; ++r)
    for (int c = 0; c < g.cellWidth; ++c) {
      if (!set(g, c, r)) continue;
      const int top = g.ascent - r, bottom = top - 1;
      if (!set(g, c, r + 1)) edges.push_back({{c, bottom}, {c + 1, bottom}});
      if (!set(g, c + 1, r)) edges.push_back({{c + 1, bottom}, {c + 1, top}});
      if (!set(g, c, r - 1)) edges.push_back({{c + 1, top}, {c, top}});
      if (!set(g, c - 1, r)) edges.push_back({{c, top}, {c, bottom}});
    }
  return edges;
}

// The closed contours the edges make, with the corners only. Where two
// contours touch at a corner, each keeps to its own side (it turns left).
std::vector<std::vector<Point>> contours(const std::vector<Edge>& edges) {
  std::multimap<Point, size_t> starting;
  for (size_t i = 0; i < edges.size(); ++i) starting.insert({edges[i].from, i});
  std::vector<bool> used(edges.size());
  std::vector<std::vector<Point>> loops;
  for (size_t first = 0; first < edges.size(); ++first) {
    if (used[first]) continue;
    std::vector<Point> loop;
    size_t e = first;
    while (!used[e]) {
      used[e] = true;
      loop.push_back(edges[e].from);
      const int dx = edges[e].to.x - edges[e].from.x, dy = edges[e].to.y - edges[e].from.y;
      size_t next = e;
      int best = 3;
      auto [lo, hi] = starting.equal_range(edges[e].to);
      for (auto it = lo; it != hi; ++it) {
        if (used[it->second]) continue;
        const Edge& n = edges[it->second];
        const int ndx = n.to.x - n.from.x, ndy = n.to.y - n.from.y;
        const int cross = dx * ndy - dy * ndx;  // positive: a left turn
        const int rank = cross > 0 ? 0 : cross == 0 ? 1 : 2;
        if (rank < best) best = rank, next = it->second;
      }
      if (next == e) break;
      e = next;
    }
    // Keep the corners: drop each point between two steps in one direction.
    std::vector<Point> corners;
    const size_t n = loop.size();
    for (size_t i = 0; i < n; ++i) {
      const Point& a = loop[(i + n - 1) % n];
      const Point& b = loop[i];
      const Point& c = loop[(i + 1) % n];
      if ((b.x - a.x) * (c.y - b.y) - (b.y - a.y) * (c.x - b.x) != 0) corners.push_back(b);
    }
    loops.push_back(corners);
  }
  return loops;
}

void filledFace(const GdiGlyphBits& g, float unit, float z, bool front) {
  glNormal3f(0.0f, 0.0f, front ? 1.0f : -1.0f);
  glBegin(GL_QUADS);
  for (int r = 0; r < g.cellHeight; ++r)
    for (int c = 0; c < g.cellWidth;) {
      if (!set(g, c, r)) {
        ++c;
        continue;
      }
      int end = c;
      while (set(g, end, r)) ++end;
      const float x0 = c * unit, x1 = end * unit, y0 = (g.ascent - r - 1) * unit, y1 = (g.ascent - r) * unit;
      if (front) {
        glVertex3f(x0, y0, z), glVertex3f(x1, y0, z), glVertex3f(x1, y1, z), glVertex3f(x0, y1, z);
      } else {
        glVertex3f(x0, y0, z), glVertex3f(x0, y1, z), glVertex3f(x1, y1, z), glVertex3f(x1, y0, z);
      }
      c = end;
    }
  glEnd();
}

// The walls of an extruded glyph, one quad per edge, facing out.
void walls(const std::vector<Edge>& edges, float unit, float depth) {
  glBegin(GL_QUADS);
  for (const Edge& e : edges) {
    const float dx = static_cast<float>(e.to.x - e.from.x), dy = static_cast<float>(e.to.y - e.from.y);
    glNormal3f(dy, -dx, 0.0f);
    glVertex3f(e.from.x * unit, e.from.y * unit, 0.0f);
    glVertex3f(e.from.x * unit, e.from.y * unit, -depth);
    glVertex3f(e.to.x * unit, e.to.y * unit, -depth);
    glVertex3f(e.to.x * unit, e.to.y * unit, 0.0f);
  }
  glEnd();
}

// The glyph's measures in em units; an empty glyph has an empty box at its origin.
GLYPHMETRICSFLOAT measure(const GdiGlyphBits& g, float unit) {
  int left = g.cellWidth, right = -1, top = g.cellHeight, bottom = -1;
  for (int r = 0; r < g.cellHeight; ++r)
    for (int c = 0; c < g.cellWidth; ++c)
      if (set(g, c, r)) {
        left = std::min(left, c), right = std::max(right, c);
        top = std::min(top, r), bottom = std::max(bottom, r);
      }
  GLYPHMETRICSFLOAT m{};
  m.gmfCellIncX = g.cellWidth * unit;
  if (right >= 0) {
    m.gmfBlackBoxX = (right - left + 1) * unit;
    m.gmfBlackBoxY = (bottom - top + 1) * unit;
    m.gmfptGlyphOrigin = POINTFLOAT{left * unit, (g.ascent - top) * unit};
  }
  return m;
}
}  // namespace

extern "C" BOOL wglUseFontBitmapsA(HDC hdc, DWORD first, DWORD count, DWORD listBase) {
  GdiGlyphBits g;
  if (!canMakeLists(first, count, listBase) || !GdiGetGlyph(hdc, first, &g)) return FALSE;
  DefaultUnpacking unpacking;
  for (DWORD i = 0; i < count; ++i) {
    GdiGetGlyph(hdc, first + i, &g);
    GLubyte bits[16];
    for (int r = 0; r < g.cellHeight; ++r) bits[r] = g.rows[g.cellHeight - 1 - r];  // bottom row first
    glNewList(listBase + i, GL_COMPILE);
    glBitmap(g.cellWidth, g.cellHeight, 0.0f, static_cast<float>(g.cellHeight - g.ascent),
             static_cast<float>(g.cellWidth), 0.0f, bits);
    glEndList();
  }
  return TRUE;
}

// The glyphs have no curves, so the deviation allowed changes nothing. An
// outline is not extruded.
extern "C" BOOL wglUseFontOutlinesA(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                    FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics) {
  if (!(deviation >= 0.0f) || !(extrusion >= 0.0f) || (format != WGL_FONT_LINES && format != WGL_FONT_POLYGONS)) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return FALSE;
  }
  GdiGlyphBits g;
  if (!canMakeLists(first, count, listBase) || !GdiGetGlyph(hdc, first, &g)) return FALSE;
  const float unit = 1.0f / static_cast<float>(g.ascent);
  for (DWORD i = 0; i < count; ++i) {
    GdiGetGlyph(hdc, first + i, &g);
    const GLYPHMETRICSFLOAT m = measure(g, unit);
    if (metrics) metrics[i] = m;
    glNewList(listBase + i, GL_COMPILE);
    if (format == WGL_FONT_LINES) {
      for (const std::vector<Point>& loop : contours(boundary(g))) {
        glBegin(GL_LINE_LOOP);
        for (const Point& p : loop) glVertex2f(p.x * unit, p.y * unit);
        glEnd();
      }
    } else {
      filledFace(g, unit, 0.0f, true);
      if (extrusion > 0.0f) {
        filledFace(g, unit, -extrusion, false);
        walls(boundary(g), unit, extrusion);
      }
    }
    glTranslatef(m.gmfCellIncX, m.gmfCellIncY, 0.0f);
    glEndList();
  }
  return TRUE;
}

// The glyphs are found by their 16-bit codes either way.
extern "C" BOOL wglUseFontBitmapsW(HDC hdc, DWORD first, DWORD count, DWORD listBase) {
  return wglUseFontBitmapsA(hdc, first, count, listBase);
}

extern "C" BOOL wglUseFontOutlinesW(HDC hdc, DWORD first, DWORD count, DWORD listBase, FLOAT deviation,
                                    FLOAT extrusion, int format, LPGLYPHMETRICSFLOAT metrics) {
  return wglUseFontOutlinesA(hdc, first, count, listBase, deviation, extrusion, format, metrics);
}
