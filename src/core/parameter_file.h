#pragma once
// The model's parameter file (view.v) as text: read line by line, and edited so that
// every line not edited keeps its bytes.
//
// Syntax, line by line:
//   [Section]          starts a section (the name trimmed of blanks)
//   Key: value         an entry; the value is the rest of the line after the first
//                      colon, key and value trimmed of blanks at both ends
//   # ... or // ...    a comment, as is a blank line; a comment stands on a line of
//                      its own (after a value it is part of the value)
// Blanks are space, tab, line feed, vertical tab, form feed and carriage return, so a
// line ending in CR LF reads as one ending in LF. Lines end in a line feed only; a
// leading UTF-8 byte-order mark is no part of the first line's content (but stays in
// the text). Entries before the first section lie in the section "". Names are
// case-sensitive; a key may repeat, and readers take the last value.
//
// No Qt, no global state: the host's reader (util::Parms), its parameter copy and the
// study tools share this one reading.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace core {

// The section the model reads all its keys from.
inline constexpr std::string_view kModelSection = "Main";

struct ParameterLine {
  enum Kind { Blank, Comment, Section, Entry, Other };  // Other: none of the rest
  Kind kind = Blank;
  std::string bytes;    // the line as the file holds it, without its line feed
  std::string content;  // trimmed, without a byte-order mark
  std::string section;  // the section the line lies in; of a Section line, its name
  std::string key, value;  // of an Entry
};

class ParameterFile {
 public:
  explicit ParameterFile(std::string_view text);

  const std::vector<ParameterLine>& lines() const { return lines_; }

  // The last value of section/key; nullptr when the file has no such entry.
  const std::string* lastValue(std::string_view section, std::string_view key) const;

  // The keys of a section, each once, in the order of their first entry.
  std::vector<std::string> keys(std::string_view section) const;

  // Gives entry line `index` the value `value`: the line becomes "Key: value", between
  // the blanks (and the carriage return) that it had around its content. Every other
  // line keeps its bytes. False,
  // and nothing changed, when the line would then not read as that entry with that
  // value: a value with a line feed, or a key starting with "[" given a value ending
  // in "]" (the line would be a section).
  bool setValue(std::size_t index, std::string_view value);

  // The whole text: the lines joined by line feeds, byte for byte as read but for
  // the lines edited.
  std::string text() const;

 private:
  std::vector<ParameterLine> lines_;
};

}  // namespace core
