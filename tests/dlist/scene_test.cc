// Scenes drawn in immediate mode and from display lists give the same decoded
// primitives and the same frame, in both compile modes and with the optimizer
// on and off.
#include <algorithm>
#include <cmath>
#include <functional>
#include <sstream>
#include <string>
#include <vector>
#include "dlist_fixture.h"

extern int textureRuns;  // calls of the texture run routine (fast_test.cc)

namespace {
std::string vertexText(const BoardVertex& v) {
  std::ostringstream out;
  out << v.x << ',' << v.y << ',' << v.z << '/' << v.r << ',' << v.g << ',' << v.b << ',' << v.a << '/' << v.u << ','
      << v.v;
  return out.str();
}
bool samePlace(const BoardVertex& a, const BoardVertex& b) { return a.x == b.x && a.y == b.y && a.z == b.z; }

// The primitives as decoded. A list may drop a strip's repeated vertex: then
// the degenerate triangles it made are not drawn and the winding of the ones
// after it turns, so with canonical set the image is compared: triangles
// without area left out, the vertices of each in one order, the flat colour.
std::string decoded(bool canonical = false) {
  std::ostringstream out;
  for (const BoardPrimitive& p : BoardTestPrimitives()) {
    std::vector<std::string> v;
    for (int k = 0; k < p.count; ++k) v.push_back(vertexText(p.v[k]));
    if (canonical && p.count == 3) {
      if (samePlace(p.v[0], p.v[1]) || samePlace(p.v[1], p.v[2]) || samePlace(p.v[0], p.v[2])) continue;
      std::sort(v.begin(), v.end());
      if (p.flat) v.push_back("flat " + vertexText(p.v[p.flatVertex]));
    }
    out << p.count << ':';
    for (const std::string& t : v) out << ' ' << t;
    out << '\n';
  }
  return out.str();
}

struct Scene {
  const char* name;
  std::function<void()> draw;
  bool repeats = false;  // a strip repeats whole vertices
};

void strip() {
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 8; ++i) {
    glColor3f(0.1f * i, 1 - 0.1f * i, 0.5f);
    glVertex3f(-0.9f + 0.2f * (i / 2), i % 2 ? 0.5f : -0.5f, 0.1f * i);
  }
  glEnd();
}

const Scene kScenes[] = {
    {"strip", strip},
    {"modes", [] {
       for (GLenum mode = GL_POINTS; mode <= GL_POLYGON; ++mode) {
         glBegin(mode);
         for (int i = 0; i < 6; ++i) {
           glColor4ub(static_cast<GLubyte>(40 * i), 200, static_cast<GLubyte>(255 - 40 * i), 255);
           glVertex2f(0.8f * std::cos(i * 1.047f), 0.8f * std::sin(i * 1.047f));
         }
         glEnd();
       }
     }},
    {"culled", [] {
       glEnable(GL_CULL_FACE);
       glBegin(GL_TRIANGLES);
       glColor3f(1, 0, 0);
       glVertex2f(0, 0), glVertex2f(1, 0), glVertex2f(0, 1);  // front
       glVertex2f(0, 0), glVertex2f(0, -1), glVertex2f(1, 0);  // back, culled
       glEnd();
       glDisable(GL_CULL_FACE);
     }},
    {"repeated strip positions", [] {
       glBegin(GL_TRIANGLE_STRIP);
       const float p[][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, -1}, {0, 1}, {1, -1}, {1, -1}, {1, 1}};
       for (int i = 0; i < 8; ++i) {
         glColor3f(i & 1 ? 1.0f : 0.0f, 0.125f * i, 0.5f);  // the repeats come with new colours
         glNormal3f(0, 0, 1);
         glTexCoord2f(0.1f * i, 0.2f);
         glVertex3f(p[i][0], p[i][1], 0);
       }
       glEnd();
     }},
    {"strip with repeated vertices", [] {
       glBegin(GL_TRIANGLE_STRIP);
       const float p[][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {0, 1}, {1, -1}, {1, 1}, {1, 1}, {1, 0}};
       for (int pass = 0; pass < 2; ++pass)
         for (const auto& v : p) {
           glColor3f(0.5f, v[0] * 0.25f + 0.5f, 0.25f);
           glVertex3f(v[0], v[1], 0);
         }
       glEnd();
     },
     true},
    {"flat strip with repeated vertices", [] {
       glShadeModel(GL_FLAT);
       glBegin(GL_TRIANGLE_STRIP);
       const float p[][2] = {{-1, -1}, {-1, 1}, {0, -1}, {0, 1}, {0, 1}, {0, 1}, {1, -1}, {1, 1}, {1, 0}};
       for (int i = 0; i < 9; ++i) {
         glColor3f(0.5f, p[i][0] * 0.25f + 0.5f, p[i][1] * 0.25f + 0.5f);
         glVertex3f(p[i][0], p[i][1], 0);
       }
       glEnd();
       glShadeModel(GL_SMOOTH);
     },
     true},
    {"attributes in every order, state between blocks", [] {
       glColor3f(0.5f, 0.75f, 0.5f);
       for (int block = 0; block < 6; ++block) {
         glBegin(block % 2 ? GL_TRIANGLES : GL_TRIANGLE_STRIP);
         for (int i = 0; i < 9; ++i) {
           const float f = 0.1f * static_cast<float>(i + block);
           for (int k = 0; k < 3; ++k) {
             switch ((i + block + k) % 3) {
               case 0: if ((i + k) % 4) glColor3f(f, 1 - f, 0.5f); break;
               case 1: glNormal3f(0, f, 1); break;
               case 2: if (block > 2) glTexCoord2f(f, 0.5f); break;
             }
           }
           glVertex3f(-0.9f + 0.2f * static_cast<float>(i / 2), i % 2 ? 0.5f : -0.5f, 0.1f * f);
         }
         glEnd();
         if (block == 3) glShadeModel(GL_FLAT);
       }
       glShadeModel(GL_SMOOTH);
     }},
    {"strips longer than a list block", [] {
       for (int s = 0; s < 2; ++s) {
         glBegin(GL_TRIANGLE_STRIP);
         for (int i = 0; i < 400; ++i) {
           glColor3f(0.002f * static_cast<float>(i), 0.5f, s ? 0.25f : 0.75f);
           glNormal3f(0, 0, 1);
           glVertex3f(-0.95f + 0.0045f * static_cast<float>(i), i % 2 ? 0.1f * s : -0.1f, 0);
         }
         glEnd();
       }
     }},
    {"transformed", [] {
       glMatrixMode(GL_MODELVIEW);
       glPushMatrix();
       glTranslatef(0.2f, 0.1f, 0);
       glRotatef(30, 0, 0, 1);
       glScalef(0.5f, 0.5f, 1);
       strip();
       glPopMatrix();
     }},
};

class Scenes : public Lists {
 protected:
  std::string run(const std::function<void()>& f, bool canonical = false) {
    BoardTestReset();
    glClear(GL_COLOR_BUFFER_BIT);
    f();
    glFinish();
    return decoded(canonical);
  }
};

TEST_F(Scenes, ListsDrawWhatImmediateModeDraws) {
  for (const Scene& s : kScenes) {
    for (bool optimize : {true, false}) {
      const bool canonical = optimize && s.repeats;
      const std::string immediate = run(s.draw, canonical);
      ASSERT_FALSE(immediate.empty()) << s.name;
      __glListOptimizerEnabled = optimize;
      glNewList(1, GL_COMPILE);
      s.draw();
      glEndList();
      EXPECT_EQ(run([] { glCallList(1); }, canonical), immediate) << s.name << " optimize " << optimize;
      EXPECT_EQ(run([&] {
                  glNewList(2, GL_COMPILE_AND_EXECUTE);
                  s.draw();
                  glEndList();
                }),
                run(s.draw))
          << s.name << " compile and execute, optimize " << optimize;
      EXPECT_EQ(run([] { glCallList(2); }, canonical), immediate) << s.name;
      EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR)) << s.name;
    }
    __glListOptimizerEnabled = true;
  }
}
}  // namespace

namespace {
// Strips that repeat whole vertices at random, with attributes given or left
// out at random: the optimized list draws the image immediate mode draws.
// Textured: replace texturing, one light and a perspective view, normals and
// texture coordinates always given, so that the optimizer writes runs of them
// between the forms of the repeats and the static context hands the runs to
// its texture run.
TEST_F(Scenes, RandomStripsWithRepeatedVerticesDrawTheSameImage) {
  for (bool textured : {false, true}) {
    SCOPED_TRACE(textured ? "textured" : "plain");
    if (textured) {
      const GLubyte texels[4 * 4 * 4] = {};
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
      glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
      glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, 4, 4, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels);
      glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);
      glEnable(GL_TEXTURE_2D);
      glEnable(GL_LIGHT0);
      glEnable(GL_LIGHTING);
      glMatrixMode(GL_PROJECTION);
      glFrustum(-1, 1, -1, 1, 1, 10);
      glMatrixMode(GL_MODELVIEW);
      glTranslatef(0, 0, -2.5f);
    }
    uint32_t seed = 12345;
    int runs = 0;  // texture runs among the rounds' records
    const auto next = [&](uint32_t n) {
      seed = seed * 1103515245u + 12345u;
      return (seed >> 16) % n;
    };
    for (int round = 0; round < 40; ++round) {
      struct V {
        bool colour, normal;
        float c, x, y;
      };
      std::vector<V> vs;
      for (int i = 0; i < 20; ++i) {
        if (i > 0 && next(3) == 0) {
          vs.push_back(vs.back());
          continue;
        }
        vs.push_back({next(2) == 0, textured || next(3) == 0, 0.25f * static_cast<float>(next(5)),
                      -1 + 0.125f * static_cast<float>(i), next(2) ? 0.75f : -0.75f});
      }
      const auto draw = [&] {
        glBegin(GL_TRIANGLE_STRIP);
        for (const V& v : vs) {
          if (v.colour && !textured) glColor3f(v.c, 1 - v.c, 0.5f);
          if (v.normal) glNormal3f(0, v.c, 1);
          if (textured) glTexCoord2f(v.x, v.c);
          glVertex3f(v.x, v.y, 0);
        }
        glEnd();
      };
      glColor3f(1, 1, 1);
      const std::string immediate = run(draw, true);
      glNewList(1, GL_COMPILE);
      draw();
      glEndList();
      glColor3f(1, 1, 1);
      textureRuns = 0;
      EXPECT_EQ(run([] { glCallList(1); }, true), immediate) << "round " << round;
      runs += textureRuns;
    }
    EXPECT_EQ(runs > 20, textured);
  }
}
}  // namespace

namespace {
// A strip of colours and normals, then of normals, with one vertex repeated:
// the optimizer packs the second run, leaving a spacer, and drops the repeat.
void litStrip(float y) {
  glBegin(GL_TRIANGLE_STRIP);
  for (int i = 0; i < 14; ++i) {
    const int p = i < 11 ? i : i - 1;
    const float f = 0.05f * static_cast<float>(p);
    if (p < 4) glColor3f(f, 1 - f, 0.5f);
    glNormal3f(0, f, 1);
    glVertex3f(-0.9f + 0.125f * static_cast<float>(p / 2), y + (p % 2 ? 0.3f : 0.0f), 0);
  }
  glEnd();
}

// Commands outside or across Begin/End blocks, among well-formed strips: a
// list records them all and reports their errors when it runs.
const Scene kMisplaced[] = {
    {"vertices before the first block", [] {
       glNormal3f(0, 1, 0);
       glVertex3f(0.5f, 0.5f, 0), glVertex3f(0.25f, 0.5f, 0);
       litStrip(-0.8f), litStrip(0.2f);
     }},
    {"a vertex between blocks", [] {
       litStrip(-0.8f);
       glColor3f(1, 0, 0);
       glVertex3f(0.5f, 0.5f, 0);
       litStrip(-0.3f), litStrip(0.2f);
     }},
    {"a Begin inside an open block", [] {
       litStrip(-0.8f);
       glBegin(GL_TRIANGLES);
       glVertex3f(0, 0, 0), glVertex3f(0.1f, 0, 0), glVertex3f(0, 0.1f, 0);
       litStrip(-0.3f);  // its Begin fails: its vertices make triangles, its End ends them
       litStrip(0.2f);
     }},
    {"an End without a Begin", [] {
       litStrip(-0.8f);
       glEnd();
       litStrip(-0.3f);
       glEnd();
       glVertex3f(0.5f, 0.5f, 0);
       litStrip(0.2f);
     }},
    {"a Begin with a bad mode", [] {
       litStrip(-0.8f);
       glBegin(GL_POLYGON + 1);
       glNormal3f(0, 0, 1);
       glVertex3f(0, 0, 0), glVertex3f(0.1f, 0, 0), glVertex3f(0, 0.1f, 0);
       glEnd();
       litStrip(-0.3f), litStrip(0.2f);
     }},
};

TEST_F(Scenes, ListsWithCommandsOutsideBlocksDoWhatImmediateModeDoes) {
  const auto errors = [] {
    std::string e;
    for (GLenum x; (x = glGetError()) != GL_NO_ERROR && e.size() < 64;) e += std::to_string(x) + ' ';
    return e;
  };
  // Each run starts from white and the same normal.
  const auto fresh = [](const std::function<void()>& f) {
    return [f] {
      glColor3f(1, 1, 1), glNormal3f(0, 0, 1);
      f();
    };
  };
  for (const Scene& s : kMisplaced) {
    const std::string immediate = run(fresh(s.draw), true), immediateErrors = errors();
    ASSERT_FALSE(immediate.empty()) << s.name;
    glNewList(1, GL_COMPILE);
    s.draw();
    glEndList();
    EXPECT_EQ(errors(), "") << s.name;
    EXPECT_EQ(run(fresh([] { glCallList(1); }), true), immediate) << s.name;
    EXPECT_EQ(errors(), immediateErrors) << s.name;
  }
}
}  // namespace
