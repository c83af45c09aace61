// The parameter file's reader and editor (core/parameter_file.h): the bytes are a
// view.v. Beside the sanitizers' own checks, a run fails when the text read back is
// not the bytes given, or when an edit of one entry changes any other line, or leaves
// a line that does not read as that entry with the new value (an edit that could not
// keep that promise must be refused and change nothing).

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "core/parameter_file.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const core::ParameterFile original(text);
  if (original.text() != text) std::abort();
  for (std::size_t i = 0; i < original.lines().size(); ++i) {
    const core::ParameterLine& line = original.lines()[i];
    if (line.kind != core::ParameterLine::Entry) continue;
    core::ParameterFile edited(text);
    // A value from the input itself: any bytes but a line feed.
    std::string value(text.substr(0, std::min<std::size_t>(16, size)));
    for (char& c : value)
      if (c == '\n') c = ' ';
    if (!edited.setValue(i, value)) {
      if (edited.text() != text) std::abort();  // a refused edit changes nothing
      continue;
    }
    const core::ParameterFile reread(edited.text());
    if (reread.lines().size() != original.lines().size()) std::abort();
    for (std::size_t j = 0; j < original.lines().size(); ++j)
      if (j != i && reread.lines()[j].bytes != original.lines()[j].bytes) std::abort();
    const core::ParameterLine& now = reread.lines()[i];
    if (now.kind != core::ParameterLine::Entry || now.key != line.key ||
        now.section != line.section || now.value != edited.lines()[i].value)
      std::abort();
  }
  return 0;
}
