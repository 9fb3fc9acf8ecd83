/*
 * Builds the printable report of a device's values from a plug-in's print menu and hands it to the
 * HTML or PDF renderer. There are two ways in: ConfigurationReport applies a stored configuration
 * to the host and uses the offline print menu, while ReadDeviceReport first uploads what the
 * online print menu needs from the device. Both note where each value came from, then call
 * MakeReport, which has SectionWalker turn menus into sections and variables into rows. The walker
 * takes values from the host and their origins from ValueOrigins, so the host must be filled
 * before MakeReport runs.
 */
#include "services/report.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <map>
#include <set>

#include "refhost/items.h"
#include "refhost/texts.h"
#include "services/shown.h"
#include "services/typed_values.h"

namespace services {
namespace {

// Given as the source of the errors thrown here, and passed to host::Query for the same purpose.
constexpr const char* kSource = "ddhost print";

// The host's standard menu numbers of the two print menus.
constexpr std::int32_t kOfflinePrintMenu = 2;
constexpr std::int32_t kOnlinePrintMenu = 3;

// The host's own words, by language; the device's texts come in English and
// German, so the report speaks those two.
struct Words {
  // kWords fills these fields by position, and nearly all have the same type, so a new field needs
  // its text at the same place in both rows. A swap would still compile and print the wrong word.
  const char* language;
  ReportWords columns;
  const char* title;
  const char* device;
  const char* description;
  const char* manufacturer;
  const char* identity;
  const char* device_id;
  const char* tag;
  const char* values_from;
  const char* plugin;
  const char* printed;
  const char* device_origin;  // "device, command 144"
  const char* command;
  const char* host_origin;    // a value the host held, read by nothing here
  const char* not_in_file;
  const char* saved_from;     // "saved 2026-12-13 21:29:18 UTC from sim"
  const char* read_at;        // "read 2026-12-13 21:40:05 UTC"
  const char* read_from;      // a stored value's origin: "read from sim (0A3F17)"
  const char* edited_offline;
  const char* no_command;
  const char* no_common_command;
  const char* refused;
  const char* not_read;
};

// clang-format off
const Words kWords[] = {
  {"en", {"Parameter", "Value", "Unit", "Source", "read-only", "page %1 of %2", "(no value)"},
   "Device configuration", "Device", "Description", "Manufacturer", "HART identity", "Device id", "Tag",
   "Values from", "Plug-in", "Printed", "device", "command", "host", "not in the file", "saved %1 from %2",
   "read %1", "read from %1", "edited offline", "no command reads it", "no universal or common-practice command reads it",
   "not read: the device refused", "not read"},
  {"de", {"Parameter", "Wert", "Einheit", "Herkunft", "schreibgeschützt", "Seite %1 von %2", "(kein Wert)"},
   "Gerätekonfiguration", "Gerät", "Beschreibung", "Hersteller", "HART-Identität", "Geräte-ID", "Messstelle",
   "Werte aus", "Plug-in", "Gedruckt", "Gerät", "Kommando", "Host", "nicht in der Datei", "gespeichert %1 aus %2",
   "gelesen %1", "gelesen aus %1", "offline bearbeitet", "kein Kommando liest ihn", "kein universelles oder allgemeines Kommando liest ihn",
   "nicht gelesen: vom Gerät abgelehnt", "nicht gelesen"},
};
// clang-format on

const Words& WordsOf(const std::string& language) {
  // An unknown language gets the first row, English, so that row has to stay first. The result
  // refers to the static table, which lets callers and their lambdas keep the reference.
  for (const Words& words : kWords)
    if (language == words.language) return words;
  return kWords[0];
}

// "%1 ... %2" with the two texts put in.
std::string Filled(std::string pattern, const std::string& first, const std::string& second = {}) {
  // Only the first occurrence of each marker is replaced, and a pattern without a marker is left
  // as it is. "read %1" therefore needs no second text. The pairs hold pointers to the parameters
  // to avoid copying them.
  for (const auto& [marker, text] : {std::pair{"%1", &first}, std::pair{"%2", &second}})
    if (const std::size_t at = pattern.find(marker); at != std::string::npos) pattern.replace(at, 2, *text);
  return pattern;
}

std::string Trimmed(std::string text) {
  // Text of nothing but spaces ends here as "", so the erase below always finds a character to
  // keep. For "  Tag " first is 2, the erase cuts from index 5, and "Tag" is left. Tabs and line
  // breaks are not removed.
  const std::size_t first = text.find_first_not_of(' ');
  if (first == std::string::npos) return {};
  text.erase(text.find_last_not_of(' ') + 1);
  return text.substr(first);
}

// The time now as the report writes times: "2026-12-13 21:29:18 UTC".
std::string NowText() { return TimeText(NowUtc()); }

// Upper-case hexadecimal, padded with zeros to at least `digits`: 0x0A3F17 with 6 digits gives
// "0A3F17". A larger value is not cut. The buffer holds 15 characters and the terminator, which
// bounds `digits`.
std::string Hex(std::uint32_t value, int digits) {
  char text[16];
  std::snprintf(text, sizeof text, "%0*X", digits, value);
  return text;
}

// The item's label in the report's language, or its name when the label is missing or blank, so
// that a row or section never has an empty heading because of its label.
std::string Labelled(const std::optional<std::string>& label, const std::string& name, const std::string& language) {
  const std::string text = label ? Trimmed(refhost::TextInLanguage(*label, language)) : std::string();
  return text.empty() ? name : text;
}

ReportPicture PictureOf(const host::PicturePtr& picture) {
  ReportPicture shown;
  // Anything other than a 24-bit picture with a real size gives a default ReportPicture, so a
  // missing or odd icon doesn't stop the report.
  if (!picture || picture->bits_per_pixel != 24 || picture->width <= 0 || picture->height <= 0) return shown;
  // Both factors are widened before multiplying, so the product isn't computed in the narrower
  // type of width and height. The size check below then keeps the loop inside the buffer: a 2 by 2
  // picture needs 12 bytes, read with no padding between rows.
  const std::size_t count = static_cast<std::size_t>(picture->width) * static_cast<std::size_t>(picture->height);
  if (picture->pixels.size() < count * 3) return shown;
  shown.width = picture->width;
  shown.height = picture->height;
  shown.rgb.resize(count * 3);
  for (std::size_t i = 0; i < count; ++i) {  // the icon resource keeps blue, green, red
    shown.rgb[3 * i] = picture->pixels[3 * i + 2];
    shown.rgb[3 * i + 1] = picture->pixels[3 * i + 1];
    shown.rgb[3 * i + 2] = picture->pixels[3 * i];
  }
  return shown;
}

// Walks the print menu: one section per menu, its variables as rows.
class SectionWalker {
 public:
  SectionWalker(refhost::Host& host, const ValueOrigins& origins, const std::string& language)
      : host_(host), language_(language), words_(WordsOf(language)), missing_(origins.missing) {
    // When a variable is listed twice the later origin wins, as for a value that two reads
    // carried.
    for (const auto& [variable, origin] : origins.held) origins_[variable] = origin;
  }

  // The print menu has no label of its own: its menus are the sections, and
  // variables it names itself, outside any of them, come first under its name.
  std::vector<ReportSection> Walk(const std::string& root) {
    // The root counts as visited, so a menu further down that refers back to it doesn't print it
    // again.
    seen_.insert(root);
    ReportSection own{root, root, 1, {}};
    // Menus are set aside until the root's own rows are complete, which puts those rows in the
    // first section even when the root names a menu before them.
    std::vector<std::string> menus;
    for (const auto& [reference, read_only] : Entries(root)) {
      if (reference.second == host::ItemKind::Menu)
        menus.push_back(reference.first);
      else if (reference.second == host::ItemKind::Variable)
        own.rows.push_back(Row(reference.first, read_only));
    }
    if (!own.rows.empty()) sections_.push_back(std::move(own));
    for (const std::string& menu : menus) Menu(menu, 1);
    // The sections are moved out and seen_ stays filled, so a walker serves for one walk.
    return std::move(sections_);
  }

 private:
  using Reference = std::pair<std::string, host::ItemKind>;

  // The menu's entries: the item each refers to ("" for none) and whether it
  // is read-only.
  std::vector<std::pair<Reference, bool>> Entries(const std::string& menu) {
    std::vector<std::pair<Reference, bool>> entries;
    const auto item = std::dynamic_pointer_cast<refhost::MenuItem>(host_.Compute(menu, host::ItemKind::Menu));
    // A menu that can't be computed, has no entry list or has a null one counts as empty.
    if (!item || !item->entries || !*item->entries) return entries;
    const host::MenuEntryList& list = **item->entries;
    for (std::int32_t i = 0; i < list.Count(); ++i) {
      const auto entry = std::dynamic_pointer_cast<refhost::MenuEntry>(list.Item(i));
      if (!entry) continue;
      const host::ItemRefPtr reference = entry->reference.value_or(nullptr);
      // An entry without a reference is passed on as a variable with an empty name, so it still
      // gets a row, which Row labels "(no reference)".
      Reference target = refhost::ItemRef::IsEmpty(reference) ? Reference{"", host::ItemKind::Variable}
                                                               : Reference{reference->Name(), reference->Kind()};
      entries.emplace_back(target, entry->qualifiers.Get(1));
    }
    return entries;
  }

  // Adds the menu's section and then those of its submenus, one level deeper. A menu with a
  // variable x, a submenu B and a variable y gives its own section with x and y, followed by B's
  // section.
  void Menu(const std::string& name, int depth) {
    // Each menu is printed once, at the first place the walk reaches it. This also ends the
    // recursion when menus refer to each other in a circle. Names the host doesn't know are
    // skipped.
    if (!seen_.insert(name).second || !host_.Find(name, host::ItemKind::Menu)) return;
    const auto item = std::dynamic_pointer_cast<refhost::MenuItem>(host_.Compute(name, host::ItemKind::Menu));
    // The section is found by index because sections_ grows during the walk, and growth can move
    // its elements.
    const std::size_t at = sections_.size();
    sections_.push_back({name, Labelled(item ? item->label : std::nullopt, name, language_), depth, {}});
    std::vector<std::string> submenus;
    for (const auto& [reference, read_only] : Entries(name)) {
      if (reference.second == host::ItemKind::Menu)
        submenus.push_back(reference.first);
      else if (reference.second == host::ItemKind::Variable)
        sections_[at].rows.push_back(Row(reference.first, read_only));
    }
    for (const std::string& submenu : submenus) Menu(submenu, depth + 1);
  }

  // Makes the row for one menu entry. The read-only mark comes from that entry and not from the
  // variable, so the same variable may be marked in one menu and unmarked in another.
  ReportRow Row(const std::string& variable, bool read_only) {
    ReportRow row;
    row.variable = variable;
    row.read_only = read_only;
    // Find comes before Compute, so an empty or unknown name leads to a placeholder row below
    // instead of a request for an item that isn't there.
    const auto item = variable.empty() || !host_.Find(variable, host::ItemKind::Variable)
                          ? nullptr
                          : std::dynamic_pointer_cast<refhost::VariableItem>(
                                host_.Compute(variable, host::ItemKind::Variable));
    if (!item) {
      row.label = variable.empty() ? "(no reference)" : variable;
      row.value = words_.columns.no_value;
      return row;
    }
    row.label = Labelled(item->label, variable, language_);
    row.held = !item->value.IsEmpty();
    // An empty value still gets a row, with the caller's reason for the gap as its origin.
    // `missing` may be unset, and calling an empty std::function would throw.
    if (!row.held) {
      row.value = words_.columns.no_value;
      row.origin = missing_ ? missing_(variable) : std::string();
      return row;
    }
    row.value = Trimmed(refhost::FormattedValue(*item, language_));
    // The variable's own constant unit comes first; RelationUnit is asked only when that is absent
    // or empty. A unit of spaces alone counts as present and is trimmed to nothing below.
    row.unit = item->constant_unit && !item->constant_unit->empty() ? *item->constant_unit
                                                                    : RelationUnit(host_, variable, language_);
    row.unit = Trimmed(row.unit);
    const auto origin = origins_.find(variable);
    // A value without a recorded origin was in the host already, for instance a default, so it is
    // attributed to the host and gets no time.
    if (origin != origins_.end()) {
      row.origin = origin->second.first;
      row.when = origin->second.second;
    } else {
      row.origin = words_.host_origin;
    }
    return row;
  }

  refhost::Host& host_;
  // A reference to the caller's string, which has to outlive the walker. MakeReport builds and
  // uses the walker within one statement.
  const std::string& language_;
  const Words& words_;
  std::function<std::string(const std::string&)> missing_;
  // From variable name to the pair of origin text and time text.
  std::map<std::string, std::pair<std::string, std::string>> origins_;
  std::set<std::string> seen_;
  std::vector<ReportSection> sections_;
};

// Turns an empty menu name into an error that says which print menu is lacking; `what` is the word
// used in that message.
std::string PrintMenu(host::IKernelInformation& info, std::int32_t number, const char* what) {
  std::string menu = info.StdMenuEntry(number);
  if (menu.empty())
    throw host::Error(host::kNotFound, kSource, std::string("the plug-in names no ") + what + " print menu");
  return menu;
}

}  // namespace

ReportWords WordsFor(const std::string& language) { return WordsOf(language).columns; }

Report MakeReport(refhost::Host& host, host::IKernelInformation& info, const PlugInIdentity& plugin,
                  const std::string& print_menu, const std::vector<std::pair<std::string, std::string>>& header,
                  const ValueOrigins& origins, const std::string& language) {
  // Checked here because the walker treats a menu it can't compute as empty, and a wrong name
  // would otherwise give a report without sections.
  if (!host.Find(print_menu, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, kSource, "no menu named \"" + print_menu + "\"");
  const Words& words = WordsOf(language);
  Report report;
  report.language = language;
  report.title = words.title;
  report.print_menu = print_menu;
  report.printed = NowText();
  report.icon = PictureOf(info.DeviceIcon());
  report.identity = {{words.device, info.DeviceName()},
                     {words.description, info.DeviceDescription()},
                     {words.manufacturer, info.ManufacturerName()}};
  // The caller's lines stand between the manufacturer and the plug-in, in the order given.
  report.identity.insert(report.identity.end(), header.begin(), header.end());
  // Trimming removes the joining space when the project or the version is empty.
  report.identity.emplace_back(words.plugin, Trimmed(plugin.project + " " + plugin.version));
  report.identity.emplace_back(words.printed, report.printed);
  report.sections = SectionWalker(host, origins, language).Walk(print_menu);
  return report;
}

Report ConfigurationReport(refhost::Host& host, host::IKernelInformation& info, const PlugInIdentity& plugin,
                           const Configuration& configuration, const std::string& file, const std::string& language) {
  const Words& words = WordsOf(language);
  const std::string saved = TimeText(configuration.created);
  // This changes the host passed in. It has to come before the rows are built and before the test
  // for an empty device_id below.
  Apply(configuration, host);
  ValueOrigins origins;
  // Each value's own origin; the header names the file.
  const auto shown_origin = [&](const ValueOrigin& origin) -> std::pair<std::string, std::string> {
    // An edited value shows when it was edited and names no device; other values name the device
    // they were read from, or "?" when none was recorded.
    if (origin.kind == ValueOrigin::Kind::Edited) return {words.edited_offline, TimeText(origin.at)};
    const std::string device = (origin.device.empty() ? "?" : origin.device) +
                               (origin.device_id ? " (" + Hex(*origin.device_id, 6) + ")" : std::string());
    return {Filled(words.read_from, device), TimeText(origin.at)};
  };
  for (const auto& [name, value] : configuration.values)
    origins.held.push_back({name, shown_origin(OriginOf(configuration, name))});
  // The device id the file was made from, kept in its identity.
  if (configuration.device_id && host.Find("device_id", host::ItemKind::Variable) && host.Value("device_id").IsEmpty()) {
    const auto variable = host::Query<refhost::VariableItem>(host.Compute("device_id", host::ItemKind::Variable), kSource);
    // The number goes in as decimal text, parsed to suit the variable: 0x0A3F17 is passed as
    // "671511", while the header shows "0A3F17".
    host.SetValue("device_id", ParseValueFor(std::to_string(*configuration.device_id), *variable));
    ValueOrigin identity{ValueOrigin::Kind::Read, configuration.source, configuration.device_id, configuration.created};
    origins.held.push_back({"device_id", shown_origin(identity)});
  }
  // A file has one reason for a gap, whatever the variable, so the name is ignored.
  origins.missing = [&words](const std::string&) { return std::string(words.not_in_file); };
  std::vector<std::pair<std::string, std::string>> header = {
      {words.identity, IdentityText(configuration.device.manufacturer, configuration.device.device_type,
                                    configuration.device.device_revision)}};
  if (configuration.device_id) header.emplace_back(words.device_id, Hex(*configuration.device_id, 6));
  if (configuration.tag) header.emplace_back(words.tag, *configuration.tag);
  header.emplace_back(words.values_from,
                      file + ", " + Filled(words.saved_from, saved, configuration.source.empty() ? "?" : configuration.source));
  Report report = MakeReport(host, info, plugin, PrintMenu(info, kOfflinePrintMenu, "offline"), header, origins, language);
  report.subject = configuration.tag.value_or("");
  return report;
}

DeviceReport ReadDeviceReport(DeviceSession& session, host::IKernelInformation& info, const PlugInIdentity& plugin,
                              const std::string& language,
                              const std::function<void(std::size_t, std::size_t, const PlannedRead&)>& progress) {
  const Words& words = WordsOf(language);
  refhost::Host& host = session.HostOf();
  // Looked up before the upload, so a plug-in without an online print menu fails before anything
  // is read from the device.
  const std::string menu = PrintMenu(info, kOnlinePrintMenu, "online");
  // Taken before the upload, so the header gives the start of reading, while each row carries the
  // time its own response was handled.
  const std::string started = NowText();
  // Only variables the print menu needs are planned. For a foreign device the filter limits the
  // plan to universal and common-practice commands.
  const UploadPlan plan = PlanReads(host, MenuVariables(host, menu), std::nullopt,
                                    session.Foreign() ? IsUniversalOrCommonPractice : nullptr);
  DeviceReport result;
  ValueOrigins origins;
  std::set<std::string> refused;
  Upload(host, session.Device(), plan,
         [&](std::size_t done, const PlannedRead& read, const refhost::DeviceSide::Response& response) {
           // A refused read doesn't end the report: it is kept for the caller, and all variables
           // it carries are marked as refused. If another read supplies one of them, Row finds a
           // value and never asks for the reason.
           if (response.code != 0) {
             result.refused.emplace_back(read, response);
             refused.insert(read.carries.begin(), read.carries.end());
           } else {
             const std::string where = std::string(words.device_origin) + ", " + words.command + " " +
                                       std::to_string(read.number);
             for (const std::string& variable : read.carries) origins.held.push_back({variable, {where, NowText()}});
           }
           // Called after refused reads too, so the count covers attempts and not just successes.
           if (progress) progress(done, plan.reads.size(), read);
         });
  const std::set<std::string> uncarried(plan.uncarried.begin(), plan.uncarried.end());
  const bool foreign = session.Foreign();
  // The most specific reason is tested first: refused, then carried by no command, and "not read"
  // for what remains. The lambda refers to local variables here, so it must not be used after this
  // function returns.
  origins.missing = [&](const std::string& variable) {
    if (refused.count(variable)) return std::string(words.refused);
    if (uncarried.count(variable)) return std::string(foreign ? words.no_common_command : words.no_command);
    return std::string(words.not_read);
  };
  std::vector<std::pair<std::string, std::string>> header;
  // Without an identity the header omits both identity lines.
  if (const auto identity = session.Identity()) {
    header.emplace_back(words.identity,
                        IdentityText(identity->manufacturer, identity->device_type, identity->device_revision));
    header.emplace_back(words.device_id, Hex(identity->device_id, 6));
  }
  // The type is tested before AsString, so a tag that is empty or not a string leaves out the
  // header line and, below, the subject.
  if (host.Value("tag").GetType() == host::Variant::Type::String)
    header.emplace_back(words.tag, Trimmed(host.Value("tag").AsString()));
  header.emplace_back(words.values_from, session.Options().device + ", " + Filled(words.read_at, started));
  result.report = MakeReport(host, info, plugin, menu, header, origins, language);
  if (host.Value("tag").GetType() == host::Variant::Type::String)
    result.report.subject = Trimmed(host.Value("tag").AsString());
  return result;
}

std::optional<ReportFormat> ReportFormatOf(const std::filesystem::path& file) {
  std::string extension = file.extension().string();
  // Case is ignored, so "Plant.HTM" gives HTML. The lambda takes unsigned char because
  // std::tolower is undefined for negative values other than EOF. A name with another extension or
  // none gives nullopt, which leaves the decision to the caller.
  std::transform(extension.begin(), extension.end(), extension.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  if (extension == ".html" || extension == ".htm") return ReportFormat::Html;
  if (extension == ".pdf") return ReportFormat::Pdf;
  return std::nullopt;
}

std::string Render(const Report& report, ReportFormat format) {
  // Any format other than Pdf is rendered as HTML, so a new ReportFormat needs its own case here.
  return format == ReportFormat::Pdf ? RenderPdf(report) : RenderHtml(report);
}

}  // namespace services
