// The device's print menu as a document for the plant records: a header
// with the device's identity and icon, then each menu of the print menu as a
// section, its variables with their labels, values in display format, units,
// and where each value came from and when. The document is a plain model;
// the renderers turn it into self-contained HTML or a PDF.
//
//   services::Report report = services::ConfigurationReport(host, *info, plugin, stored, "tank7.json", "de");
//   services::WriteFileAtomically("tank7.pdf", services::Render(report, services::ReportFormat::Pdf), false);
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "refhost/host.h"
#include "services/configuration.h"
#include "services/session.h"
#include "services/upload.h"

namespace services {

// One variable of a menu as printed.
struct ReportRow {
  std::string variable;  // its name
  std::string label;     // in the report's language; the name when it has none
  std::string value;     // in its display format; "(no value)" (in the report's language) when none is held
  std::string unit;      // constant, else from its unit relation; "" when none
  std::string origin;    // where the value came from ("device, command 144", "tank7.json"), or why there is none
  std::string when;      // "2026-12-13 21:40:05 UTC"; "" when there is no value
  bool held = false;     // a value was there to print
  bool read_only = false;
};

// One menu of the print menu, in the order the tree is walked: a menu's own
// variables first, then its submenus, each at one level deeper.
struct ReportSection {
  std::string menu;   // its name
  std::string title;  // its label in the report's language; the name when it has none
  int depth = 1;      // 1 for the menus the print menu names
  std::vector<ReportRow> rows;
};

// 24-bit pixels, red, green, blue, row by row from the top.
struct ReportPicture {
  std::int32_t width = 0;
  std::int32_t height = 0;
  std::vector<std::uint8_t> rgb;
};

struct Report {
  std::string language;  // "en", "de", ...: the texts' segment
  std::string title;     // "Device configuration", in the report's language
  std::string print_menu;  // the menu printed ("menu_Print_Offline")
  std::string subject;     // the device's tag, for titles and footers; "" when unknown
  // The header: the device's identity, where the values came from, the
  // plug-in, when it was printed; label and value, in order.
  std::vector<std::pair<std::string, std::string>> identity;
  ReportPicture icon;  // the device icon
  std::string printed;  // "2026-12-13 21:40:05 UTC"
  std::vector<ReportSection> sections;
};

// The host's own words in a report (column heads, "page 1 of 2", ...) in
// `language`: English, or German for "de".
struct ReportWords {
  std::string parameter, value, unit, source, read_only, page_of, no_value;
};
ReportWords WordsFor(const std::string& language);

// Where each variable's value came from: "where" and "when" for the values
// that are held; `missing` says why the others have none.
struct ValueOrigins {
  std::vector<std::pair<std::string, std::pair<std::string, std::string>>> held;  // variable, (where, when)
  std::function<std::string(const std::string& variable)> missing;
};

// The document for the menu tree from `print_menu`, with the values `host`
// holds now. `header` is the identity part of the header (device id, tag,
// where the values came from); the device's names, icon and plug-in are
// added from `info` and `plugin`.
Report MakeReport(refhost::Host& host, host::IKernelInformation& info, const PlugInIdentity& plugin,
                  const std::string& print_menu, const std::vector<std::pair<std::string, std::string>>& header,
                  const ValueOrigins& origins, const std::string& language);

// The print of a stored configuration: the offline print menu (the standard
// menu entry the plug-in names for it) with the file's values applied to
// `host`, each value's origin the file and the time it was saved.
Report ConfigurationReport(refhost::Host& host, host::IKernelInformation& info, const PlugInIdentity& plugin,
                           const Configuration& configuration, const std::string& file, const std::string& language);

// The print of a device: reads every variable of the online print menu from
// the session's device in the fewest commands (device-specific ones only
// when the device is the plug-in's), each value's origin the command that
// carried it and the time of its reply. `progress` is told after each read.
struct DeviceReport {
  Report report;
  std::vector<std::pair<PlannedRead, refhost::DeviceSide::Response>> refused;  // nonzero response codes
};
DeviceReport ReadDeviceReport(
    DeviceSession& session, host::IKernelInformation& info, const PlugInIdentity& plugin, const std::string& language,
    const std::function<void(std::size_t done, std::size_t total, const PlannedRead&)>& progress = {});

enum class ReportFormat { Html, Pdf };

// The format a file name asks for by its extension (.html, .htm, .pdf, in
// any case); nullopt for any other.
std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& file);

// Self-contained HTML: styles inline (with print styles), the icon as a
// data URI, every text escaped.
std::string RenderHtml(const Report& report);

// A PDF of A4 pages: the header on the first page, the sections' tables
// broken across pages with their column heads repeated, a footer with the
// page number on each.
std::string RenderPdf(const Report& report);

std::string Render(const Report& report, ReportFormat format);

// The picture as a PNG file.
std::string PngOf(const ReportPicture& picture);

}  // namespace services
