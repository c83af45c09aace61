#pragma once
// Values shown in messages: a user's bytes (a token, a plant name, a header field) may
// be of any length and hold anything, and a message must neither flood the terminal
// nor let an escape sequence or a NUL byte through. So a value is cut to 40 bytes and
// shown in quotes, with every byte but printable ASCII (and the quote and backslash
// themselves) written as \xNN.

#include <cstddef>
#include <string>
#include <string_view>

namespace core {

// Most bytes of a value shown; a longer one ends in "...".
constexpr std::size_t kShownBytes = 40;

// `text` cut to kShownBytes, then "..." when it was longer.
std::string shortened(std::string_view text);
// `text` in double quotes, bytes other than printable ASCII, '"' and '\' as \xNN.
std::string quoted(std::string_view text);
// quoted(shortened(text)): how a message shows a value.
std::string shown(std::string_view text);
// `text` as it is when it is printable ASCII of at most kShownBytes, else shown(text):
// for words a message names without quotes (an option, a number).
std::string bare(std::string_view text);

}  // namespace core
