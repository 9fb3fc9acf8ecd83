// Editing a stored configuration without a device: each new value is checked
// as the device's description says (the variable's type, range and choices,
// the read-only entries of the offline menus, its validity under the stored
// values), the variable's edit actions run as they run offline (a change of
// the temperature unit converts the stored temperatures), and nothing is
// sent anywhere.
//
//   services::OfflineEdit edit = services::EditOffline(component, stored, "tank7.json", {{"level_damping", "5"}});
//   services::WriteFileAtomically("tank7.json", services::ToJson(edit.configuration, host).dump(2), true);
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "host/plugin.h"
#include "services/configuration.h"

namespace services {

// A stored value the edit changed: the one asked for, or one its edit actions
// changed (`by` names the action).
struct OfflineChange {
  std::string variable;
  std::string before;  // shown in display format and unit, as the file had it
  std::string after;   // as the edit leaves it
  std::string by;      // "" for the value asked for
};

struct OfflineEdit {
  Configuration configuration;       // the stored values after the edit
  std::vector<OfflineChange> changes;
  // One line per unit selector changed: the values it is the unit of.
  std::vector<std::string> unit_notes;
};

// Raised for a value the edit refuses; nothing of the edit is kept.
// `usage` is set for a name the model does not have (a mistake in what was
// asked rather than in the value).
struct EditRefused : host::Error {
  EditRefused(const std::string& description, bool usage_error)
      : host::Error(host::kInvalidArg, "ddhost", description), usage(usage_error) {}
  bool usage;
};

// Gives the stored configuration the new values (NAME and the value as
// typed: a number, a text, or one of an enumeration's choices by its
// number or its text), one after another, each checked under the values the
// edits before it left. The first refusal raises EditRefused naming `file`,
// the variable and why.
OfflineEdit EditOffline(const host::DataModelPtr& component, const Configuration& stored, const std::string& file,
                        const std::vector<std::pair<std::string, std::string>>& edits, const std::string& language = "en");

// The variables the offline menus (offline_root_menu, OfflineMenuDTM) show,
// each once, in menu order, with the menu that marks it read-only ("" when
// none does).
std::vector<std::pair<std::string, std::string>> OfflineMenuVariables(refhost::Host& host);

}  // namespace services
