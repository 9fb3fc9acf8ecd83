// The device's own component with some of its arrays and collections altered
// after they are computed: an element taken out, a member pointing elsewhere.
// Everything else is forwarded unchanged. For showing how items that resolve
// references through the arrays behave when the host's model differs.
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "frame/data_model.h"
#include "host/plugin.h"
#include "refhost/items.h"

namespace variables_test {

class AlteredDevice final : public host::IDDDataModel {
 public:
  using ArrayChange = std::function<void(host::ArrayItem&, host::ObjectFactory&)>;
  using CollectionChange = std::function<void(host::CollectionItem&, host::ObjectFactory&)>;

  // Removes element `index` of `array` after every computation of it.
  void DropElement(const std::string& array, std::int16_t index) {
    arrays_[array] = [index](host::ArrayItem& item, host::ObjectFactory& factory) {
      auto kept = factory.CreateArrayElementList();
      auto elements = item.Elements();
      for (std::int32_t i = 0; i < elements->Count(); ++i)
        if (elements->Item(i)->Index() != index) kept->Add(elements->Item(i), 0, 0);
      item.Elements(kept);
    };
  }
  // Replaces the members of `collection` after every computation of it.
  void ReplaceMembers(const std::string& collection,
                      std::vector<std::tuple<std::string, std::string, host::ItemKind>> members) {
    collections_[collection] = [members](host::CollectionItem& item, host::ObjectFactory& factory) {
      auto list = factory.CreateCollectionMemberList();
      for (const auto& [name, target, kind] : members) {
        auto member = factory.CreateCollectionMember();
        member->Name(name);
        auto reference = factory.CreateItemRef();
        reference->Assign(target, kind);
        member->Reference(reference);
        list->Add(member, 0, 0);
      }
      item.Members(list);
    };
  }

  std::shared_ptr<host::KeyedCollection<host::Variant>> GetCompilerAttrs() override { return real_.GetCompilerAttrs(); }
  void InitVariables(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitVariables(m, c, r); }
  void InitCommands(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitCommands(m, c, r); }
  void InitCollections(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitCollections(m, c, r); }
  void InitMenus(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitMenus(m, c, r); }
  void InitEditDisplays(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitEditDisplays(m, c, r); }
  void InitMethods(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitMethods(m, c, r); }
  void InitRelations(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitRelations(m, c, r); }
  void InitArrays(const host::ComponentModelPtr& m, const host::ItemRefListPtr& c, const host::ItemRefListPtr& r) override { real_.InitArrays(m, c, r); }

  host::ArrayItemPtr ComputeArrayAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& name, host::ArrayItemPtr& obj) override {
    real_.ComputeArrayAttrs(k, m, name, obj);
    if (auto change = arrays_.find(name); change != arrays_.end()) change->second(*obj, m->Factory());
    return obj;
  }
  host::CollectionItemPtr ComputeCollectionAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& name, host::CollectionItemPtr& obj) override {
    real_.ComputeCollectionAttrs(k, m, name, obj);
    if (auto change = collections_.find(name); change != collections_.end()) change->second(*obj, m->Factory());
    return obj;
  }
  host::CommandItemPtr ComputeCmdAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::CommandItemPtr& o) override { return real_.ComputeCmdAttrs(k, m, n, o); }
  host::ObjectPtr ComputeEditDisplayAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o) override { return real_.ComputeEditDisplayAttrs(k, m, n, o); }
  host::MenuItemPtr ComputeMenuAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MenuItemPtr& o) override { return real_.ComputeMenuAttrs(k, m, n, o); }
  host::MethodItemPtr ComputeMethodAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MethodItemPtr& o) override { return real_.ComputeMethodAttrs(k, m, n, o); }
  host::RefreshRelationPtr ComputeRefreshSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::RefreshRelationPtr& o) override { return real_.ComputeRefreshSpecifier(k, m, n, o); }
  host::UnitRelationPtr ComputeUnitSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::UnitRelationPtr& o) override { return real_.ComputeUnitSpecifier(k, m, n, o); }
  host::VariableItemPtr ComputeVarAttrs(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { return real_.ComputeVarAttrs(k, m, n, o); }
  host::ObjectPtr ComputeWriteAsOneSpecifier(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o) override { return real_.ComputeWriteAsOneSpecifier(k, m, n, o); }
  void ExecuteMethodBody(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::ObjectPtr& o, std::int16_t& a) override { real_.ExecuteMethodBody(k, m, n, o, a); }
  bool ComputeMethodValidity(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::MethodItemPtr& o) override { return real_.ComputeMethodValidity(k, m, n, o); }
  host::VariableItemPtr ComputeVarType(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { return real_.ComputeVarType(k, m, n, o); }
  bool ComputeVarValidity(const host::KernelPtr& k, const host::ComponentModelPtr& m, const std::string& n, host::VariableItemPtr& o) override { return real_.ComputeVarValidity(k, m, n, o); }

 private:
  frame::DDDataModel real_;
  std::map<std::string, ArrayChange> arrays_;
  std::map<std::string, CollectionChange> collections_;
};

}  // namespace variables_test
