#include "services/method_roles.h"

#include <algorithm>
#include <map>
#include <memory>
#include <stdexcept>

#include "refhost/items.h"
#include "refhost/method_services.h"
#include "refhost/scripted_sides.h"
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

std::string VariableOfLocal(refhost::Host& host, const std::string& local) {
  const std::string suffix = "_local";
  if (local.size() <= suffix.size() || local.compare(local.size() - suffix.size(), suffix.size(), suffix) != 0)
    return {};
  const std::string variable = local.substr(0, local.size() - suffix.size());
  return host.Find(variable, host::ItemKind::Variable) ? variable : std::string();
}

}  // namespace services
