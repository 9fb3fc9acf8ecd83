#include "tools/menu_view.h"

#include <set>
#include <utility>

#include "services/menu_entries.h"

namespace tools {
namespace {

class MenuPrinter {
 public:
  MenuPrinter(refhost::Host& host, const std::string& language, std::ostream& out,
              std::function<std::string(const std::string&)> origin = {})
      : host_(host), language_(language), out_(out), origin_(std::move(origin)) {}

  void Print(const std::string& name, int depth) {
    shown_.insert(name);
    const services::MenuView menu = services::ViewMenu(host_, name, language_);
    out_ << Indent(depth) << "[menu] " << Titled(menu.label, menu.labelled, name) << "\n";
    for (const services::EntryView& entry : menu.entries) PrintEntry(entry, depth + 1);
  }

 private:
  static std::string Trimmed(std::string text) {
    text.erase(text.find_last_not_of(' ') + 1);
    return text;
  }

  static std::string Indent(int depth) { return std::string(static_cast<std::size_t>(depth) * 2, ' '); }

  static std::string Titled(const std::string& label, bool labelled, const std::string& name) {
    return labelled ? label + " (" + name + ")" : name;
  }

  static std::string Qualifiers(const services::EntryView& entry) {
    std::string text;
    if (entry.display_value) text += "display value";
    if (entry.read_only_entry) text += std::string(text.empty() ? "" : ", ") + "read-only";
    return text.empty() ? "" : " {" + text + "}";
  }

  void PrintEntry(const services::EntryView& entry, int depth) {
    using Kind = services::EntryView::Kind;
    const std::string qualifiers = Qualifiers(entry);
    const std::string& name = entry.name;
    switch (entry.kind) {
      case Kind::Unresolved:
        out_ << Indent(depth) << "- (no reference)" << qualifiers << "\n";
        for (const std::string& fault : entry.faults) out_ << Indent(depth) << "  ! " << fault << "\n";
        return;
      case Kind::Menu:
        // A menu printed anywhere above, not only on the way here: each is expanded once.
        if (shown_.count(name) != 0) out_ << Indent(depth) << "[menu] " << name << qualifiers << " (shown above)\n";
        else if (!entry.registered) out_ << Indent(depth) << "[menu] " << name << qualifiers << " (not registered)\n";
        else Print(name, depth);
        return;
      case Kind::Variable:
        out_ << Indent(depth) << "- " << Titled(entry.label, entry.labelled, name) << qualifiers;
        if (!entry.registered) out_ << " (not registered)";
        else if (origin_) out_ << ": " << (entry.has_value ? Trimmed(entry.value) + " (" + origin_(name) + ")" : "(not stored)");
        else if (entry.display_value) out_ << ": " << entry.value;
        out_ << "\n";
        return;
      case Kind::Method:
        out_ << Indent(depth) << "* " << Titled(entry.label, entry.labelled, name) << qualifiers
             << (entry.registered ? " [method, runnable: ddhost run " + name + "]" : " [method, not registered]")
             << "\n";
        return;
      case Kind::Other:
        out_ << Indent(depth) << "- " << name << " (kind " << static_cast<int>(entry.item_kind) << ")" << qualifiers
             << "\n";
        return;
    }
  }

  refhost::Host& host_;
  const std::string& language_;
  std::ostream& out_;
  std::function<std::string(const std::string&)> origin_;
  std::set<std::string> shown_;
};

}  // namespace

void PrintMenuTree(refhost::Host& host, const std::string& name, const std::string& language, std::ostream& out) {
  if (!host.Find(name, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, "ddhost menu", "no menu named \"" + name + "\"");
  MenuPrinter(host, language, out).Print(name, 0);
}

void PrintMenuTree(refhost::Host& host, const std::string& name, const std::string& language, std::ostream& out,
                   const std::function<std::string(const std::string& variable)>& origin) {
  if (!host.Find(name, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, "ddhost menu", "no menu named "" + name + """);
  MenuPrinter(host, language, out, origin).Print(name, 0);
}

}  // namespace tools
