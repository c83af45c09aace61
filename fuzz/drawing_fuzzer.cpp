// The model built from a fuzzed parameter file and drawn: the bytes are "view.v" (with
// InFile and OutFile fixed after them, so that no input names a file to empty), the
// sizes that set a step's or a picture's cost are bounded per input, and the model
// steps a small fixed input, drawing into the recording OpenGL stand-in after every
// step.
//
// Beside the sanitizers' own checks, a run fails when glBegin and glEnd do not pair,
// or a disk has other than PrimSect + 2 vertices (1 for a negative PrimSect).

#include <algorithm>
#include <cstdint>
#include <string>

#include "fuzz/fuzz_dir.h"
#include "support/gl_recorder.h"
#include "model/model.h"

namespace {

using testing_support::GlCall;

const char kInput[] =
    "7 0 137.5 1 137.5 2 137.5 3 137.5 4\n"
    "8 0 -20 0.5 400 0.25 1e300 7\n"
    "9 0\n"
    "10 1 137.5 0 137.5 2\n";

int bounded(int value, int low, int high) { return std::clamp(value, low, high); }

void checkDrawing(int primSect) {
  const std::vector<GlCall>& calls = testing_support::glCalls();
  bool open = false, fan = false;
  long long vertices = 0;
  const long long diskVertices = primSect < 0 ? 1 : primSect + 2LL;
  for (const GlCall& c : calls) {
    if (c.kind == GlCall::Begin) {
      if (open) fuzzing::fail("glBegin inside glBegin");
      open = true;
      fan = c.v[0] == GL_TRIANGLE_FAN;
      vertices = 0;
    } else if (c.kind == GlCall::End) {
      if (!open) fuzzing::fail("glEnd without glBegin");
      if (fan && vertices != diskVertices) fuzzing::fail("a disk without PrimSect + 2 vertices");
      open = false;
    } else if (c.kind == GlCall::Vertex) {
      if (!open) fuzzing::fail("a vertex outside glBegin and glEnd");
      ++vertices;
    }
  }
  if (open) fuzzing::fail("glBegin without glEnd");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  fuzzing::enterScratchDirectory();
  fuzzing::writeFile("pal.map", testing_support::indexPalette());
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string view(reinterpret_cast<const char*>(data), size);
  view += "\n[Main]\nInFile: input.txt\nOutFile: out.csv\n";
  fuzzing::writeFile("view.v", view);
  fuzzing::writeFile("input.txt", kInput);
  MyModel m(nullptr);
  // A few hundred vertices and terms at most per step and picture.
  m.primSect = bounded(m.primSect, -4, 64);
  m.ringPoints = bounded(m.ringPoints, -4, 256);
  m.minPrims = bounded(m.minPrims, -4, 16);
  m.maxPrims = bounded(m.maxPrims, -4, 16);
  for (int i = 0; i < 24; ++i) {
    m.step();
    testing_support::clearGlCalls();
    m.draw();
    checkDrawing(m.primSect);
  }
  testing_support::clearGlCalls();
  return 0;
}
