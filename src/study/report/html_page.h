#pragma once
// One self-contained HTML page, written as text: headings, paragraphs, tables and
// figures embedded as data (no file, script, style sheet or font is fetched), so that
// the page can be mailed or attached whole and printed. Every text given is escaped;
// only the page's own markup is markup.
//
// Threading: a HtmlPage belongs to one thread.

#include <string>
#include <string_view>
#include <vector>

namespace study {

// `text` with &, <, >, " and ' written as entities.
std::string htmlEscaped(std::string_view text);

class HtmlPage {
 public:
  explicit HtmlPage(std::string_view title);

  void heading(int level, std::string_view text);  // level 2 or 3 below the title
  void paragraph(std::string_view text, std::string_view cssClass = "");
  void list(const std::vector<std::string>& items);
  // A table under its header (none when empty); `emphasised` rows (their indices in `rows`)
  // are set apart, as a pooled row is.
  void table(const std::vector<std::string>& header,
             const std::vector<std::vector<std::string>>& rows,
             const std::vector<std::size_t>& emphasised = {});
  // A PNG file's bytes as a figure with its caption.
  void figure(std::string_view png, std::string_view caption);

  // The whole page.
  std::string text() const;

 private:
  std::string title_, body_;
};

}  // namespace study
