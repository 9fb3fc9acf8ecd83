// The reference host: builds the component's model in memory, computes item
// attributes through the component and keeps variable values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "host/framework.h"
#include "host/plugin.h"
#include "host/types.h"
#include "refhost/framework.h"
#include "refhost/items.h"

namespace refhost {

class Host {
 public:
  struct ItemId {
    std::string name;
    host::ItemKind kind;
    friend bool operator==(const ItemId&, const ItemId&) = default;
  };

  // The kernel and model the component's operations are handed.
  struct HandedOut {
    host::KernelPtr kernel;
    host::ComponentModelPtr model;
    // What the component is handed of the item it computes; empty: the
    // registered item itself.
    Kernel::ItemView item = {};
  };
  // Makes what the component is handed from the host's own kernel and model.
  using Decorator =
      std::function<HandedOut(const host::KernelPtr& kernel, const host::ComponentModelPtr& model)>;

  explicit Host(host::DataModelPtr component);
  // A host whose component is handed the kernel and model `decorate` makes
  // from the host's own, in the initialisation operations, in every compute
  // and validity operation and in those the component causes through
  // look-ups (refhost/recording.h makes recording, fault-injecting ones).
  // The host's own calls (Model(), Kernel(), Find, SetValue ...) do not go
  // through them.
  Host(host::DataModelPtr component, const Decorator& decorate);

  // Runs the eight initialisation operations in interface order: variables,
  // commands, collections, menus, edit displays, methods, relations, arrays;
  // each gets the model, the command list and the relation list. Once only.
  // `starting`, when given, is told the name of each operation
  // ("InitVariables" ...) just before it runs.
  void Build(const std::function<void(const char* operation)>& starting = nullptr);

  // Forgets every value and attribute the items were given after Build, the
  // diagnostics added since and the method contexts offered: the model is
  // again as Build left it, at a fraction of what building anew costs. The
  // command numbers learned are kept. Raises kFail while a computation is
  // under way.
  void Reset();

  host::ComponentModelPtr Model() { return model_; }
  host::KernelPtr Kernel() { return kernel_; }
  host::ItemRefListPtr CommandList() { return command_list_; }
  host::ItemRefListPtr RelationList() { return relation_list_; }
  // What the component is handed: Kernel() and Model() unless decorated.
  const HandedOut& Handed() const { return handed_; }
  const host::DataModelPtr& Component() const { return component_; }
  const refhost::ComponentModel& Registry() const { return *model_; }

  // The registered items, in registration order.
  std::vector<ItemId> Items() const;
  // The registered item of that name and kind, or Nothing.
  host::ModelItemPtr Find(const std::string& name, host::ItemKind kind) const;

  // Runs the component's compute operation for the item's kind on the
  // registered item and returns it; an unregistered item raises kNotFound.
  host::ModelItemPtr Compute(const std::string& name, host::ItemKind kind);
  // The registered command with that number, computed now; kNotFound when
  // no command has it. The host remembers which command had which number: a
  // number seen before computes that command alone, and is looked for among
  // all commands again should the command's number have changed.
  CommandItem& ComputeCommand(std::int16_t number);
  // What the host remembers of command numbers, to teach another host of
  // the same component and spare it the search.
  const std::map<std::int16_t, std::string>& CommandNames() const { return command_names_; }
  void LearnCommandNames(std::map<std::int16_t, std::string> names) { command_names_ = std::move(names); }

  // Asks the component for a variable's or method's validity and returns the
  // answer; the item is not changed by the host.
  bool ComputeValidity(const std::string& name, host::ItemKind kind);

  // Variable values; an unregistered variable raises kNotFound.
  void SetValue(const std::string& variable, host::Variant value);
  host::Variant Value(const std::string& variable) const;

 private:
  host::ModelItemPtr Registered(const std::string& name, host::ItemKind kind,
                                const char* source) const;

  host::DataModelPtr component_;
  std::shared_ptr<refhost::ComponentModel> model_;
  std::shared_ptr<refhost::Kernel> kernel_;
  host::ItemRefListPtr command_list_;
  host::ItemRefListPtr relation_list_;
  HandedOut handed_;
  bool built_ = false;
  std::vector<std::string> built_diagnostics_;  // as Build left them
  std::map<std::int16_t, std::string> command_names_;  // number -> command, as last computed
};

}  // namespace refhost
