/*
 * Drives one component in memory: construction wires a model and kernel to it, Build fills the
 * model through the component's initialisation operations, and later calls find items by name and
 * kind and compute them through the kernel. The component receives what handed_ holds, while the
 * host's own look-ups go straight to model_ and kernel_. Reset restores the diagnostics Build
 * saved, so it belongs after Build.
 */
#include "refhost/host.h"

#include <string>
#include <utility>

namespace refhost {

// Members are initialised in the order the class declares them, so component_ and model_ must stay
// declared ahead of kernel_ and the lists, which are made from them.
Host::Host(host::DataModelPtr component)
    : component_(host::Require(std::move(component), "Host")),
      model_(std::make_shared<refhost::ComponentModel>()),
      kernel_(std::make_shared<refhost::Kernel>(component_, model_)),
      command_list_(model_->Factory().CreateItemRefList()),
      relation_list_(model_->Factory().CreateItemRefList()),
      handed_{kernel_, model_} {}

Host::Host(host::DataModelPtr component, const Decorator& decorate) : Host(std::move(component)) {
  if (!decorate) return;
  HandedOut handed = decorate(kernel_, model_);
  kernel_->HandOut(handed.kernel, handed.model, handed.item);  // raises for Nothing
  // The kernel refers to the decorated kernel weakly, so handed_ has to own it for as long as the
  // host lives.
  handed_ = std::move(handed);
}

void Host::Build(const std::function<void(const char* operation)>& starting) {
  if (built_) throw host::Error(host::kFail, "Host.Build", "The model is already built");
  // Set before the operations run: a Build that raises partway cannot be repeated on this host,
  // whose model and lists may be partly filled.
  built_ = true;
  using Init = void (host::IDDDataModel::*)(const host::ComponentModelPtr&, const host::ItemRefListPtr&,
                                            const host::ItemRefListPtr&);
  static constexpr std::pair<const char*, Init> kOperations[] = {
      {"InitVariables", &host::IDDDataModel::InitVariables},
      {"InitCommands", &host::IDDDataModel::InitCommands},
      {"InitCollections", &host::IDDDataModel::InitCollections},
      {"InitMenus", &host::IDDDataModel::InitMenus},
      {"InitEditDisplays", &host::IDDDataModel::InitEditDisplays},
      {"InitMethods", &host::IDDDataModel::InitMethods},
      {"InitRelations", &host::IDDDataModel::InitRelations},
      {"InitArrays", &host::IDDDataModel::InitArrays},
  };
  for (const auto& [name, operation] : kOperations) {
    if (starting) starting(name);
    ((*component_).*operation)(handed_.model, command_list_, relation_list_);
  }
  built_diagnostics_ = model_->DiagnosticTexts().Texts();
}

void Host::Reset() {
  if (kernel_->Computing())
    throw host::Error(host::kFail, "Host.Reset", "The model cannot be reset while an item is being computed");
  // Items stay registered; an entry whose item is not an ItemBase is passed over and keeps its
  // state.
  for (const auto& entry : model_->Registered().Entries())
    if (const auto item = std::dynamic_pointer_cast<ItemBase>(entry.item)) item->Reset();
  model_->OfferMethodContexts({});
  const auto diagnostics = host::Query<DiagnosticList>(model_->Diagnostics(), "Host.Reset");
  diagnostics->Clear();
  for (const std::string& text : built_diagnostics_) diagnostics->Add(text);
}

std::vector<Host::ItemId> Host::Items() const {
  std::vector<ItemId> ids;
  for (const auto& entry : model_->Registered().Entries()) ids.push_back({entry.name, entry.kind});
  return ids;
}

host::ModelItemPtr Host::Find(const std::string& name, host::ItemKind kind) const {
  return model_->Registered().Find(name, kind);
}

// The source argument names the public operation, so the error points to the call that was made
// and not to this helper.
host::ModelItemPtr Host::Registered(const std::string& name, host::ItemKind kind,
                                    const char* source) const {
  host::ModelItemPtr item = Find(name, kind);
  if (!item)
    throw host::Error(host::kNotFound, source,
                      "No item '" + name + "' of kind " + std::to_string(static_cast<int>(kind)) +
                          " is registered");
  return item;
}

host::ModelItemPtr Host::Compute(const std::string& name, host::ItemKind kind) {
  host::ModelItemPtr item = Registered(name, kind, "Host.Compute");
  kernel_->Compute(item);
  return item;
}

CommandItem& Host::ComputeCommand(std::int16_t number) {
  // The reference outlives the temporary pointers because the collection's entry still owns the
  // item.
  const auto compute = [&](const std::string& name) -> CommandItem& {
    return *host::Query<CommandItem>(Compute(name, host::ItemKind::Command), "Host.ComputeCommand");
  };
  // If 7 was learned for command A but A now computes to 9, the check fails and the scan below
  // computes commands in registration order until one reports 7, which replaces the entry. If none
  // does, the old entry stays and the call raises.
  if (const auto known = command_names_.find(number); known != command_names_.end()) {
    CommandItem& command = compute(known->second);
    if (command.number && *command.number == number) return command;
  }
  for (const auto& entry : model_->Registered().Entries()) {
    if (entry.kind != host::ItemKind::Command) continue;
    CommandItem& command = compute(entry.name);
    if (command.number && *command.number == number) {
      command_names_[number] = entry.name;
      return command;
    }
  }
  throw host::Error(host::kNotFound, "Host.ComputeCommand", "No command has the number " + std::to_string(number));
}

bool Host::ComputeValidity(const std::string& name, host::ItemKind kind) {
  return kernel_->ComputeValidity(Registered(name, kind, "Host.ComputeValidity"));
}

void Host::SetValue(const std::string& variable, host::Variant value) {
  const auto item = host::Query<refhost::VariableItem>(
      Registered(variable, host::ItemKind::Variable, "Host.SetValue"), "Host.SetValue");
  item->SetValue(std::move(value));
}

// Reads the value the item holds now, without computing the item first.
host::Variant Host::Value(const std::string& variable) const {
  return host::Query<host::VariableItem>(
             Registered(variable, host::ItemKind::Variable, "Host.Value"), "Host.Value")
      ->Value();
}

}  // namespace refhost
