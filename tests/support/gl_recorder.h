#pragma once
// A recording stand-in for the OpenGL entry points the model draws with.
//
// Linking gl_recorder.cpp into a test program defines glBegin, glEnd, glVertex2d,
// glLineWidth, glClearColor and glColor4d in the program itself. A program's own
// definitions come first in symbol lookup, so the model's calls, and the palette's
// glColor4d inside libqorlib_util, land here instead of in libGL (which libQGLViewer
// still loads, unused: no OpenGL context is ever made). The program must export its
// symbols (ENABLE_EXPORTS) for the palette's call to find them.
//
// Colours are recorded as palette indices: with indexPalette() as pal.map, entry i is
// the colour (i, 255 - i, 99), so the colour that useColor makes current names the
// index it was given.

#include <GL/gl.h>

#include <ostream>
#include <string>
#include <vector>

namespace testing_support {

struct GlCall {
  enum Kind { ClearColor, Color, Begin, End, Vertex, LineWidth };
  Kind kind;
  // ClearColor: red, green, blue, alpha. Color: palette index (-1 for a colour that
  // is no entry of indexPalette()), alpha. Begin: mode. Vertex: x, y. LineWidth: width.
  double v[4];

  // Exact comparison, with NaN equal to NaN: degenerate disks make NaN vertices.
  bool operator==(const GlCall& o) const;
  bool operator!=(const GlCall& o) const { return !(*this == o); }
};

GlCall clearColor(float r, float g, float b, float a);
GlCall color(int index, double alpha = 1.0);
GlCall begin(GLenum mode);
GlCall end();
GlCall vertex(double x, double y);
GlCall lineWidth(float width);

std::ostream& operator<<(std::ostream& out, const GlCall& call);

// Everything recorded since the last clear, in call order.
const std::vector<GlCall>& glCalls();
void clearGlCalls();

// The text of a pal.map whose 256 colours tell their index apart.
std::string indexPalette();

}  // namespace testing_support
