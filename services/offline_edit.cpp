#include "services/offline_edit.h"

#include <algorithm>
#include <map>
#include <memory>
#include <set>

#include "refhost/items.h"
#include "refhost/recording.h"
#include "refhost/texts.h"
#include "refhost/views.h"
#include "services/download.h"
#include "services/menu_entries.h"
#include "services/shown.h"
#include "services/typed_values.h"
#include "services/write.h"

namespace services {
namespace {

namespace view = refhost::view;
constexpr int kReadOnlyQualifier = 1;

// Offline there is no device: an edit action that would send a command
// fails instead.
class NoDevice final : public refhost::DeviceSide {
 public:
  Response Send(const Exchange& exchange, refhost::Host&) override {
    std::string command = "command " + std::to_string(exchange.number);
    if (exchange.command && exchange.command->Bound()) command += " " + exchange.command->BoundName();
    throw host::Error(host::kFail, "ddhost", command + " not sent: an offline edit sends nothing");
  }
};

std::vector<std::string> Names(const std::optional<view::References>& references) {
  std::vector<std::string> names;
  for (const std::optional<view::Reference>& reference : references.value_or(view::References()))
    if (reference) names.push_back(reference->name);
  return names;
}

std::string Joined(const std::vector<std::string>& names) {
  std::string text;
  for (const std::string& name : names) text += (text.empty() ? "" : ", ") + name;
  return text;
}

}  // namespace

std::vector<std::pair<std::string, std::string>> OfflineMenuVariables(refhost::Host& host) {
  std::vector<std::pair<std::string, std::string>> variables;
  ForEachMenuVariable(host, {"offline_root_menu", "OfflineMenuDTM"},
                      [&](const std::string& menu, const std::string& name, const view::MenuEntry& entry) {
                        const bool read_only = entry.Qualifier(kReadOnlyQualifier);
                        auto at = std::find_if(variables.begin(), variables.end(),
                                               [&](const auto& v) { return v.first == name; });
                        if (at == variables.end()) {
                          variables.emplace_back(name, read_only ? menu : std::string());
                        } else if (read_only && at->second.empty()) {
                          at->second = menu;
                        }
                      });
  return variables;
}

OfflineEdit EditOffline(const host::DataModelPtr& component, const Configuration& stored, const std::string& file,
                        const std::vector<std::pair<std::string, std::string>>& edits, const std::string& language) {
  const auto recorder = std::make_shared<refhost::Recorder>();
  refhost::Host host(component, refhost::Recording(recorder));
  host.Build();
  Apply(stored, host);
  if (host.Find("__KTX__DTM_is_online", host::ItemKind::Variable))
    host.SetValue("__KTX__DTM_is_online", host::Variant::Integer(0));
  const auto runner = refhost::MethodRunner::Attach(host, SilentUser(), std::make_shared<NoDevice>());
  const std::vector<std::pair<std::string, std::string>> offline = OfflineMenuVariables(host);
  std::set<std::string> in_file;
  for (const auto& [name, value] : stored.values) in_file.insert(name);

  const auto refuse = [&](const std::string& what, bool usage = false) { return EditRefused(file + ": " + what, usage); };
  const auto shown_all = [&] {
    std::map<std::string, std::string> shown;
    for (const auto& [name, value] : stored.values) shown[name] = ShownValue(host, name, language);
    return shown;
  };
  const auto run = [&](const std::string& variable, const std::string& action) {
    try {
      const MethodOutcome outcome = OutcomeOf(*runner->Run(action));
      if (outcome.Failed()) throw refuse(variable + ": its edit action " + action + " " + outcome.Described());
    } catch (const EditRefused&) {
      throw;
    } catch (const host::Error& error) {
      throw refuse(variable + ": its edit action " + action + " failed: " + error.Description());
    }
  };

  OfflineEdit result;
  for (const auto& edit : edits) {
    // Named, not bound: a lambda below captures the name.
    const std::string& name = edit.first;
    const std::string& text = edit.second;
    if (!host.Find(name, host::ItemKind::Variable)) throw refuse("no variable named \"" + name + "\"", true);

    // Validity first: the rules say why, through the values they look at.
    recorder->Clear();
    if (!host.ComputeValidity(name, host::ItemKind::Variable)) {
      std::vector<std::string> looked_at;
      for (const refhost::CallEntry& call : recorder->Calls("Kernel", "Variable")) {
        const std::string other = call.arguments.substr(0, call.arguments.find(" ("));
        if (other != name && std::find(looked_at.begin(), looked_at.end(), other) == looked_at.end())
          looked_at.push_back(other);
      }
      std::string why;
      for (const std::string& other : looked_at)
        why += (why.empty() ? "" : ", ") + other + " is " +
               (host.Value(other).IsEmpty() ? std::string("not stored (no value)") : ShownValue(host, other, language));
      throw refuse(name + " is not valid with the stored values" + (why.empty() ? "" : " (" + why + ")"));
    }
    recorder->Clear();
    const auto menu = std::find_if(offline.begin(), offline.end(), [&](const auto& v) { return v.first == name; });
    if (menu != offline.end() && !menu->second.empty())
      throw refuse(name + " is read-only in the offline menu " + menu->second);
    if (const std::string why = NotDownloaded(host, name); !why.empty())
      throw refuse(name + " cannot be edited: " + why);
    if (!in_file.count(name)) throw refuse(name + " is not stored in the file");

    const auto item = host::Query<refhost::VariableItem>(host.Compute(name, host::ItemKind::Variable), "ddhost");
    host::Variant value;
    try {
      value = CheckedValue(host, name, text, language);
    } catch (const host::Error& error) {
      throw refuse(error.Description());
    }

    const std::map<std::string, std::string> before = shown_all();
    std::map<std::string, host::Variant> held;
    for (const auto& [stored_name, stored_value] : stored.values) held[stored_name] = host.Value(stored_name);
    const view::Variable exported(item);
    const std::vector<std::string> pre = Names(exported.PreEditActions());
    const std::vector<std::string> post = Names(exported.PostEditActions());
    for (const std::string& action : pre) run(name, action);
    host.SetValue(name, value);
    for (const std::string& action : post) run(name, action);

    for (const auto& [stored_name, stored_value] : stored.values) {
      const host::Variant now = host.Value(stored_name);
      if (now.Identical(held[stored_name]) && stored_name != name) continue;
      std::vector<std::string> actions = pre;
      actions.insert(actions.end(), post.begin(), post.end());
      result.changes.push_back({stored_name, before.at(stored_name), ShownValue(host, stored_name, language),
                                stored_name == name ? std::string() : Joined(actions)});
    }
    for (const auto& [relation, dependents] : UnitDependents(host, name)) {
      std::vector<std::string> stored_dependents;
      for (const std::string& dependent : dependents)
        if (in_file.count(dependent)) stored_dependents.push_back(dependent);
      result.unit_notes.push_back(name + " is the unit of " + Joined(dependents) + " (" + relation + "); " +
                                  (stored_dependents.empty() ? std::string("none of them is stored")
                                                             : "the stored " + Joined(stored_dependents) +
                                                                   " keep their numbers, now in " +
                                                                   ShownValue(host, name, language)));
    }
  }

  result.configuration = stored;
  for (auto& [name, value] : result.configuration.values) value = host.Value(name);
  // What the edit changed was typed here, not read from a device.
  const ValueOrigin edited{ValueOrigin::Kind::Edited, {}, std::nullopt, NowUtc()};
  for (const OfflineChange& change : result.changes) result.configuration.origins[change.variable] = edited;
  return result;
}

}  // namespace services
