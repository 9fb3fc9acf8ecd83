// Printed reports on the real plug-in: what the print menus hold for a
// stored configuration and for the device (labels, values in display format,
// units that follow the stored unit selector, where each value came from),
// the HTML as one self-contained, escaped file, and the PDF read back as a
// picture and as text with the poppler tools.
#include <gtest/gtest.h>

#include <cairo.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <tuple>
#include <vector>

#include "../plugin_under_test.h"
#include "services/report.h"

namespace {

namespace fs = std::filesystem;
using test_support::Library;

services::PlugInIdentity PlugIn() { return test_support::PlugIn("1.4.188.39"); }

// What an upload from the simulated transmitter on the wire stores.
services::Configuration Stored() {
  services::DeviceSession session(Library().CreateDataModel(), nullptr, test_support::Options());
  return services::Capture(session, PlugIn());
}

void Set(services::Configuration& configuration, const std::string& name, const host::Variant& value) {
  for (auto& [variable, held] : configuration.values)
    if (variable == name) {
      held = value;
      return;
    }
  FAIL() << name << " is not stored";
}

const services::ReportRow* RowOf(const services::Report& report, const std::string& menu, const std::string& variable) {
  for (const services::ReportSection& section : report.sections)
    if (section.menu == menu)
      for (const services::ReportRow& row : section.rows)
        if (row.variable == variable) return &row;
  return nullptr;
}

std::string HeaderValue(const services::Report& report, const std::string& label) {
  for (const auto& [key, value] : report.identity)
    if (key == label) return value;
  return "(none)";
}

std::uint32_t Packed(const services::ReportPicture& picture, int x, int y) {
  const std::size_t at = (static_cast<std::size_t>(y) * picture.width + x) * 3;
  return (std::uint32_t{picture.rgb[at]} << 16) | (std::uint32_t{picture.rgb[at + 1]} << 8) | picture.rgb[at + 2];
}

class PrintedReport : public testing::Test {
 protected:
  PrintedReport() : model_(Library().CreateDataModel()), info_(Library().CreateKernelInformation()) { model_.Build(); }

  services::Report Offline(const services::Configuration& configuration, const std::string& language = "en") {
    return services::ConfigurationReport(model_, *info_, PlugIn(), configuration, "/plant/records/tank7.json", language);
  }

  refhost::Host model_;
  host::KernelInformationPtr info_;
};

// The offline print menu, walked as the menus nest, with the file's values.
TEST_F(PrintedReport, AStoredConfigurationPrintsTheOfflinePrintMenuWithTheFilesValues) {
  services::Configuration stored = Stored();
  stored.created = "2026-12-01T08:30:00Z";
  for (auto& [name, origin] : stored.origins) origin.at = stored.created;
  stored.origins["level_damping"] = {services::ValueOrigin::Kind::Edited, {}, std::nullopt, "2026-12-02T09:15:00Z"};
  const services::Report report = Offline(stored);
  EXPECT_EQ(report.print_menu, "menu_Print_Offline");
  EXPECT_EQ(report.title, "Device configuration");
  EXPECT_EQ(report.subject, "LT-101");

  std::vector<std::tuple<std::string, std::string, int, std::size_t>> sections;
  for (const services::ReportSection& section : report.sections)
    sections.emplace_back(section.menu, section.title, section.depth, section.rows.size());
  const std::vector<std::tuple<std::string, std::string, int, std::size_t>> expected = {
      {"OfflineMenuDTM", "Offline", 1, 0},
      {"CALIBRATION_OFFLINE", "CALIBRATION", 2, 10},
      {"EXTENDED_CAL_OFFLINE", "EXTENDED CAL.", 2, 8},
      {"TRANSMITTER_INFO_OFFLINE", "SERVICE/SIMULATION", 2, 7},
      {"USER_INFORMATION_OFFLINE", "USER INFORMATION", 2, 8},
      {"device_data", "DEVICE DATA", 1, 10}};
  EXPECT_EQ(sections, expected);

  struct Case {
    const char* menu;
    const char* variable;
    const char* label;
    const char* value;
    const char* unit;
    bool read_only;
    bool edited = false;  // typed offline rather than read from the transmitter
  };
  const Case cases[] = {
      {"CALIBRATION_OFFLINE", "empty_value", "EMPTY CALIBRATION", "0.00", "%", true},
      {"CALIBRATION_OFFLINE", "display_value_at_20_mA", "VALUE FOR 20 mA", "100.00", "%", false},
      {"CALIBRATION_OFFLINE", "level_damping", "OUTPUT DAMPING", "2", "s", false, true},
      {"CALIBRATION_OFFLINE", "alarm_selection_code_1", "SAFETY ALARM", "MAX (110%)", "", false},
      {"EXTENDED_CAL_OFFLINE", "linearisation_mode", "LINEARISATION", "LINEAR", "", false},
      {"USER_INFORMATION_OFFLINE", "tag", "SET TAG NUMBER", "LT-101", "", true},
      {"USER_INFORMATION_OFFLINE", "C_at_full_calibration", "C AT FULL CAL.", "212.50", "pF", false},
      {"device_data", "descriptor", "Descriptor", "CAPACITIVE LEVEL", "", false},
      {"device_data", "device_id", "Dev id", "671511", "", false},  // 0x0A3F17, from the file's identity
  };
  for (const Case& c : cases) {
    const services::ReportRow* row = RowOf(report, c.menu, c.variable);
    ASSERT_NE(row, nullptr) << c.variable;
    EXPECT_EQ(row->label, c.label) << c.variable;
    EXPECT_EQ(row->value, c.value) << c.variable;
    EXPECT_EQ(row->unit, c.unit) << c.variable;
    EXPECT_EQ(row->read_only, c.read_only) << c.variable;
    EXPECT_TRUE(row->held) << c.variable;
    EXPECT_EQ(row->origin, c.edited ? "edited offline" : "read from sim (0A3F17)") << c.variable;
    EXPECT_EQ(row->when, c.edited ? "2026-12-02 09:15:00 UTC" : "2026-12-01 08:30:00 UTC") << c.variable;
  }
  // What the file does not hold is printed as such, not as a value.
  for (const char* variable : {"security_locking", "write_protect", "software_revision"}) {
    const services::ReportRow* row = nullptr;
    for (const services::ReportSection& section : report.sections)
      for (const services::ReportRow& candidate : section.rows)
        if (candidate.variable == variable) row = &candidate;
    ASSERT_NE(row, nullptr) << variable;
    EXPECT_FALSE(row->held) << variable;
    EXPECT_EQ(row->value, "(no value)") << variable;
    EXPECT_EQ(row->origin, "not in the file") << variable;
    EXPECT_EQ(row->when, "") << variable;
  }
  EXPECT_EQ(HeaderValue(report, "Device"), "Veltrano / ZLM 47 / V1.0 ... 1.2");
  EXPECT_EQ(HeaderValue(report, "Manufacturer"), "Oskarnel");
  EXPECT_EQ(HeaderValue(report, "Device id"), "0A3F17");
  EXPECT_EQ(HeaderValue(report, "Tag"), "LT-101");
  EXPECT_EQ(HeaderValue(report, "Values from"), "/plant/records/tank7.json, saved 2026-12-01 08:30:00 UTC from sim");
  EXPECT_EQ(report.icon.width, 48);
  EXPECT_EQ(report.icon.height, 48);
  ASSERT_EQ(report.icon.rgb.size(), 48u * 48u * 3u);
  // The device icon is a vessel with blue liquid and a red probe.
  EXPECT_EQ(Packed(report.icon, 15, 40), 0x2878D2u);
  EXPECT_EQ(Packed(report.icon, 24, 20), 0xC83C28u);
}

// Units are those the stored unit selector gives, and the texts those of the
// language asked for.
TEST_F(PrintedReport, UnitsFollowTheStoredSelectorAndTextsTheLanguage) {
  services::Configuration stored = Stored();
  Set(stored, "displayed_unit_edit", host::Variant::Integer(45));  // m
  const services::Report report = Offline(stored, "de");
  for (const char* variable : {"empty_value", "full_value", "display_value_at_04_mA"})
    EXPECT_EQ(RowOf(report, "CALIBRATION_OFFLINE", variable)->unit, "m") << variable;
  EXPECT_EQ(RowOf(report, "USER_INFORMATION_OFFLINE", "C_at_full_calibration")->unit, "pF");
  EXPECT_EQ(report.title, "Gerätekonfiguration");
  EXPECT_EQ(report.sections[1].title, "GRUNDABGLEICH");
  EXPECT_EQ(RowOf(report, "CALIBRATION_OFFLINE", "empty_value")->label, "ABGLEICH LEER");
  EXPECT_EQ(RowOf(report, "EXTENDED_CAL_OFFLINE", "security_locking")->value, "(kein Wert)");
  EXPECT_EQ(RowOf(report, "EXTENDED_CAL_OFFLINE", "security_locking")->origin, "nicht in der Datei");
  EXPECT_EQ(HeaderValue(report, "Messstelle"), "LT-101");
}

// The device's print: every value read from it, each with the command that
// carried it and when.
TEST(PrintedDeviceReport, EveryValueOfTheOnlinePrintMenuIsReadWithItsCommand) {
  services::SessionOptions options = test_support::Options();
  options.upload = false;
  services::DeviceSession session(Library().CreateDataModel(), nullptr, options);
  const host::KernelInformationPtr info = Library().CreateKernelInformation();
  std::size_t reads = 0;
  const services::DeviceReport read =
      services::ReadDeviceReport(session, *info, PlugIn(), "en", [&](std::size_t, std::size_t, const services::PlannedRead&) { ++reads; });
  EXPECT_TRUE(read.refused.empty());
  EXPECT_GT(reads, 0u);
  const services::Report& report = read.report;
  EXPECT_EQ(report.print_menu, "menu_Print_Online");
  ASSERT_FALSE(report.sections.empty());
  EXPECT_EQ(report.sections[0].menu, "matrix_parameters");
  std::size_t rows = 0;
  for (const services::ReportSection& section : report.sections)
    for (const services::ReportRow& row : section.rows) {
      ++rows;
      EXPECT_TRUE(row.held) << row.variable << ": " << row.origin;
      EXPECT_EQ(row.origin.rfind("device, command ", 0), 0u) << row.variable << ": " << row.origin;
      std::string when = row.when;  // its shape: every digit a 9
      std::replace_if(when.begin(), when.end(), [](unsigned char c) { return std::isdigit(c) != 0; }, '9');
      EXPECT_EQ(when, "9999-99-99 99:99:99 UTC") << row.variable;
    }
  EXPECT_EQ(rows, 44u);
  EXPECT_EQ(RowOf(report, "CALIBRATION", "empty_value")->origin, "device, command 144");
  EXPECT_EQ(RowOf(report, "device_data", "message")->origin, "device, command 12");
  EXPECT_EQ(HeaderValue(report, "Device id"), "0A3F17");
  EXPECT_EQ(HeaderValue(report, "Values from").rfind("sim, read ", 0), 0u);
}

TEST(ReportFormat, IsChosenByTheExtension) {
  EXPECT_EQ(services::ReportFormatOf("a/tank.html"), services::ReportFormat::Html);
  EXPECT_EQ(services::ReportFormatOf("tank.HTM"), services::ReportFormat::Html);
  EXPECT_EQ(services::ReportFormatOf("tank.Pdf"), services::ReportFormat::Pdf);
  for (const char* name : {"tank.txt", "tank", "tank.pdf.bak", ".pdf"})
    EXPECT_EQ(services::ReportFormatOf(name), std::nullopt) << name;
}

// ---- the rendered documents ----

std::string Base64Decoded(const std::string& text) {
  const std::string digits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string out;
  std::uint32_t group = 0;
  int bits = 0;
  for (const char c : text) {
    const std::size_t value = digits.find(c);
    if (value == std::string::npos) break;  // '=' ends it
    group = (group << 6) | static_cast<std::uint32_t>(value);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((group >> bits) & 0xFF);
    }
  }
  return out;
}

// A PNG read back: width, height and the pixels as 0xRRGGBB.
struct Picture {
  int width = 0;
  int height = 0;
  std::vector<std::uint32_t> pixels;
  std::uint32_t At(int x, int y) const { return pixels[static_cast<std::size_t>(y) * width + x]; }
};

Picture Decoded(cairo_surface_t* image) {
  Picture picture;
  if (cairo_surface_status(image) != CAIRO_STATUS_SUCCESS) return picture;
  picture.width = cairo_image_surface_get_width(image);
  picture.height = cairo_image_surface_get_height(image);
  const int stride = cairo_image_surface_get_stride(image);
  const unsigned char* data = cairo_image_surface_get_data(image);
  for (int y = 0; y < picture.height; ++y)
    for (int x = 0; x < picture.width; ++x)
      picture.pixels.push_back(reinterpret_cast<const std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] &
                               0xFFFFFF);
  return picture;
}

Picture PngFromBytes(const std::string& bytes) {
  struct Reader {
    const std::string& bytes;
    std::size_t at = 0;
  } reader{bytes};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(
      [](void* closure, unsigned char* data, unsigned int length) {
        auto* r = static_cast<Reader*>(closure);
        if (r->bytes.size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
        std::copy_n(r->bytes.data() + r->at, length, data);
        r->at += length;
        return CAIRO_STATUS_SUCCESS;
      },
      &reader);
  Picture picture = Decoded(image);
  cairo_surface_destroy(image);
  return picture;
}

Picture PngFromFile(const fs::path& file) {
  cairo_surface_t* image = cairo_image_surface_create_from_png(file.c_str());
  Picture picture = Decoded(image);
  cairo_surface_destroy(image);
  return picture;
}

// A stored configuration whose texts need escaping in HTML.
services::Configuration WithMarkupInItsTexts() {
  services::Configuration stored = Stored();
  Set(stored, "tag", host::Variant::String("A<B&C"));
  Set(stored, "descriptor", host::Variant::String("\"X\" > 'Y'"));
  stored.tag = "A<B&C";
  return stored;
}

TEST_F(PrintedReport, HtmlHoldsWhatTheMenusHoldInOneSelfContainedEscapedFile) {
  const services::Report report = Offline(WithMarkupInItsTexts());
  const std::string html = services::RenderHtml(report);
  EXPECT_EQ(html.rfind("<!DOCTYPE html>", 0), 0u);
  EXPECT_NE(html.find("<html lang=\"en\">"), std::string::npos);
  EXPECT_NE(html.find("<meta charset=\"utf-8\">"), std::string::npos);
  EXPECT_NE(html.find("@media print"), std::string::npos);
  // Nothing is fetched from elsewhere.
  for (const char* outside : {"<link", "<script", "src=\"http", "url("})
    EXPECT_EQ(html.find(outside), std::string::npos) << outside;

  // Every section and row, its texts escaped.
  const auto escaped = [](std::string text) {
    std::string out;
    for (const char c : text) {
      if (c == '&') out += "&amp;";
      else if (c == '<') out += "&lt;";
      else if (c == '>') out += "&gt;";
      else if (c == '"') out += "&quot;";
      else if (c == '\'') out += "&#39;";
      else out += c;
    }
    return out;
  };
  for (const services::ReportSection& section : report.sections) {
    EXPECT_NE(html.find(">" + escaped(section.title) + "</h"), std::string::npos) << section.title;
    for (const services::ReportRow& row : section.rows) {
      const std::string cells = "<td class=\"value" + std::string(row.held ? "" : " none") + "\">" + escaped(row.value) +
                                "</td><td class=\"unit\">" + escaped(row.unit) + "</td>";
      EXPECT_NE(html.find("<tr><td class=\"label\">" + escaped(row.label)), std::string::npos) << row.variable;
      EXPECT_NE(html.find(cells), std::string::npos) << row.variable << ": " << cells;
    }
  }
  EXPECT_NE(html.find("<td class=\"value\">A&lt;B&amp;C</td>"), std::string::npos);
  EXPECT_NE(html.find("<td class=\"value\">&quot;X&quot; &gt; &#39;Y&#39;</td>"), std::string::npos);
  EXPECT_NE(html.find("<title>Device configuration \u2013 A&lt;B&amp;C</title>"), std::string::npos);
  EXPECT_EQ(html.find("A<B&C"), std::string::npos);
  EXPECT_EQ(html.find("\"X\" > 'Y'"), std::string::npos);
  EXPECT_NE(html.find("(read-only)"), std::string::npos);
  EXPECT_NE(html.find("not in the file"), std::string::npos);

  // The device icon, inlined: a PNG of the plug-in's icon, pixel for pixel.
  const std::string uri = "src=\"data:image/png;base64,";
  const std::size_t at = html.find(uri);
  ASSERT_NE(at, std::string::npos);
  const std::size_t end = html.find('"', at + uri.size());
  const Picture icon = PngFromBytes(Base64Decoded(html.substr(at + uri.size(), end - at - uri.size())));
  ASSERT_EQ(icon.width, 48);
  ASSERT_EQ(icon.height, 48);
  for (const auto& [x, y] : {std::pair{0, 0}, std::pair{24, 24}, std::pair{24, 40}, std::pair{47, 47}})
    EXPECT_EQ(icon.At(x, y), Packed(report.icon, x, y)) << x << "," << y;
}

// Renders a PDF into a folder of the test's own and reads it back with the
// poppler tools.
class RenderedPdf : public PrintedReport {
 protected:
  void SetUp() override {
    folder_ = fs::temp_directory_path() / ("ktx-report-" + std::to_string(::getpid()) + "-" +
                                           testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path Write(const services::Report& report) {
    const fs::path file = folder_ / "report.pdf";
    std::ofstream(file, std::ios::binary) << services::RenderPdf(report);
    return file;
  }
  // Runs a poppler tool; its standard output.
  std::string Run(const std::string& command) {
    const fs::path out = folder_ / "out.txt";
    const int status = std::system((command + " >'" + out.string() + "' 2>&1").c_str());
    std::ifstream in(out);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(status, 0) << command << ": " << text.str();
    return text.str();
  }
  int Pages(const fs::path& pdf) {
    const std::string info = Run("pdfinfo '" + pdf.string() + "'");
    const std::size_t at = info.find("Pages:");
    return at == std::string::npos ? 0 : std::atoi(info.c_str() + at + 6);
  }

  fs::path folder_;
};

// Page 1 as a picture: A4 at 72 dpi, ink on it but mostly paper, the device
// icon at its place in its own colours; as text: the header and the rows.
TEST_F(RenderedPdf, PageOneShowsTheHeaderTheIconAndTheRows) {
  const services::Report report = Offline(Stored());
  const fs::path pdf = Write(report);
  Run("pdftoppm -r 72 -png -f 1 -l 1 '" + pdf.string() + "' '" + (folder_ / "page").string() + "'");
  const Picture page = PngFromFile(folder_ / "page-1.png");
  ASSERT_GT(page.width, 0) << "pdftoppm made no page-1.png";
  EXPECT_NEAR(page.width, 595, 1);  // A4: 595.3 x 841.9 points
  EXPECT_NEAR(page.height, 842, 1);
  std::size_t ink = 0;
  for (const std::uint32_t pixel : page.pixels) ink += pixel != 0xFFFFFF;
  EXPECT_GT(ink, page.pixels.size() / 50) << "page 1 is blank";
  EXPECT_LT(ink, page.pixels.size() / 2) << "page 1 is mostly ink";

  // The icon sits at the top left (42.5 pt from the edges, 40 pt wide): its
  // colours are there, in the right channel order.
  std::map<std::uint32_t, int> colours;
  for (int y = 0; y < report.icon.height; ++y)
    for (int x = 0; x < report.icon.width; ++x) ++colours[Packed(report.icon, x, y)];
  std::uint32_t common = 0;
  int most = 0;
  for (const auto& [colour, count] : colours)
    if (colour != 0xFFFFFF && count > most) std::tie(common, most) = std::pair{colour, count};
  const auto near = [](std::uint32_t a, std::uint32_t b) {
    for (int shift : {0, 8, 16})
      if (std::abs(static_cast<int>((a >> shift) & 0xFF) - static_cast<int>((b >> shift) & 0xFF)) > 12) return false;
    return true;
  };
  int matching = 0;
  for (int y = 43; y < 82; ++y)
    for (int x = 43; x < 82; ++x) matching += near(page.At(x, y), common);
  EXPECT_GT(matching, most / 4) << "the icon's colour " << std::hex << common << " is not at its place";
  // The liquid (icon pixel 15, 40) blue and the probe (24, 20) red, where
  // they fall on the page.
  const std::uint32_t liquid = page.At(55, 76);
  const std::uint32_t probe = page.At(63, 59);
  EXPECT_GT(static_cast<int>(liquid & 0xFF), static_cast<int>(liquid >> 16) + 100) << std::hex << liquid;
  EXPECT_GT(static_cast<int>(probe >> 16), static_cast<int>(probe & 0xFF) + 100) << std::hex << probe;

  const std::string text = Run("pdftotext -layout -f 1 -l 1 '" + pdf.string() + "' -");
  for (const char* expected : {"Device configuration", "Veltrano / ZLM 47 / V1.0 ... 1.2", "Oskarnel", "0A3F17",
                               "LT-101", "CALIBRATION", "Parameter", "Source", "page 1 of "})
    EXPECT_NE(text.find(expected), std::string::npos) << expected << " not on page 1:\n" << text;
  // A row reads across: label, value, unit and source on one line.
  bool row = false;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);)
    row = row || (line.find("EMPTY CALIBRATION") != std::string::npos && line.find("0.00") != std::string::npos &&
                  line.find("%") != std::string::npos && line.find("read from sim (0A3F17)") != std::string::npos);
  EXPECT_TRUE(row) << text;
}

// A report longer than a page breaks across pages, losing no row and
// numbering every page.
TEST_F(RenderedPdf, LongReportsBreakAcrossPagesLosingNoRow) {
  services::Report report;
  report.language = "en";
  report.title = "Device configuration";
  report.subject = "LONG";
  report.identity = {{"Device", "test"}};
  for (int s = 0; s < 3; ++s) {
    services::ReportSection section{"menu" + std::to_string(s), "SECTION " + std::to_string(s), 1, {}};
    for (int r = 0; r < 40; ++r) {
      char label[16];
      std::snprintf(label, sizeof label, "ROW %d-%02d", s, r);
      section.rows.push_back({"v", label, std::to_string(100 + r), "mA", "device, command 3", "2026-12-13 21:40:05 UTC",
                              true, r % 3 == 0});
    }
    report.sections.push_back(section);
  }
  const fs::path pdf = Write(report);
  const int pages = Pages(pdf);
  EXPECT_GE(pages, 3);
  const std::string text = Run("pdftotext -layout '" + pdf.string() + "' -");
  for (int s = 0; s < 3; ++s)
    for (int r = 0; r < 40; ++r) {
      char label[16];
      std::snprintf(label, sizeof label, "ROW %d-%02d", s, r);
      const std::size_t at = text.find(label);
      EXPECT_NE(at, std::string::npos) << label;
      EXPECT_EQ(text.find(label, at + 1), std::string::npos) << label << " twice";
    }
  for (int page = 1; page <= pages; ++page)
    EXPECT_NE(text.find("page " + std::to_string(page) + " of " + std::to_string(pages)), std::string::npos) << page;
  // The column heads are repeated on the pages a table goes on to.
  std::size_t heads = 0;
  for (std::size_t at = text.find("Parameter"); at != std::string::npos; at = text.find("Parameter", at + 1)) ++heads;
  EXPECT_GT(heads, 3u);
}

}  // namespace
