#pragma once
// The bundled example's parameter file and palette (examples/view.v, examples/pal.map),
// built into the program so that an imported directory is ready to run.

#include <string>

namespace study {

// examples/view.v with InFile input.txt and OutFile results.csv.
std::string bundledParameters();
std::string bundledPalette();

}  // namespace study
