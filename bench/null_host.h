// A host that does nothing but hand out objects, so that timing the
// component against it shows the component's own share of the cost.
//
// Every factory call returns a fresh do-nothing object of the interface asked
// for; every look-up (kernel, model view, list item, enumeration entry ...)
// returns a fresh do-nothing object too, never Nothing; setters and Add
// ignore their arguments; lists count 0; values are Empty, texts empty,
// validities true. The kernel computes nothing on a look-up, unlike a real
// host, so a computation here is the component's work for that one item only.
#pragma once

#include <memory>
#include <string>

#include "host/framework.h"
#include "host/plugin.h"
#include "host/types.h"

namespace bench {

host::ComponentModelPtr MakeNullComponentModel();
host::KernelPtr MakeNullKernel();

class NullHost {
 public:
  explicit NullHost(host::DataModelPtr component);

  // The eight initialisation operations, in the order the reference host
  // runs them. The model keeps nothing, so this may be repeated.
  void Build();
  // Runs the component's compute operation for the kind on this host's item
  // of that kind (one do-nothing item per kind, standing for the registered
  // one).
  void Compute(const std::string& name, host::ItemKind kind);

  const host::ComponentModelPtr& Model() const { return model_; }
  const host::KernelPtr& Kernel() const { return kernel_; }

 private:
  host::DataModelPtr component_;
  host::ComponentModelPtr model_;
  host::KernelPtr kernel_;
  host::ItemRefListPtr command_list_;
  host::ItemRefListPtr relation_list_;
  host::VariableItemPtr variable_;
  host::CommandItemPtr command_;
  host::MenuItemPtr menu_;
  host::ObjectPtr edit_display_;
  host::MethodItemPtr method_;
  host::RefreshRelationPtr refresh_relation_;
  host::UnitRelationPtr unit_relation_;
  host::ArrayItemPtr array_;
  host::CollectionItemPtr collection_;
};

}  // namespace bench
