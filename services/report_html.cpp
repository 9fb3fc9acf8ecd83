// The report as one self-contained HTML file: no external style sheet,
// picture or script, so that it can be mailed, archived and printed as it is.
#include <sstream>
#include <string>

#include "services/report.h"

namespace services {
namespace {

std::string Escaped(const std::string& text) {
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

std::string Base64(const std::string& bytes) {
  static constexpr char kDigits[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t i = 0; i < bytes.size(); i += 3) {
    const std::size_t left = bytes.size() - i;
    std::uint32_t group = static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i])) << 16;
    if (left > 1) group |= static_cast<std::uint32_t>(static_cast<unsigned char>(bytes[i + 1])) << 8;
    if (left > 2) group |= static_cast<unsigned char>(bytes[i + 2]);
    out += kDigits[(group >> 18) & 63];
    out += kDigits[(group >> 12) & 63];
    out += left > 1 ? kDigits[(group >> 6) & 63] : '=';
    out += left > 2 ? kDigits[group & 63] : '=';
  }
  return out;
}

constexpr const char* kStyle = R"(
body { font-family: "DejaVu Sans", "Helvetica Neue", Arial, sans-serif; font-size: 10pt; color: #222;
       max-width: 60em; margin: 2em auto; padding: 0 1em; }
header { display: flex; gap: 1em; align-items: flex-start; border-bottom: 2px solid #1f3a5f; padding-bottom: .6em; }
header img { width: 48px; height: 48px; image-rendering: pixelated; flex: none; }
h1 { font-size: 16pt; margin: 0 0 .3em; color: #1f3a5f; }
h2 { font-size: 12.5pt; color: #1f3a5f; border-bottom: 1px solid #c5ccd6; margin: 1.2em 0 .4em; }
h3 { font-size: 11pt; color: #1f3a5f; margin: 1em 0 .3em; }
dl { display: grid; grid-template-columns: max-content auto; gap: .1em 1em; margin: 0; }
dt { font-weight: bold; }
dd { margin: 0; }
table { border-collapse: collapse; width: 100%; margin-bottom: .6em; }
th { background: #e8edf3; text-align: left; font-size: 9pt; }
th, td { padding: .25em .5em; border-bottom: 1px solid #dde2e8; vertical-align: top; }
tbody tr:nth-child(even) { background: #f6f8fa; }
td.label { width: 34%; }
td.value { width: 24%; white-space: pre-wrap; font-variant-numeric: tabular-nums; }
td.unit { width: 10%; }
.name { display: block; color: #666; font-size: 8pt; }
.flag { color: #8a5a00; font-size: 8pt; }
.none { color: #888; font-style: italic; }
footer { margin-top: 1.5em; color: #666; font-size: 8pt; }
@media print {
  @page { size: A4; margin: 15mm; }
  body { max-width: none; margin: 0; padding: 0; font-size: 9pt; }
  thead { display: table-header-group; }
  tr { break-inside: avoid; }
  h2, h3 { break-after: avoid; }
  tbody tr:nth-child(even) { background: none; }
}
)";

}  // namespace

std::string RenderHtml(const Report& report) {
  const ReportWords words = WordsFor(report.language);
  std::ostringstream html;
  const std::string heading = report.subject.empty() ? report.title : report.title + " \u2013 " + report.subject;
  html << "<!DOCTYPE html>\n<html lang=\"" << Escaped(report.language) << "\">\n<head>\n<meta charset=\"utf-8\">\n"
       << "<title>" << Escaped(heading) << "</title>\n<style>" << kStyle << "</style>\n</head>\n<body>\n<header>\n";
  if (report.icon.width > 0)
    html << "<img src=\"data:image/png;base64," << Base64(PngOf(report.icon)) << "\" alt=\"device icon\" width=\""
         << report.icon.width << "\" height=\"" << report.icon.height << "\">\n";
  html << "<div>\n<h1>" << Escaped(report.title) << "</h1>\n<dl>\n";
  for (const auto& [label, value] : report.identity)
    html << "<dt>" << Escaped(label) << "</dt><dd>" << Escaped(value) << "</dd>\n";
  html << "</dl>\n</div>\n</header>\n<main>\n";
  for (const ReportSection& section : report.sections) {
    const char* level = section.depth <= 1 ? "h2" : "h3";
    html << "<section id=\"" << Escaped(section.menu) << "\">\n<" << level << ">" << Escaped(section.title) << "</"
         << level << ">\n";
    if (!section.rows.empty()) {
      html << "<table>\n<thead><tr><th>" << Escaped(words.parameter) << "</th><th>" << Escaped(words.value)
           << "</th><th>" << Escaped(words.unit) << "</th><th>" << Escaped(words.source) << "</th></tr></thead>\n<tbody>\n";
      for (const ReportRow& row : section.rows) {
        html << "<tr><td class=\"label\">" << Escaped(row.label);
        if (row.read_only) html << " <span class=\"flag\">(" << Escaped(words.read_only) << ")</span>";
        html << "<span class=\"name\">" << Escaped(row.variable) << "</span></td>"
             << "<td class=\"value" << (row.held ? "" : " none") << "\">" << Escaped(row.value) << "</td>"
             << "<td class=\"unit\">" << Escaped(row.unit) << "</td><td class=\"source\">" << Escaped(row.origin);
        if (!row.when.empty()) html << "<br>" << Escaped(row.when);
        html << "</td></tr>\n";
      }
      html << "</tbody>\n</table>\n";
    }
    html << "</section>\n";
  }
  html << "</main>\n<footer>" << Escaped(report.print_menu) << " \u00b7 " << Escaped(report.printed)
       << "</footer>\n</body>\n</html>\n";
  return html.str();
}

}  // namespace services
