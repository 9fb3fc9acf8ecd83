// The reference host: builds the component's model in memory, computes item
// attributes through the component and keeps variable values.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "host/framework.h"
#include "host/plugin.h"
#include "host/types.h"
#include "refhost/framework.h"

namespace refhost {

class Host {
 public:
  struct ItemId {
    std::string name;
    host::ItemKind kind;
    friend bool operator==(const ItemId&, const ItemId&) = default;
  };

  explicit Host(host::DataModelPtr component);

  // Runs the eight initialisation operations in interface order: variables,
  // commands, collections, menus, edit displays, methods, relations, arrays;
  // each gets the model, the command list and the relation list. Once only.
  void Build();

  host::ComponentModelPtr Model() { return model_; }
  host::KernelPtr Kernel() { return kernel_; }
  host::ItemRefListPtr CommandList() { return command_list_; }
  host::ItemRefListPtr RelationList() { return relation_list_; }
  const host::DataModelPtr& Component() const { return component_; }
  const refhost::ComponentModel& Registry() const { return *model_; }

  // The registered items, in registration order.
  std::vector<ItemId> Items() const;
  // The registered item of that name and kind, or Nothing.
  host::ModelItemPtr Find(const std::string& name, host::ItemKind kind) const;

  // Runs the component's compute operation for the item's kind on the
  // registered item and returns it; an unregistered item raises kNotFound.
  host::ModelItemPtr Compute(const std::string& name, host::ItemKind kind);
  // Asks the component for a variable's or method's validity and stores it.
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
  bool built_ = false;
};

}  // namespace refhost
