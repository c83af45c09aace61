/*
 * Defines OpenGL entry points that append to one shared list instead of drawing. They build their
 * entries with the same functions a test uses to write its expected calls, so both sides go
 * through the same conversions and can be compared exactly. Colours take a detour through
 * paletteIndex(), which undoes the palette text that indexPalette() makes, so the two must keep
 * the same formula.
 */
#include "support/gl_recorder.h"

#include <cmath>
#include <iomanip>
#include <sstream>

namespace testing_support {

namespace {

constexpr int kIndexBlue = 99;

std::vector<GlCall>& calls() {
  // Built on first use, so a call recorded during static initialisation already finds the list
  // constructed.
  static std::vector<GlCall> recorded;
  return recorded;
}

// Slots a kind doesn't use are 0, which lets operator== compare all four whatever the kind.
GlCall make(GlCall::Kind kind, double a = 0, double b = 0, double c = 0, double d = 0) {
  return GlCall{kind, {a, b, c, d}};
}

// The palette index whose entry of indexPalette() has this colour, or -1.
int paletteIndex(double r, double g, double b) {
  // Rounding finds the candidate entry, then the exact comparison below confirms it. Red 10 /
  // 255.0, green 245 / 255.0 and blue 99 / 255.0 give 10; red 10.2 / 255 also rounds to 10 but is
  // refused with -1.
  const long ri = std::lround(r * 255), gi = std::lround(g * 255), bi = std::lround(b * 255);
  if (ri < 0 || ri > 255 || gi != 255 - ri || bi != kIndexBlue) return -1;
  if (r != ri / 255.0 || g != gi / 255.0 || b != bi / 255.0) return -1;
  return static_cast<int>(ri);
}

const char* modeName(double mode) {
  switch (static_cast<GLenum>(mode)) {
    case GL_TRIANGLE_FAN: return "GL_TRIANGLE_FAN";
    case GL_LINES: return "GL_LINES";
    case GL_LINE_LOOP: return "GL_LINE_LOOP";
    default: return "another mode";
  }
}

}  // namespace

bool GlCall::operator==(const GlCall& o) const {
  if (kind != o.kind) return false;
  // NaN never equals itself, so a plain == on the values would make two identical degenerate
  // vertices differ.
  for (int i = 0; i < 4; ++i)
    if (!(v[i] == o.v[i] || (std::isnan(v[i]) && std::isnan(o.v[i])))) return false;
  return true;
}

// The parameters are float like OpenGL's own, so an expected 0.1 is narrowed just as the recorded
// one was before both widen to double.
GlCall clearColor(float r, float g, float b, float a) {
  return make(GlCall::ClearColor, r, g, b, a);
}
GlCall color(int index, double alpha) { return make(GlCall::Color, index, alpha); }
GlCall begin(GLenum mode) { return make(GlCall::Begin, mode); }
GlCall end() { return make(GlCall::End); }
GlCall vertex(double x, double y) { return make(GlCall::Vertex, x, y); }
GlCall lineWidth(float width) { return make(GlCall::LineWidth, width); }

std::ostream& operator<<(std::ostream& out, const GlCall& c) {
  // A stream of its own keeps the precision from sticking to the caller's. With 17 digits, two
  // different doubles never print alike, so a failed comparison shows its difference.
  std::ostringstream s;
  s << std::setprecision(17);
  switch (c.kind) {
    case GlCall::ClearColor:
      s << "glClearColor(" << c.v[0] << ", " << c.v[1] << ", " << c.v[2] << ", " << c.v[3] << ")";
      break;
    case GlCall::Color: s << "useColor(" << c.v[0] << ", " << c.v[1] << ")"; break;
    case GlCall::Begin: s << "glBegin(" << modeName(c.v[0]) << ")"; break;
    case GlCall::End: s << "glEnd()"; break;
    case GlCall::Vertex: s << "glVertex2d(" << c.v[0] << ", " << c.v[1] << ")"; break;
    case GlCall::LineWidth: s << "glLineWidth(" << c.v[0] << ")"; break;
  }
  return out << s.str();
}

// This is the live list, not a copy: later drawing and clearGlCalls() change what the reference
// shows.
const std::vector<GlCall>& glCalls() { return calls(); }
void clearGlCalls() { calls().clear(); }

std::string indexPalette() {
  std::string text = "# entry i is (i, 255 - i, 99)\n";
  // Each line holds the index, then red, green and blue: entry 3 is "3 3 252 99".
  for (int i = 0; i < 256; ++i)
    text += std::to_string(i) + " " + std::to_string(i) + " " + std::to_string(255 - i) + " " +
            std::to_string(kIndexBlue) + "\n";
  return text;
}

}  // namespace testing_support


extern "C" {

void glBegin(GLenum mode) { testing_support::calls().push_back(testing_support::begin(mode)); }
void glEnd() { testing_support::calls().push_back(testing_support::end()); }
void glVertex2d(GLdouble x, GLdouble y) {
  testing_support::calls().push_back(testing_support::vertex(x, y));
}
void glLineWidth(GLfloat width) {
  testing_support::calls().push_back(testing_support::lineWidth(width));
}
void glClearColor(GLclampf r, GLclampf g, GLclampf b, GLclampf a) {
  testing_support::calls().push_back(testing_support::clearColor(r, g, b, a));
}
// util::Palette::useColor's one OpenGL call.
void glColor4d(GLdouble r, GLdouble g, GLdouble b, GLdouble a) {
  testing_support::calls().push_back(
      testing_support::color(testing_support::paletteIndex(r, g, b), a));
}

}  // extern "C"
