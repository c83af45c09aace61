/*
 * Splits a parameter text into lines, sorts each into a kind, and answers lookups by section and
 * key. Each line keeps its raw bytes beside the trimmed content, key and value: lookups read the
 * parsed fields, while text() joins the bytes, so untouched lines come back exactly. setValue
 * therefore has to update both.
 */
#include "core/parameter_file.h"

namespace core {

namespace {

constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";

bool isBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string trimmed(std::string_view s) {
  std::size_t from = 0, to = s.size();
  while (from < to && isBlank(s[from])) ++from;
  while (to > from && isBlank(s[to - 1])) --to;
  return std::string(s.substr(from, to - from));
}

bool startsWith(std::string_view s, std::string_view start) {
  return s.substr(0, start.size()) == start;
}

}  // namespace

ParameterFile::ParameterFile(std::string_view text) {
  std::string section;
  // One line more than there are newlines: "a\n" gives "a" and an empty last line, which is how
  // text() restores the final newline. An empty text gives one blank line.
  for (std::size_t from = 0;;) {
    const std::size_t newline = text.find('\n', from);
    ParameterLine line;
    line.bytes = std::string(text.substr(from, newline == std::string_view::npos ? text.npos
                                                                                 : newline - from));
    std::string_view bare = line.bytes;
    if (from == 0 && startsWith(bare, kByteOrderMark)) bare.remove_prefix(kByteOrderMark.size());
    line.content = trimmed(bare);
    const std::string& t = line.content;
    if (t.empty()) {
      line.kind = ParameterLine::Blank;
    } else if (startsWith(t, "#") || startsWith(t, "//")) {
      line.kind = ParameterLine::Comment;
    } else if (t.front() == '[' && t.back() == ']') {
      line.kind = ParameterLine::Section;
      // The text has at least two characters here, as one character cannot be both brackets, so
      // size() - 2 cannot wrap.
      section = trimmed(std::string_view(t).substr(1, t.size() - 2));
    } else if (const std::size_t colon = t.find(':'); colon != std::string::npos) {
      // The first colon splits: "a: b: c" has key "a" and value "b: c".
      line.kind = ParameterLine::Entry;
      line.key = trimmed(std::string_view(t).substr(0, colon));
      line.value = trimmed(std::string_view(t).substr(colon + 1));
    } else {
      line.kind = ParameterLine::Other;
    }
    line.section = section;
    lines_.push_back(std::move(line));
    if (newline == std::string_view::npos) break;
    from = newline + 1;
  }
}

// A later entry overrides an earlier one. The result points into lines_, so a setValue on that
// line changes the string behind it; null means no such entry.
const std::string* ParameterFile::lastValue(std::string_view section, std::string_view key) const {
  const std::string* value = nullptr;
  for (const ParameterLine& l : lines_)
    if (l.kind == ParameterLine::Entry && l.section == section && l.key == key) value = &l.value;
  return value;
}

std::vector<std::string> ParameterFile::keys(std::string_view section) const {
  std::vector<std::string> keys;
  for (const ParameterLine& l : lines_)
    if (l.kind == ParameterLine::Entry && l.section == section) {
      bool known = false;
      for (const std::string& k : keys) known = known || k == l.key;
      if (!known) keys.push_back(l.key);
    }
  return keys;
}

bool ParameterFile::setValue(std::size_t index, std::string_view value) {
  ParameterLine& l = lines_.at(index);
  const std::string v = trimmed(value);
  // Refuses values that would change how the line parses: a newline would split it, and key "[a"
  // with value "b]" would read back as a section.
  if (v.find('\n') != std::string::npos ||
      (startsWith(l.key, "[") && !v.empty() && v.back() == ']'))
    return false;
  // The blanks (and a first line's byte-order mark) around the content stay.
  std::size_t from = index == 0 && startsWith(l.bytes, kByteOrderMark) ? kByteOrderMark.size() : 0;
  while (from < l.bytes.size() && isBlank(l.bytes[from])) ++from;
  std::size_t to = l.bytes.size();
  while (to > from && isBlank(l.bytes[to - 1])) --to;
  l.value = v;
  l.content = l.key + ": " + l.value;
  // For "\tk:1\r" and value "2", from is 1 and to is 4, giving "\tk: 2\r": indentation and
  // carriage return survive.
  l.bytes = l.bytes.substr(0, from) + l.content + l.bytes.substr(to);
  return true;
}

std::string ParameterFile::text() const {
  std::string text;
  for (std::size_t i = 0; i < lines_.size(); ++i) {
    if (i > 0) text += '\n';
    text += lines_[i].bytes;
  }
  return text;
}

}  // namespace core
