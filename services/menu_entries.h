// Menus as a front end shows them: each entry's kind, label in one language,
// value in its display format with its unit, whether the user may change it
// and how (the editor its type asks for), and the faults the host recorded
// while resolving the menu.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "refhost/host.h"
#include "refhost/views.h"

namespace services {

// How a variable is edited, from its type.
struct Editor {
  enum class Kind { None, Enumeration, Number, Text, Date };
  Kind kind = Kind::None;
  std::vector<std::pair<std::int32_t, std::string>> choices;  // Enumeration: value and description
  bool whole = false;                // Number: whole numbers only
  std::optional<double> min, max;    // Number: the range (index 0)
  std::string range;                 // Number: "-9999 .. 9999", as a person reads it; "" without one
  std::string edit_format;           // Number: the printf format ("%.2f") an entered value is shown in
  std::int32_t length = 0;           // Text: the most characters it holds (0: not limited)
  std::string current;               // the value now, as an editor starts with it ("" without one)
};

struct EntryView {
  enum class Kind { Menu, Variable, Method, Unresolved, Other };
  Kind kind = Kind::Other;
  host::ItemKind item_kind = host::ItemKind::Variable;  // what the reference names (not for Unresolved)
  std::string name;
  std::string label;          // in the language; the name when it has none
  bool labelled = false;      // the item has a label in the language (label is not the name)
  bool registered = true;     // false for a reference to nothing the model holds
  bool repeated = false;      // Menu: shown above already (a loop)
  bool display_value = false;
  bool read_only_entry = false;  // the entry's own read-only qualifier
  bool read_only = false;     // the entry or the variable's handling forbids writing
  bool valid = true;          // Variable, Method: as the model answers now
  std::string value;          // Variable: ShownValue
  bool has_value = false;     // Variable: the host holds a value
  std::vector<std::string> faults;  // Unresolved: the host's diagnostics for the menu
};

struct MenuView {
  std::string name;
  std::string label;
  bool labelled = false;
  std::vector<EntryView> entries;
};

// The menu's entries, computed now. An unregistered menu raises kNotFound.
// `seen` names the menus already on the way here (repeated ones are marked).
MenuView ViewMenu(refhost::Host& host, const std::string& menu, const std::string& language,
                  const std::vector<std::string>& seen = {});

// Each variable entry of the menus `roots` and of the menus their entries
// lead to, depth first in entry order, each menu once: `visit(menu,
// variable, entry)` with the menu the entry is in and the entry (its
// qualifiers). A menu that is not registered is passed over.
using MenuVariableVisit = std::function<void(const std::string& menu, const std::string& variable,
                                             const refhost::view::MenuEntry& entry)>;
void ForEachMenuVariable(refhost::Host& host, const std::vector<std::string>& roots, const MenuVariableVisit& visit);

// A menu and the menus its entries lead to, as a navigation tree shows them.
struct MenuNode {
  std::string name;
  std::string label;  // in the language; the name when it has none
  std::vector<MenuNode> children;
};

// The menus reachable from `root`, each once: under the menu nearest the
// root that leads to it (among menus as near, the first in entry order), so
// that a menu reached again, or a loop, is not repeated. Menus that are not registered are left out. `root` must be
// registered (kNotFound otherwise).
MenuNode MenuTree(refhost::Host& host, const std::string& root, const std::string& language);

// Each entry of the menu `root` and of the menus it leads to, depth first in
// entry order, each menu once: `visit(menu, reference)`. Menus that are not
// registered are passed over.
void ForEachMenuEntry(refhost::Host& host, const std::string& root,
                      const std::function<void(const std::string& menu, const refhost::view::Reference&)>& visit);

// The model's diagnostics, each with the item whose computation gives it.
struct ItemDiagnostic {
  std::string item;
  host::ItemKind kind = host::ItemKind::Variable;
  std::string label;  // the item's, in the language; its name without one
  std::string text;   // the diagnostic as the model gave it
};

// Which item each of the host's diagnostic texts comes from: every
// registered item is computed once in a host of its own that holds `host`'s
// values, and the texts each computation adds are its own. A text of `host`
// that no item gives with the values now (it came from an earlier state)
// is kept with `item` "". In the order of the host's list, each text once.
std::vector<ItemDiagnostic> DiagnosticsByItem(refhost::Host& host, const std::string& language);

// The label of an item in the language, or its name.
std::string LabelOf(refhost::Host& host, const std::string& name, host::ItemKind kind, const std::string& language);

// The languages the model's labels are given in: English first, then the
// others by how many labels have a text in them.
std::vector<std::string> Languages(refhost::Host& host);

// Whether the variable's handling forbids writing it.
bool WriteForbidden(refhost::Host& host, const std::string& variable);

// The editor the variable's type asks for, with its value now.
Editor EditorOf(refhost::Host& host, const std::string& variable, const std::string& language);

// The registered methods with their labels, in registration order.
std::vector<std::pair<std::string, std::string>> Methods(refhost::Host& host, const std::string& language);

}  // namespace services
