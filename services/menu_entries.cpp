/*
 * Reads a host's computed items into plain structures a user interface can show: menu trees, the
 * entries of one menu, editors for variables, diagnostics traced to items, and the languages of
 * the labels. Items are found by name and kind, computed by the host, then cast to their concrete
 * type; a missing label falls back to the item's name. Menus may refer to each other in circles,
 * so the walks remember the names they have met, while ViewMenu shows one level and takes the
 * names already seen from its caller. Computing an item can add texts to the model's diagnostics,
 * which two of the functions use by comparing the count before and after.
 */
#include "services/menu_entries.h"

#include <algorithm>
#include <cstdio>
#include <functional>
#include <map>
#include <set>

#include "refhost/items.h"
#include "refhost/recording.h"
#include "refhost/texts.h"
#include "services/shown.h"

namespace services {
namespace {

constexpr const char* kSource = "menu view";

// Null for a name not registered as a variable, which is tested first so that Compute is not
// called for it.
std::shared_ptr<refhost::VariableItem> ComputedVariable(refhost::Host& host, const std::string& name) {
  if (!host.Find(name, host::ItemKind::Variable)) return nullptr;
  return std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable));
}

// The label's text in the language; "" without one.
std::string LabelText(const std::optional<std::string>& label, const std::string& language) {
  return label ? refhost::TextInLanguage(*label, language) : std::string();
}

// The item's own label in the language; "" when it has none or is not registered.
std::string OwnLabel(refhost::Host& host, const std::string& name, host::ItemKind kind, const std::string& language) {
  // Kinds other than variable, method and menu reach the last return and count as unlabelled.
  if (!host.Find(name, kind)) return "";
  const host::ModelItemPtr item = host.Compute(name, kind);
  if (const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(item))
    return LabelText(variable->label, language);
  if (const auto method = std::dynamic_pointer_cast<refhost::MethodItem>(item))
    return LabelText(method->label, language);
  if (const auto menu = std::dynamic_pointer_cast<refhost::MenuItem>(item)) return LabelText(menu->label, language);
  return "";
}

// 1234567 becomes "1234567" when whole, but "1.23457e+06" otherwise, since %g keeps six
// significant digits.
std::string NumberText(double number, bool whole) {
  char text[64];
  std::snprintf(text, sizeof text, whole ? "%.0f" : "%g", number);
  return text;
}

}  // namespace

namespace {

// Every entry of the menus below `roots` that names something, menu by menu
// in order, each menu walked once (the first time a menu names it).
void WalkMenus(refhost::Host& host, const std::vector<std::string>& roots,
               const std::function<void(const std::string& menu, const refhost::view::Reference&,
                                        const refhost::view::MenuEntry&)>& visit) {
  // Shared by all roots, so a menu reached from an earlier root is not walked again below a later
  // one.
  std::set<std::string> seen;
  const std::function<void(const std::string&)> walk = [&](const std::string& menu) {
    // Marking the menu before its entries are read is what ends a circle: a menu that leads back
    // to itself finds its name taken and returns.
    if (!seen.insert(menu).second || !host.Find(menu, host::ItemKind::Menu)) return;
    const auto computed = refhost::view::Computed<refhost::view::Menu>(host, menu);
    for (const refhost::view::MenuEntry& entry : computed.Entries().value_or(refhost::view::MenuEntries())) {
      const std::optional<refhost::view::Reference> reference = entry.Reference().value_or(std::nullopt);
      if (!reference) continue;
      // The entry is reported before the menu it names is entered, and also when that menu was
      // walked already. A menu named by two others is therefore visited twice as an entry, but its
      // contents once.
      visit(menu, *reference, entry);
      if (reference->kind == host::ItemKind::Menu) walk(reference->name);
    }
  };
  for (const std::string& root : roots) walk(root);
}

}  // namespace

// A variable that stands on several menus, or twice on one, is visited once per entry; a caller
// that wants distinct names must remove the repeats.
void ForEachMenuVariable(refhost::Host& host, const std::vector<std::string>& roots, const MenuVariableVisit& visit) {
  WalkMenus(host, roots, [&](const std::string& menu, const refhost::view::Reference& reference,
                             const refhost::view::MenuEntry& entry) {
    if (reference.kind == host::ItemKind::Variable) visit(menu, reference.name, entry);
  });
}

// Menus are reported too, as entries of the menu that names them; the root itself is not, unless
// some menu below refers to it. An unregistered root gives no visits and no error.
void ForEachMenuEntry(refhost::Host& host, const std::string& root,
                      const std::function<void(const std::string& menu, const refhost::view::Reference&)>& visit) {
  WalkMenus(host, {root}, [&](const std::string& menu, const refhost::view::Reference& reference,
                              const refhost::view::MenuEntry&) { visit(menu, reference); });
}

MenuNode MenuTree(refhost::Host& host, const std::string& root, const std::string& language) {
  if (!host.Find(root, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, kSource, "no menu named \"" + root + "\"");
  // Breadth first: each menu goes below the first menu met that leads to it.
  std::map<std::string, std::vector<std::string>> below;
  // The root counts as placed from the start, so no menu can take it as a child. With each name
  // placed once, `below` has no circles and the recursion at the end terminates.
  std::set<std::string> placed{root};
  std::vector<std::string> queue{root};
  for (std::size_t next = 0; next < queue.size(); ++next) {
    // A copy, because push_back below may move the queue's strings while this name is still in
    // use.
    const std::string menu = queue[next];
    const auto computed = refhost::view::Computed<refhost::view::Menu>(host, menu);
    for (const refhost::view::MenuEntry& entry : computed.Entries().value_or(refhost::view::MenuEntries())) {
      const std::optional<refhost::view::Reference> reference = entry.Reference().value_or(std::nullopt);
      // The insert comes last because it changes `placed`: an entry that fails an earlier test
      // must not take the name. If the root lists A and B and A lists B too, B is placed while the
      // root is read, and A's reference to it is skipped.
      if (!reference || reference->kind != host::ItemKind::Menu || !host.Find(reference->name, host::ItemKind::Menu) ||
          !placed.insert(reference->name).second)
        continue;
      below[menu].push_back(reference->name);
      queue.push_back(reference->name);
    }
  }
  const std::function<MenuNode(const std::string&)> node = [&](const std::string& menu) {
    MenuNode shown{menu, LabelOf(host, menu, host::ItemKind::Menu, language), {}};
    // A menu without children gets an empty list here. Recursive calls may add to the map during
    // this loop, which std::map allows without moving the lists already in it.
    for (const std::string& child : below[menu]) shown.children.push_back(node(child));
    return shown;
  };
  return node(root);
}

// The model's list holds bare texts, so their origin is found by computing the items again in a
// second host with the same values and noting which item brings up which text. The texts are
// copied first, distinct and in order, because LabelOf computes on the given host later and may
// lengthen its list.
std::vector<ItemDiagnostic> DiagnosticsByItem(refhost::Host& host, const std::string& language) {
  std::vector<std::string> texts;
  const auto list = host.Model()->Diagnostics();
  for (std::int32_t i = 0; i < list->Count(); ++i)
    if (std::find(texts.begin(), texts.end(), list->Item(i)) == texts.end()) texts.push_back(list->Item(i));
  std::vector<ItemDiagnostic> found;
  if (texts.empty()) return found;
  refhost::Host scratch(host.Component());
  scratch.Build();
  const std::vector<refhost::Host::ItemId> items = host.Items();
  // All values go in before the first item is computed, so an item that depends on another
  // variable finds that value whatever the order of the items.
  for (const auto& item : items)
    if (item.kind == host::ItemKind::Variable) {
      const host::Variant value = host.Value(item.name);
      if (!value.IsEmpty()) scratch.SetValue(item.name, value);
    }
  std::map<std::string, std::pair<std::string, host::ItemKind>> source;  // text: the first item giving it
  const auto scratch_list = scratch.Model()->Diagnostics();
  for (const auto& item : items) {
    // Taken anew for each item, so texts from building the scratch host or setting its values are
    // credited to no item. With 3 texts before and 5 after, those at 3 and 4 are this item's.
    const std::int32_t before = scratch_list->Count();
    try {
      scratch.Compute(item.name, item.kind);
    } catch (const std::exception&) {
      continue;  // an item that cannot be computed gives no text of its own here
    }
    // emplace keeps an entry that exists, so a text several items give stays with the first of
    // them.
    for (std::int32_t i = before; i < scratch_list->Count(); ++i)
      source.emplace(scratch_list->Item(i), std::pair(item.name, item.kind));
  }
  for (const std::string& text : texts) {
    ItemDiagnostic shown;
    shown.text = text;
    // A text that did not come up again is still returned, with the item, kind and label left at
    // their defaults.
    if (const auto known = source.find(text); known != source.end()) {
      shown.item = known->second.first;
      shown.kind = known->second.second;
      shown.label = LabelOf(host, shown.item, shown.kind, language);
    }
    found.push_back(std::move(shown));
  }
  return found;
}

std::string LabelOf(refhost::Host& host, const std::string& name, host::ItemKind kind, const std::string& language) {
  const std::string label = OwnLabel(host, name, kind, language);
  return label.empty() ? name : label;
}

// Computes every variable, menu and method of the host, so the cost grows with the whole
// description, not with one menu.
std::vector<std::string> Languages(refhost::Host& host) {
  std::map<std::string, std::size_t> count;
  for (const auto& listed : host.Items()) {
    if (listed.kind != host::ItemKind::Variable && listed.kind != host::ItemKind::Menu &&
        listed.kind != host::ItemKind::Method)
      continue;
    const host::ModelItemPtr item = host.Compute(listed.name, listed.kind);
    std::optional<std::string> label;
    if (const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(item)) label = variable->label;
    if (const auto method = std::dynamic_pointer_cast<refhost::MethodItem>(item)) label = method->label;
    if (const auto menu = std::dynamic_pointer_cast<refhost::MenuItem>(item)) label = menu->label;
    if (!label) continue;
    // A set, so a label with several segments in one language adds one to that language's count.
    // Segments without a language count as English.
    std::set<std::string> in_label;
    for (const refhost::TextSegment& segment : refhost::TextSegments(*label))
      if (!segment.text.empty()) in_label.insert(segment.language.empty() ? "en" : segment.language);
    for (const std::string& language : in_label) ++count[language];
  }
  std::vector<std::string> languages;
  for (const auto& [language, labels] : count)
    if (language != "en") languages.push_back(language);
  // The names arrive in the map's alphabetical order and the sort is stable, so ties stay
  // alphabetical: de 5, es 5 and fr 7 give fr, de, es. English then goes in front, even if no
  // label has it.
  std::stable_sort(languages.begin(), languages.end(),
                   [&](const std::string& a, const std::string& b) { return count[a] > count[b]; });
  languages.insert(languages.begin(), "en");
  return languages;
}

// A variable that cannot be found counts as forbidden; one whose write handling is not stated does
// not. Only an explicit false forbids a found variable.
bool WriteForbidden(refhost::Host& host, const std::string& variable) {
  const auto item = ComputedVariable(host, variable);
  return !item || (item->handling[refhost::kHandlingWrite].has_value() && !*item->handling[refhost::kHandlingWrite]);
}

// `current` starts as the formatted text a reader sees, and the cases below replace it where an
// input field needs another form. An unknown variable gives a default editor; one without a usable
// type keeps the formatted text and the default kind.
Editor EditorOf(refhost::Host& host, const std::string& variable, const std::string& language) {
  Editor editor;
  const auto item = ComputedVariable(host, variable);
  if (!item) return editor;
  if (!item->value.IsEmpty()) editor.current = refhost::FormattedValue(*item, language);
  const auto* type = dynamic_cast<const refhost::VariableType*>(item->type.get());
  if (!type || !type->kind) return editor;
  switch (*type->kind) {
    case 4:
      editor.kind = Editor::Kind::Enumeration;
      for (const auto& [code, entry] : type->enum_entries)
        editor.choices.emplace_back(code, refhost::TextInLanguage(entry->Description(), language));
      // The code replaces the description, so that it can be matched with the codes in `choices`.
      // A value that is not numeric keeps its formatted text.
      if (item->value.IsNumeric()) editor.current = NumberText(item->value.ToNumber(), true);
      return editor;
    case 0: case 3: case 6: {
      editor.kind = Editor::Kind::Number;
      editor.whole = *type->kind != 0;
      // Just the limits under key 0 are used; those under other keys do not reach the editor. A
      // limit that is absent, empty or not numeric leaves its bound unset, not zero.
      const auto low = type->min_values.find(0);
      const auto high = type->max_values.find(0);
      if (low != type->min_values.end() && low->second.IsNumeric() && !low->second.IsEmpty())
        editor.min = low->second.ToNumber();
      if (high != type->max_values.end() && high->second.IsNumeric() && !high->second.IsEmpty())
        editor.max = high->second.ToNumber();
      // Limits 0 and 100 give "0 .. 100". An unset bound is itself written as "..", so a lower
      // limit of 4 alone gives "4 .. ..".
      if (editor.min || editor.max)
        editor.range = (editor.min ? NumberText(*editor.min, editor.whole) : std::string("..")) + " .. " +
                       (editor.max ? NumberText(*editor.max, editor.whole) : std::string(".."));
      editor.edit_format = refhost::PrintfConversion(type->edit_format.value_or(type->display_format.value_or("")));
      if (item->value.IsNumeric()) {
        char text[64];
        // ToNumber's result is printed as a floating-point value, so whole numbers use %.0f
        // instead of their own edit format. In the other branch the converted format must hold a
        // single conversion that takes a double.
        if (editor.whole) std::snprintf(text, sizeof text, "%.0f", item->value.ToNumber());
        else std::snprintf(text, sizeof text, editor.edit_format.c_str(), item->value.ToNumber());
        editor.current = text;
      }
      return editor;
    }
    case 7: case 8:
      editor.kind = Editor::Kind::Text;
      // 0 when the type states no size, so a caller must not read 0 as a limit of no characters.
      editor.length = type->size.value_or(0);
      return editor;
    case 11:
      editor.kind = Editor::Kind::Date;
      // A string value is handed over as stored, not as formatted; a value of another type keeps
      // the formatted text.
      if (item->value.GetType() == host::Variant::Type::String) editor.current = item->value.AsString();
      return editor;
    default:
      return editor;
  }
}

// `seen` holds the menus the caller has already passed through. It is only compared with, to mark
// entries as repeated: this function does not descend, so following or stopping at such an entry
// is the caller's choice.
MenuView ViewMenu(refhost::Host& host, const std::string& menu, const std::string& language,
                  const std::vector<std::string>& seen) {
  if (!host.Find(menu, host::ItemKind::Menu))
    throw host::Error(host::kNotFound, kSource, "no menu named \"" + menu + "\"");
  auto diagnostics = host.Model()->Diagnostics();
  // Must be read before Compute, since the texts past this count are taken as what computing this
  // menu brought up.
  const std::int32_t before = diagnostics->Count();
  const auto item = std::dynamic_pointer_cast<refhost::MenuItem>(host.Compute(menu, host::ItemKind::Menu));
  std::vector<std::string> faults;
  for (std::int32_t i = before; i < diagnostics->Count(); ++i) {
    const std::string text = diagnostics->Item(i);
    // Drops a text equal to the one just before it, so A, A, B, A is kept as A, B, A.
    if (faults.empty() || faults.back() != text) faults.push_back(text);
  }
  MenuView view;
  view.name = menu;
  const std::string label = LabelText(item ? item->label : std::nullopt, language);
  view.labelled = !label.empty();
  view.label = view.labelled ? label : menu;
  // Both the optional and the pointer inside it may be empty; either way the menu is shown with
  // its label and no entries.
  if (!item || !item->entries || !*item->entries) return view;
  const host::MenuEntryList& entries = **item->entries;
  for (std::int32_t i = 0; i < entries.Count(); ++i) {
    const auto entry = std::dynamic_pointer_cast<refhost::MenuEntry>(entries.Item(i));
    if (!entry) continue;
    EntryView shown;
    shown.display_value = entry->qualifiers.Get(0);
    shown.read_only_entry = entry->qualifiers.Get(1);
    // Starts from the entry's own mark and may be raised by the variable below, while
    // read_only_entry keeps the entry's mark alone.
    shown.read_only = shown.read_only_entry;
    const host::ItemRefPtr reference = entry->reference.value_or(nullptr);
    if (refhost::ItemRef::IsEmpty(reference)) {
      shown.kind = EntryView::Kind::Unresolved;
      shown.label = "(no reference)";
      shown.registered = false;
      // The texts belong to the menu as a whole and cannot be told apart by entry, so each entry
      // without a reference carries the full list.
      shown.faults = faults;
      view.entries.push_back(std::move(shown));
      continue;
    }
    shown.name = reference->Name();
    shown.item_kind = reference->Kind();
    // An unregistered item still gets its line, under its bare name; the label, validity and value
    // lookups below are skipped for it.
    shown.registered = host.Find(shown.name, shown.item_kind) != nullptr;
    shown.label = shown.name;
    const auto take_label = [&shown](const std::string& text) {
      shown.labelled = !text.empty();
      if (shown.labelled) shown.label = text;
    };
    switch (shown.item_kind) {
      case host::ItemKind::Menu:
        shown.kind = EntryView::Kind::Menu;
        // Covers an entry that names the menu it stands on, which the caller need not have put in
        // `seen`.
        shown.repeated = shown.name == menu || std::find(seen.begin(), seen.end(), shown.name) != seen.end();
        if (shown.registered) take_label(OwnLabel(host, shown.name, host::ItemKind::Menu, language));
        break;
      case host::ItemKind::Variable:
        shown.kind = EntryView::Kind::Variable;
        if (shown.registered) {
          const auto variable = ComputedVariable(host, shown.name);
          take_label(LabelText(variable->label, language));
          shown.valid = host.ComputeValidity(shown.name, host::ItemKind::Variable);
          // The entry's mark is enough by itself; the variable's handling is looked at when the
          // entry leaves writing open.
          shown.read_only = shown.read_only || WriteForbidden(host, shown.name);
          shown.has_value = !variable->value.IsEmpty();
          shown.value = ShownValue(host, shown.name, language);
        }
        break;
      case host::ItemKind::Method:
        shown.kind = EntryView::Kind::Method;
        if (shown.registered) {
          take_label(OwnLabel(host, shown.name, host::ItemKind::Method, language));
          shown.valid = host.ComputeValidity(shown.name, host::ItemKind::Method);
        }
        break;
      default:
        shown.kind = EntryView::Kind::Other;
        break;
    }
    view.entries.push_back(std::move(shown));
  }
  return view;
}

// Lists the host's methods in the order of its items, whether or not a menu names them, as pairs
// of name and label.
std::vector<std::pair<std::string, std::string>> Methods(refhost::Host& host, const std::string& language) {
  std::vector<std::pair<std::string, std::string>> methods;
  for (const auto& item : host.Items())
    if (item.kind == host::ItemKind::Method)
      methods.emplace_back(item.name, LabelOf(host, item.name, host::ItemKind::Method, language));
  return methods;
}

}  // namespace services
