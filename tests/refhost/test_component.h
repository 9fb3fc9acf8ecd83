// A small component for exercising the reference host: it registers a fixed
// handful of items through the factory, the way a device's component does,
// and runs per-item compute procedures that the tests install. It logs every
// operation the host calls.
#pragma once

#include <algorithm>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/framework.h"
#include "host/plugin.h"
#include "host/runtime.h"

namespace refhost_test {

struct Registration {
  std::string name;
  host::ItemKind kind;
};

// Registered by the init operation named in the comment, in this order.
inline const std::vector<Registration>& TestItems() {
  static const std::vector<Registration> kItems = {
      {"level", host::ItemKind::Variable},             // InitVariables
      {"unit_code", host::ItemKind::Variable},
      {"index_var", host::ItemKind::Variable},
      {"switch", host::ItemKind::Variable},
      {"read_level", host::ItemKind::Command},         // InitCommands
      {"write_level", host::ItemKind::Command},
      {"pv_record", host::ItemKind::Collection},       // InitCollections
      {"root_menu", host::ItemKind::Menu},             // InitMenus
      {"calibrate", host::ItemKind::Method},           // InitMethods
      {"level_unit", host::ItemKind::UnitRelation},    // InitRelations
      {"level_refresh", host::ItemKind::RefreshRelation},
      {"table", host::ItemKind::Array},                // InitArrays
  };
  return kItems;
}

class TestComponent final : public host::IDDDataModel {
 public:
  // A compute procedure: fills `item` (the registered object) for `name`.
  using Procedure = std::function<void(const host::KernelPtr& kernel,
                                       const host::ComponentModelPtr& model,
                                       const host::ObjectPtr& item)>;
  using Validity = std::function<bool(const host::KernelPtr& kernel, const host::ObjectPtr& item)>;

  // Installs the compute procedure of one item; items without one are left
  // untouched by their compute operation.
  void On(const std::string& name, Procedure procedure) {
    procedures_[name] = std::move(procedure);
  }
  void OnValidity(const std::string& name, Validity validity) {
    validities_[name] = std::move(validity);
  }
  // Installs the body ExecuteMethodBody runs for a method name.
  using Body = std::function<void(const host::KernelPtr& kernel,
                                  const host::ComponentModelPtr& model, host::ObjectPtr& execution,
                                  std::int16_t& in_abort)>;
  void OnRun(const std::string& name, Body body) { bodies_[name] = std::move(body); }

  // "Operation" for init operations, "Operation:name" for compute operations.
  const std::vector<std::string>& Calls() const { return calls_; }
  int Count(const std::string& call) const {
    return static_cast<int>(std::count(calls_.begin(), calls_.end(), call));
  }
  // The (model, command list, relation list) each init operation received.
  struct InitArguments {
    host::ComponentModelPtr model;
    host::ItemRefListPtr commands;
    host::ItemRefListPtr relations;
  };
  const std::vector<InitArguments>& InitCalls() const { return inits_; }

  std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() override {
    return std::make_shared<host::KeyedCollection<host::Variant>>();
  }

  void InitVariables(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                     const host::ItemRefListPtr& relations) override {
    Init("InitVariables", model, commands, relations);
    for (const char* name : {"level", "unit_code", "index_var", "switch"}) {
      auto item = model->Factory().CreateVariableItem();
      item->Bind(Ref(*model, name, host::ItemKind::Variable));
      model->Items()->Add(item->AsModelItem());
    }
  }
  void InitCommands(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                    const host::ItemRefListPtr& relations) override {
    Init("InitCommands", model, commands, relations);
    for (const char* name : {"read_level", "write_level"}) {
      auto reference = Ref(*model, name, host::ItemKind::Command);
      commands->Append(reference);
      auto item = model->Factory().CreateCommandItem();
      item->Bind(reference, 0, 0);
      model->Items()->Add(item->AsModelItem());
    }
  }
  void InitCollections(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                       const host::ItemRefListPtr& relations) override {
    Init("InitCollections", model, commands, relations);
    auto item = model->Factory().CreateCollectionItem();
    item->Bind(Ref(*model, "pv_record", host::ItemKind::Collection));
    model->Items()->Add(item->AsModelItem());
  }
  void InitMenus(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                 const host::ItemRefListPtr& relations) override {
    Init("InitMenus", model, commands, relations);
    auto item = model->Factory().CreateMenuItem();
    item->Bind(Ref(*model, "root_menu", host::ItemKind::Menu));
    model->Items()->Add(item->AsModelItem());
  }
  void InitEditDisplays(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                        const host::ItemRefListPtr& relations) override {
    Init("InitEditDisplays", model, commands, relations);
  }
  void InitMethods(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                   const host::ItemRefListPtr& relations) override {
    Init("InitMethods", model, commands, relations);
    auto item = model->Factory().CreateMethodItem();
    item->Bind(Ref(*model, "calibrate", host::ItemKind::Method));
    model->Items()->Add(item->AsModelItem());
  }
  void InitRelations(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                     const host::ItemRefListPtr& relations) override {
    Init("InitRelations", model, commands, relations);
    auto unit_ref = Ref(*model, "level_unit", host::ItemKind::UnitRelation);
    relations->Append(unit_ref);
    auto unit = model->Factory().CreateUnitRelation();
    unit->Bind(unit_ref, 0, 0);
    model->Items()->Add(unit->AsModelItem());
    auto refresh_ref = Ref(*model, "level_refresh", host::ItemKind::RefreshRelation);
    relations->Append(refresh_ref);
    auto refresh = model->Factory().CreateRefreshRelation();
    refresh->Bind(refresh_ref, 0, 0);
    model->Items()->Add(refresh->AsModelItem());
  }
  void InitArrays(const host::ComponentModelPtr& model, const host::ItemRefListPtr& commands,
                  const host::ItemRefListPtr& relations) override {
    Init("InitArrays", model, commands, relations);
    auto item = model->Factory().CreateArrayItem();
    item->Bind(Ref(*model, "table", host::ItemKind::Array));
    model->Items()->Add(item->AsModelItem());
  }

  host::ArrayItemPtr ComputeArrayAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                       const std::string& Name, host::ArrayItemPtr& Obj) override {
    return Run("ComputeArrayAttrs", k, m, Name, Obj);
  }
  host::CommandItemPtr ComputeCmdAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                       const std::string& Name,
                                       host::CommandItemPtr& Obj) override {
    return Run("ComputeCmdAttrs", k, m, Name, Obj);
  }
  host::CollectionItemPtr ComputeCollectionAttrs(const host::KernelPtr& k,
                                                 const host::ComponentModelPtr& m,
                                                 const std::string& Name,
                                                 host::CollectionItemPtr& Obj) override {
    return Run("ComputeCollectionAttrs", k, m, Name, Obj);
  }
  host::ObjectPtr ComputeEditDisplayAttrs(const host::KernelPtr& k,
                                          const host::ComponentModelPtr& m,
                                          const std::string& Name, host::ObjectPtr& Obj) override {
    return Run("ComputeEditDisplayAttrs", k, m, Name, Obj);
  }
  host::MenuItemPtr ComputeMenuAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                     const std::string& Name, host::MenuItemPtr& Obj) override {
    return Run("ComputeMenuAttrs", k, m, Name, Obj);
  }
  host::MethodItemPtr ComputeMethodAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                         const std::string& Name,
                                         host::MethodItemPtr& Obj) override {
    return Run("ComputeMethodAttrs", k, m, Name, Obj);
  }
  host::RefreshRelationPtr ComputeRefreshSpecifier(const host::KernelPtr& k,
                                                   const host::ComponentModelPtr& m,
                                                   const std::string& Name,
                                                   host::RefreshRelationPtr& Obj) override {
    return Run("ComputeRefreshSpecifier", k, m, Name, Obj);
  }
  host::UnitRelationPtr ComputeUnitSpecifier(const host::KernelPtr& k,
                                             const host::ComponentModelPtr& m,
                                             const std::string& Name,
                                             host::UnitRelationPtr& Obj) override {
    return Run("ComputeUnitSpecifier", k, m, Name, Obj);
  }
  host::VariableItemPtr ComputeVarAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                        const std::string& Name,
                                        host::VariableItemPtr& Obj) override {
    return Run("ComputeVarAttrs", k, m, Name, Obj);
  }
  host::ObjectPtr ComputeWriteAsOneSpecifier(const host::KernelPtr&,
                                             const host::ComponentModelPtr&,
                                             const std::string& Name,
                                             host::ObjectPtr& Obj) override {
    calls_.push_back("ComputeWriteAsOneSpecifier:" + Name);
    return Obj;
  }
  void ExecuteMethodBody(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                         const std::string& Name, host::ObjectPtr& Obj,
                         std::int16_t& InAbort) override {
    calls_.push_back("ExecuteMethodBody:" + Name);
    const auto found = bodies_.find(Name);
    if (found != bodies_.end()) found->second(k, m, Obj, InAbort);
  }
  bool ComputeMethodValidity(const host::KernelPtr& k, const host::ComponentModelPtr&,
                             const std::string& Name, host::MethodItemPtr& Obj) override {
    calls_.push_back("ComputeMethodValidity:" + Name);
    const auto found = validities_.find(Name);
    return found != validities_.end() ? found->second(k, Obj) : Obj->Validity();
  }
  host::VariableItemPtr ComputeVarType(const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                       const std::string& Name,
                                       host::VariableItemPtr& Obj) override {
    return ComputeVarAttrs(k, m, Name, Obj);
  }
  bool ComputeVarValidity(const host::KernelPtr& k, const host::ComponentModelPtr&,
                          const std::string& Name, host::VariableItemPtr& Obj) override {
    calls_.push_back("ComputeVarValidity:" + Name);
    const auto found = validities_.find(Name);
    return found != validities_.end() ? found->second(k, Obj) : Obj->Validity();
  }

 private:
  static host::ItemRefPtr Ref(host::ComponentModel& model, const std::string& name,
                              host::ItemKind kind) {
    auto reference = model.Factory().CreateItemRef();
    reference->Assign(name, kind);
    return reference;
  }

  void Init(const char* operation, const host::ComponentModelPtr& model,
            const host::ItemRefListPtr& commands, const host::ItemRefListPtr& relations) {
    calls_.push_back(operation);
    inits_.push_back({model, commands, relations});
  }

  template <class P>
  P Run(const char* operation, const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
        const std::string& name, P& item) {
    calls_.push_back(std::string(operation) + ":" + name);
    const auto found = procedures_.find(name);
    if (found != procedures_.end()) found->second(kernel, model, item);
    return item;
  }

  std::map<std::string, Procedure> procedures_;
  std::map<std::string, Validity> validities_;
  std::map<std::string, Body> bodies_;
  std::vector<std::string> calls_;
  std::vector<InitArguments> inits_;
};

}  // namespace refhost_test
