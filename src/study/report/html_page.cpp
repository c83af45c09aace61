/*
 * Builds an HTML page as text. The constructor keeps the title, each adding method appends
 * finished markup to body_ in the order of the calls, and text wraps the two in the document's
 * head, style and closing tags. Whatever a caller passes goes through htmlEscaped as it is
 * appended, except the image bytes, which become base64, so body_ is complete markup and must not
 * be escaped again.
 */
#include "study/report/html_page.h"

#include <QByteArray>
#include <algorithm>

namespace study {

namespace {

// Plain CSS for screen and paper; no web font, so the reader's own sans-serif.
constexpr const char* kStyle = R"(
body { font-family: sans-serif; max-width: 60em; margin: 2em auto; padding: 0 1em;
       color: #222; line-height: 1.4; }
h1 { font-size: 1.6em; border-bottom: 2px solid #555; padding-bottom: 0.2em; }
h2 { font-size: 1.25em; margin-top: 2em; border-bottom: 1px solid #bbb; }
h3 { font-size: 1.05em; }
table { border-collapse: collapse; margin: 0.8em 0; font-size: 0.85em; }
th, td { border: 1px solid #ccc; padding: 0.2em 0.5em; text-align: right; }
th { background: #eee; }
td:first-child, th:first-child { text-align: left; }
tr.pooled td { font-weight: bold; background: #f4f4f4; }
.scroll { overflow-x: auto; }
figure { margin: 1.5em 0; page-break-inside: avoid; }
figure img { max-width: 100%; height: auto; border: 1px solid #ddd; }
figcaption { font-size: 0.9em; color: #444; }
p.made, p.note { font-size: 0.85em; color: #555; }
p.verdict { font-weight: bold; }
@media print { body { max-width: none; margin: 0; } .scroll { overflow: visible; } }
)";

}  // namespace

// Goes byte by byte, so multi-byte UTF-8 passes unchanged, its bytes all lying outside ASCII.
// Escaping both quotes makes the result fit for attribute values as well as for element text,
// which paragraph and figure rely on.
std::string htmlEscaped(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&#39;"; break;
      default: out += c;
    }
  }
  return out;
}

HtmlPage::HtmlPage(std::string_view title) : title_(title) {}

void HtmlPage::heading(int level, std::string_view text) {
  // h1 is the title's, so level 1 becomes h2, and level 5 becomes h3.
  const std::string tag = "h" + std::to_string(std::clamp(level, 2, 3));
  body_ += "<" + tag + ">" + htmlEscaped(text) + "</" + tag + ">\n";
}

void HtmlPage::paragraph(std::string_view text, std::string_view cssClass) {
  body_ += cssClass.empty() ? "<p>" : "<p class=\"" + htmlEscaped(cssClass) + "\">";
  body_ += htmlEscaped(text) + "</p>\n";
}

void HtmlPage::list(const std::vector<std::string>& items) {
  body_ += "<ul>\n";
  for (const std::string& item : items) body_ += "<li>" + htmlEscaped(item) + "</li>\n";
  body_ += "</ul>\n";
}

void HtmlPage::table(const std::vector<std::string>& header,
                     const std::vector<std::vector<std::string>>& rows,
                     const std::vector<std::size_t>& emphasised) {
  body_ += "<div class=\"scroll\"><table>\n";
  if (!header.empty()) {
    body_ += "<thead><tr>";
    for (const std::string& h : header) body_ += "<th>" + htmlEscaped(h) + "</th>";
    body_ += "</tr></thead>\n";
  }
  body_ += "<tbody>\n";
  for (std::size_t i = 0; i < rows.size(); ++i) {
    // An index beyond the rows matches none, so a caller may pass 0 with an empty table.
    const bool pooled = std::find(emphasised.begin(), emphasised.end(), i) != emphasised.end();
    body_ += pooled ? "<tr class=\"pooled\">" : "<tr>";
    for (const std::string& cell : rows[i]) body_ += "<td>" + htmlEscaped(cell) + "</td>";
    body_ += "</tr>\n";
  }
  body_ += "</tbody></table></div>\n";
}

void HtmlPage::figure(std::string_view png, std::string_view caption) {
  const QByteArray data =
      QByteArray(png.data(), static_cast<int>(png.size())).toBase64();
  body_ += "<figure><img alt=\"" + htmlEscaped(caption) + "\" src=\"data:image/png;base64,";
  // Base64 uses only letters, digits, +, / and =, none of which can end the attribute, so it goes
  // in unescaped.
  body_.append(data.constData(), static_cast<std::size_t>(data.size()));
  body_ += "\"><figcaption>" + htmlEscaped(caption) + "</figcaption></figure>\n";
}

// Leaves the page as it is, so more can be added and text called again. title_ is held raw and
// escaped at both places it is used.
std::string HtmlPage::text() const {
  return "<!DOCTYPE html>\n<html lang=\"en\">\n<head>\n<meta charset=\"utf-8\">\n"
         "<meta name=\"viewport\" content=\"width=device-width, initial-scale=1\">\n"
         "<title>" + htmlEscaped(title_) + "</title>\n<style>" + kStyle + "</style>\n</head>\n"
         "<body>\n<h1>" + htmlEscaped(title_) + "</h1>\n" + body_ + "</body>\n</html>\n";
}

}  // namespace study
