#include "services/method_roles.h"

#include <algorithm>
#include <map>
#include <set>
#include <memory>
#include <stdexcept>

#include "refhost/items.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
#include "refhost/texts.h"
#include "services/menu_entries.h"
#include "services/write.h"

namespace services {
namespace {

// The methods of the host's framework it runs around a download.
bool DownloadHook(const std::string& method) {
  return method == "__KTX__pre_download" || method == "__KTX__post_download";
}

}  // namespace

std::vector<MethodRole> MethodRoles(refhost::Host& host, const std::string& language) {
  std::vector<std::string> methods;
  std::map<std::string, std::string> roles;
  for (const auto& item : host.Items()) {
    if (item.kind == host::ItemKind::Method) methods.push_back(item.name);
    if (item.kind != host::ItemKind::Variable) continue;
    const auto variable = std::dynamic_pointer_cast<refhost::VariableItem>(host.Compute(item.name, item.kind));
    if (!variable) continue;
    const std::pair<const std::optional<refhost::ActionList>*, const char*> lists[] = {
        {&variable->pre_edit_actions, "pre-edit action of "},
        {&variable->post_edit_actions, "post-edit action of "},
        {&variable->post_read_actions, "post-read action of "},
        {&variable->post_write_actions, "post-write action of "}};
    for (const auto& [list, role] : lists)
      if (*list && (*list)->methods)
        for (std::int32_t i = 0; i < (*list)->methods->Count(); ++i)
          roles.emplace((*list)->methods->Item(i)->Name(), role + item.name);
  }
  for (const std::string& method : methods)
    if (DownloadHook(method)) roles.emplace(method, "download hook");

  // Abort methods show only when they run: in a host of its own, so that
  // nothing the dry runs assign reaches `host`.
  refhost::Host scratch(host.Component());
  scratch.Build();
  auto runner = refhost::MethodRunner::Attach(scratch, SilentUser(false),
                                              std::make_shared<refhost::ScriptedDevice>());
  for (const std::string& method : methods) {
    if (roles.count(method)) continue;
    std::shared_ptr<refhost::MethodExecution> execution;
    try {
      execution = runner->Run(method);
    } catch (const std::exception&) {
      continue;  // a run the dry run cannot finish tells nothing
    }
    for (std::size_t i = 1; i < execution->Contexts().size(); ++i)
      roles.emplace(execution->Contexts()[i]->Method(), "abort method of " + method);
  }

  std::vector<MethodRole> found;
  for (const std::string& method : methods) {
    MethodRole role{method, LabelOf(host, method, host::ItemKind::Method, language), {}};
    if (role.label == method) role.label.clear();
    if (const auto known = roles.find(method); known != roles.end()) role.role = known->second;
    found.push_back(std::move(role));
  }
  return found;
}

std::vector<MethodGroup> MethodsByMenu(refhost::Host& host, const std::vector<MethodRole>& roles,
                                       const std::string& root, const std::string& language) {
  std::vector<std::string> offered;  // the methods the user starts, in registration order
  for (const MethodRole& role : roles)
    if (role.UserStarts() && host.Find(role.name, host::ItemKind::Method)) offered.push_back(role.name);
  const auto user_method = [&](const std::string& name) {
    return std::find(offered.begin(), offered.end(), name) != offered.end();
  };
  const auto described = [&](const std::string& method) {
    const auto item = std::dynamic_pointer_cast<refhost::MethodItem>(host.Compute(method, host::ItemKind::Method));
    OfferedMethod shown{method, LabelOf(host, method, host::ItemKind::Method, language), {}};
    if (item && item->help) shown.help = refhost::TextInLanguage(*item->help, language);
    return shown;
  };
  std::vector<MethodGroup> groups;
  std::set<std::string> placed;
  const auto place = [&](const std::string& menu, const std::string& method) {
    if (!placed.insert(method).second) return;
    // A menu's entries may come around the menus it leads to: one group each.
    auto group = std::find_if(groups.begin(), groups.end(), [&](const MethodGroup& g) { return g.menu == menu; });
    if (group == groups.end())
      group = groups.insert(groups.end(), {menu, LabelOf(host, menu, host::ItemKind::Menu, language), {}});
    group->methods.push_back(described(method));
  };
  // The menus the user walks list a method themselves; then the menus the
  // host offers besides them (its diagnosis menu).
  std::vector<std::string> roots;
  if (host.Find(root, host::ItemKind::Menu)) roots.push_back(root);
  for (const auto& item : host.Items())
    if (item.kind == host::ItemKind::Menu && item.name != root) roots.push_back(item.name);
  std::vector<std::pair<std::string, std::string>> variables;  // (menu, variable) below `root`, in order
  for (std::size_t i = 0; i < roots.size(); ++i)
    ForEachMenuEntry(host, roots[i], [&](const std::string& menu, const refhost::view::Reference& reference) {
      if (reference.kind == host::ItemKind::Method && user_method(reference.name)) place(menu, reference.name);
      if (i == 0 && reference.kind == host::ItemKind::Variable) variables.emplace_back(menu, reference.name);
    });
  // A device method no menu lists is offered where the variable it works
  // on is shown: the one its label names ("SIM. LEVEL" for sim_level).
  for (const std::string& method : offered) {
    if (placed.count(method) || method.rfind("__", 0) == 0) continue;
    const std::string label = LabelOf(host, method, host::ItemKind::Method, "en");
    for (const auto& [menu, variable] : variables)
      if (label != method && LabelOf(host, variable, host::ItemKind::Variable, "en") == label) {
        place(menu, method);
        break;
      }
  }
  MethodGroup others{"", "", {}};
  for (const std::string& method : offered)
    if (!placed.count(method) && method.rfind("__", 0) != 0) others.methods.push_back(described(method));
  if (!others.methods.empty()) groups.push_back(std::move(others));
  return groups;
}

std::string VariableOfLocal(refhost::Host& host, const std::string& local) {
  const std::string suffix = "_local";
  if (local.size() <= suffix.size() || local.compare(local.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  const std::string variable = local.substr(0, local.size() - suffix.size());
  return host.Find(variable, host::ItemKind::Variable) ? variable : std::string();
}

}  // namespace services
