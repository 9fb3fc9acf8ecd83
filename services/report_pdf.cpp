// The report as a PDF, laid out with Pango and drawn with cairo: A4 pages,
// the header with the device icon on the first, each section's table broken
// across pages with its column heads repeated, a footer with "page N of M".
// The pages are laid out twice, the first time only to count them.
#include <cairo-pdf.h>
#include <cairo.h>
#include <pango/pangocairo.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "host/types.h"
#include "services/report.h"

namespace services {
namespace {

constexpr const char* kSource = "ddhost print";

// A4 in points, and the printable area.
constexpr double kPageWidth = 595.276;
constexpr double kPageHeight = 841.890;
constexpr double kLeft = 42.5;
constexpr double kRight = kPageWidth - 42.5;
constexpr double kTop = 42.5;
constexpr double kBottom = kPageHeight - 56.0;
constexpr double kFooter = kPageHeight - 36.0;
constexpr double kIconSize = 40.0;
constexpr double kPad = 3.0;  // inside a table cell

// The columns of a section's table: parameter, value, unit, source.
constexpr double kColumns[] = {kLeft, kLeft + 182.0, kLeft + 300.0, kLeft + 352.0, kRight};

struct Colour {
  double red, green, blue;
};
constexpr Colour kInk{0.13, 0.13, 0.13};
constexpr Colour kAccent{0.12, 0.23, 0.37};
constexpr Colour kMuted{0.40, 0.40, 0.40};
constexpr Colour kHeadFill{0.91, 0.93, 0.95};
constexpr Colour kStripe{0.965, 0.972, 0.98};
constexpr Colour kRule{0.77, 0.80, 0.84};

struct Unref {
  void operator()(PangoLayout* layout) const { g_object_unref(layout); }
  void operator()(PangoContext* context) const { g_object_unref(context); }
  void operator()(PangoFontMap* map) const { g_object_unref(map); }
  void operator()(cairo_t* cairo) const { cairo_destroy(cairo); }
  void operator()(cairo_surface_t* surface) const { cairo_surface_destroy(surface); }
};
using Layout = std::unique_ptr<PangoLayout, Unref>;

std::string Markup(const std::string& text) {
  gchar* escaped = g_markup_escape_text(text.c_str(), -1);
  std::string out(escaped);
  g_free(escaped);
  return out;
}

cairo_status_t Append(void* closure, const unsigned char* data, unsigned int length) {
  static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
  return CAIRO_STATUS_SUCCESS;
}

void Check(cairo_status_t status, const char* what) {
  if (status != CAIRO_STATUS_SUCCESS)
    throw host::Error(host::kFail, kSource, std::string(what) + ": " + cairo_status_to_string(status));
}

// The picture as a cairo image; nullptr when there is none.
std::unique_ptr<cairo_surface_t, Unref> ImageOf(const ReportPicture& picture) {
  if (picture.width <= 0 || picture.height <= 0) return nullptr;
  std::unique_ptr<cairo_surface_t, Unref> image(
      cairo_image_surface_create(CAIRO_FORMAT_RGB24, picture.width, picture.height));
  Check(cairo_surface_status(image.get()), "icon");
  cairo_surface_flush(image.get());
  unsigned char* data = cairo_image_surface_get_data(image.get());
  const int stride = cairo_image_surface_get_stride(image.get());
  for (std::int32_t y = 0; y < picture.height; ++y)
    for (std::int32_t x = 0; x < picture.width; ++x) {
      const std::size_t at = (static_cast<std::size_t>(y) * static_cast<std::size_t>(picture.width) + x) * 3;
      const std::uint32_t pixel = (std::uint32_t{picture.rgb[at]} << 16) | (std::uint32_t{picture.rgb[at + 1]} << 8) |
                                  picture.rgb[at + 2];
      reinterpret_cast<std::uint32_t*>(data + static_cast<std::size_t>(y) * stride)[x] = pixel;
    }
  cairo_surface_mark_dirty(image.get());
  return image;
}

class PageWriter {
 public:
  PageWriter(const Report& report, cairo_t* cairo, int pages)
      : report_(report), words_(WordsFor(report.language)), cairo_(cairo), pages_(pages),
        fonts_(pango_cairo_font_map_new()), context_(pango_font_map_create_context(fonts_.get())) {
    pango_cairo_update_context(cairo, context_.get());
    pango_cairo_context_set_resolution(context_.get(), 72.0);  // font sizes in points, as the page
    running_ = report.subject.empty() ? report.title : report.title + " \u2013 " + report.subject;
  }

  // Draws every page; the number of pages drawn.
  int Write() {
    Header();
    for (const ReportSection& section : report_.sections) Section(section);
    Footer();
    cairo_show_page(cairo_);
    return page_;
  }

 private:
  Layout Text(const std::string& markup, const char* font, double width) {
    Layout layout(pango_layout_new(context_.get()));
    PangoFontDescription* description = pango_font_description_from_string(font);
    pango_layout_set_font_description(layout.get(), description);
    pango_font_description_free(description);
    pango_layout_set_width(layout.get(), static_cast<int>(width * PANGO_SCALE));
    pango_layout_set_wrap(layout.get(), PANGO_WRAP_WORD_CHAR);
    pango_layout_set_markup(layout.get(), markup.c_str(), -1);
    return layout;
  }
  static double Height(const Layout& layout) {
    PangoRectangle logical;
    pango_layout_get_extents(layout.get(), nullptr, &logical);
    return static_cast<double>(logical.height) / PANGO_SCALE;
  }
  void Draw(const Layout& layout, double x, double y, Colour colour) {
    cairo_set_source_rgb(cairo_, colour.red, colour.green, colour.blue);
    cairo_move_to(cairo_, x, y);
    pango_cairo_show_layout(cairo_, layout.get());
  }
  void Fill(double x, double y, double width, double height, Colour colour) {
    cairo_set_source_rgb(cairo_, colour.red, colour.green, colour.blue);
    cairo_rectangle(cairo_, x, y, width, height);
    cairo_fill(cairo_);
  }
  void Rule(double y, double width, Colour colour) {
    cairo_set_source_rgb(cairo_, colour.red, colour.green, colour.blue);
    cairo_set_line_width(cairo_, width);
    cairo_move_to(cairo_, kLeft, y);
    cairo_line_to(cairo_, kRight, y);
    cairo_stroke(cairo_);
  }

  void Header() {
    double x = kLeft;
    if (const auto icon = ImageOf(report_.icon)) {
      cairo_save(cairo_);
      cairo_translate(cairo_, kLeft, kTop);
      cairo_scale(cairo_, kIconSize / report_.icon.width, kIconSize / report_.icon.height);
      cairo_set_source_surface(cairo_, icon.get(), 0, 0);
      cairo_pattern_set_filter(cairo_get_source(cairo_), CAIRO_FILTER_NEAREST);
      cairo_paint(cairo_);
      cairo_restore(cairo_);
      x += kIconSize + 12.0;
    }
    const Layout title = Text(Markup(report_.title), "DejaVu Sans Bold 16", kRight - x);
    Draw(title, x, kTop - 2.0, kAccent);
    double y = kTop + Height(title) + 2.0;
    for (const auto& [label, value] : report_.identity) {
      const Layout key = Text(Markup(label), "DejaVu Sans Bold 8.5", 92.0);
      const Layout text = Text(Markup(value), "DejaVu Sans 8.5", kRight - x - 98.0);
      Draw(key, x, y, kInk);
      Draw(text, x + 98.0, y, kInk);
      y += std::max(Height(key), Height(text)) + 1.0;
    }
    y_ = std::max(y, kTop + kIconSize) + 6.0;
    Rule(y_, 1.5, kAccent);
    y_ += 8.0;
  }

  void RunningHead() {
    const Layout head = Text(Markup(running_), "DejaVu Sans 7.5", kRight - kLeft);
    Draw(head, kLeft, kTop - 14.0, kMuted);
    Rule(kTop - 2.0, 0.5, kRule);
    y_ = kTop + 4.0;
  }

  void Footer() {
    const Layout left = Text(Markup(running_ + " \u00b7 " + report_.printed), "DejaVu Sans 7.5", 380.0);
    Draw(left, kLeft, kFooter, kMuted);
    std::string page = words_.page_of;
    page.replace(page.find("%1"), 2, std::to_string(page_));
    page.replace(page.find("%2"), 2, pages_ > 0 ? std::to_string(pages_) : "?");
    const Layout right = Text(Markup(page), "DejaVu Sans 7.5", 120.0);
    pango_layout_set_alignment(right.get(), PANGO_ALIGN_RIGHT);
    Draw(right, kRight - 120.0, kFooter, kMuted);
  }

  void NewPage() {
    Footer();
    cairo_show_page(cairo_);
    ++page_;
    RunningHead();
  }

  // The cells of a row, laid out in their columns.
  std::vector<Layout> Cells(const ReportRow& row) {
    std::string label = Markup(row.label);
    if (row.read_only) label += " <span size='smaller' foreground='#8a5a00'>(" + Markup(words_.read_only) + ")</span>";
    label += "\n<span size='smaller' foreground='#666666'>" + Markup(row.variable) + "</span>";
    const std::string value = row.held ? Markup(row.value) : "<i><span foreground='#888888'>" + Markup(row.value) + "</span></i>";
    std::string source = Markup(row.origin);
    if (!row.when.empty()) source += "\n" + Markup(row.when);
    std::vector<Layout> cells;
    const std::string texts[] = {label, value, Markup(row.unit), source};
    const char* fonts[] = {"DejaVu Sans 8.5", "DejaVu Sans 8.5", "DejaVu Sans 8.5", "DejaVu Sans 7.5"};
    for (int column = 0; column < 4; ++column)
      cells.push_back(Text(texts[column], fonts[column], kColumns[column + 1] - kColumns[column] - 2 * kPad));
    return cells;
  }
  static double RowHeight(const std::vector<Layout>& cells) {
    double height = 0;
    for (const Layout& cell : cells) height = std::max(height, Height(cell));
    return height + 2 * kPad;
  }

  void TableHead() {
    std::vector<Layout> cells;
    double height = 0;
    for (const std::string* text : {&words_.parameter, &words_.value, &words_.unit, &words_.source}) {
      const auto column = cells.size();
      cells.push_back(Text(Markup(*text), "DejaVu Sans Bold 8", kColumns[column + 1] - kColumns[column] - 2 * kPad));
      height = std::max(height, Height(cells.back()));
    }
    height += 2 * kPad;
    Fill(kLeft, y_, kRight - kLeft, height, kHeadFill);
    for (std::size_t column = 0; column < cells.size(); ++column)
      Draw(cells[column], kColumns[column] + kPad, y_ + kPad, kInk);
    y_ += height;
  }

  void Section(const ReportSection& section) {
    const bool top = section.depth <= 1;
    const Layout title = Text(Markup(section.title), top ? "DejaVu Sans Bold 12" : "DejaVu Sans Bold 10.5",
                              kRight - kLeft);
    const double before = top ? 10.0 : 6.0;
    // A heading stays with its table's head and first row.
    double needed = before + Height(title) + 4.0;
    if (!section.rows.empty()) needed += 20.0 + RowHeight(Cells(section.rows.front()));
    if (y_ + needed > kBottom) NewPage();
    else y_ += before;
    Draw(title, kLeft, y_, kAccent);
    y_ += Height(title) + 1.0;
    if (top) Rule(y_, 0.75, kRule);
    y_ += 3.0;
    if (section.rows.empty()) return;
    TableHead();
    bool stripe = false;
    for (const ReportRow& row : section.rows) {
      const std::vector<Layout> cells = Cells(row);
      const double height = RowHeight(cells);
      if (y_ + height > kBottom) {
        NewPage();
        TableHead();
        stripe = false;
      }
      if (stripe) Fill(kLeft, y_, kRight - kLeft, height, kStripe);
      stripe = !stripe;
      for (std::size_t column = 0; column < cells.size(); ++column)
        Draw(cells[column], kColumns[column] + kPad, y_ + kPad, kInk);
      y_ += height;
      cairo_set_source_rgb(cairo_, kRule.red, kRule.green, kRule.blue);
      cairo_set_line_width(cairo_, 0.4);
      cairo_move_to(cairo_, kLeft, y_);
      cairo_line_to(cairo_, kRight, y_);
      cairo_stroke(cairo_);
    }
    y_ += 4.0;
  }

  const Report& report_;
  const ReportWords words_;
  cairo_t* cairo_;
  const int pages_;  // the total, once known; 0 while counting
  // A font map of the writer's own, released with it (the shared default
  // one would keep every font it ever loaded until the process ends).
  std::unique_ptr<PangoFontMap, Unref> fonts_;
  std::unique_ptr<PangoContext, Unref> context_;
  std::string running_;
  double y_ = kTop;
  int page_ = 1;
};

// Lays the report out on a new PDF surface writing into `out`; the number of
// pages.
int WritePdf(const Report& report, int pages, std::string& out) {
  std::unique_ptr<cairo_surface_t, Unref> surface(
      cairo_pdf_surface_create_for_stream(Append, &out, kPageWidth, kPageHeight));
  Check(cairo_surface_status(surface.get()), "PDF surface");
  const std::string title = report.subject.empty() ? report.title : report.title + " \u2013 " + report.subject;
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_TITLE, title.c_str());
  cairo_pdf_surface_set_metadata(surface.get(), CAIRO_PDF_METADATA_CREATOR, "ddhost");
  int drawn = 0;
  {
    std::unique_ptr<cairo_t, Unref> cairo(cairo_create(surface.get()));
    drawn = PageWriter(report, cairo.get(), pages).Write();
    Check(cairo_status(cairo.get()), "PDF drawing");
  }
  cairo_surface_finish(surface.get());
  Check(cairo_surface_status(surface.get()), "PDF");
  return drawn;
}

}  // namespace

std::string RenderPdf(const Report& report) {
  std::string counting;
  const int pages = WritePdf(report, 0, counting);
  std::string pdf;
  WritePdf(report, pages, pdf);
  return pdf;
}

std::string PngOf(const ReportPicture& picture) {
  const auto image = ImageOf(picture);
  if (!image) return {};
  std::string png;
  Check(cairo_surface_write_to_png_stream(image.get(), Append, &png), "PNG");
  return png;
}

}  // namespace services

// Fontconfig, loaded by Pango on a thread of its own, loses a few bytes of
// its configuration (read once a process) where no pointer reaches them.
// LeakSanitizer, in builds that carry it, is told to let go what fontconfig
// allocates itself (nothing here calls it directly); its runtime looks this
// hook up by name.
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_suppressions() {
  return "leak:libfontconfig.so\n";
}
extern "C" __attribute__((visibility("default"), used)) const char* __lsan_default_options() {
  return "print_suppressions=0";
}
