// A built reference host over the test component, with a small device
// description installed as compute procedures.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "refhost/host.h"
#include "test_component.h"

namespace refhost_test {

inline host::ItemRefPtr Ref(host::ComponentModel& model, const std::string& name,
                            host::ItemKind kind) {
  auto reference = model.Factory().CreateItemRef();
  reference->Assign(name, kind);
  return reference;
}

inline host::Variant Int(std::int16_t value) { return host::Variant(value); }

// The device the tests describe:
// - "level": float with label, classes, handling, formats, range, unit and a
//   pre-edit action; valid unless "switch" is 0;
// - "unit_code": enumeration 1 "m", 2 "ft";
// - "index_var": index into "table", valid values from the table's elements;
// - "switch": only an empty label;
// - "read_level": command 1 whose reply has a constant, "level" and an item
//   that refers to the missing element 7 of "table" (one diagnostic);
//   "write_level": no procedure at all;
// - "pv_record": collection with members VALUE -> level, UNIT -> unit_code,
//   GHOST -> ghost (not registered);
// - "root_menu": entries level (display value), an empty reference and one
//   without reference;
// - "calibrate": label and class flag 9;
// - "level_unit", "level_refresh": relations;
// - "table": elements 0 -> unit_code, 1 -> level, 2 -> pv_record, 5 -> ghost.
inline void InstallDevice(TestComponent& component) {
  using host::ItemKind;
  component.On("level", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                           const host::ObjectPtr& item) {
    auto v = host::Query<host::VariableItem>(item, "level");
    v->Label("Level|049Fuellstand");
    auto flags = v->ClassFlags();
    for (std::int32_t i = 0; i < 13; ++i) flags->Flag(i, false);
    flags->Flag(9, true);
    v->Handling(0, false);
    v->Handling(1, false);
    v->Handling(1, true);
    auto type = m->Factory().CreateVariableType();
    v->Type(type);
    type->Kind(0);
    type->ScalingFactor(Int(1));
    type->DisplayFormat("%G");
    type->EditFormat("%G");
    type->ArithmeticFlag(0);
    type->DisplayFormat("6.1f");
    type->MinValue(0, Int(-9999));
    type->MaxValue(0, host::Variant(367.5));
    v->ConstantUnit("%");
    auto actions = m->Factory().CreateItemRefList();
    actions->Add(Ref(*m, "calibrate", ItemKind::Method), 1, 0);
    v->PreEditActions(actions, 1, 0);
  });
  component.OnValidity("level", [](const host::KernelPtr& k, const host::ObjectPtr& item) {
    auto v = host::Query<host::VariableItem>(item, "level");
    auto reference = std::make_shared<refhost::ItemRef>("switch", ItemKind::Variable);
    v->Validity(!(k->Variable(reference)->Value() == Int(0)));
    return v->Validity();
  });
  component.On("unit_code", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                               const host::ObjectPtr& item) {
    auto v = host::Query<host::VariableItem>(item, "unit_code");
    auto type = v->Type();
    type->Kind(4);
    type->Size(1);
    type->MaxEnumValue(2);
    const char* const texts[] = {"m", "ft"};
    for (std::int32_t value = 1; value <= 2; ++value) {
      auto entry = m->Factory().CreateEnumEntry();
      entry->Value(value);
      entry->Description(texts[value - 1]);
      if (value == 1) entry->Help("");
      type->AddEnumEntry(value, entry);
    }
  });
  component.On("index_var", [](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                               const host::ObjectPtr& item) {
    auto v = host::Query<host::VariableItem>(item, "index_var");
    auto type = v->Type();
    type->Kind(6);
    type->Size(1);
    auto array = k->Array(Ref(*m, "table", ItemKind::Array));
    type->IndexedArray(array->AsModelItem()->AsArray());
    auto values = m->Factory().CreateIndexValueList();
    type->IndexValues(values);
    auto elements = array->Elements();
    for (std::int32_t i = 0; i < elements->Count(); ++i) values->Add(Int(elements->Item(i)->Index()));
  });
  component.On("switch", [](const host::KernelPtr&, const host::ComponentModelPtr&,
                            const host::ObjectPtr& item) {
    host::Query<host::VariableItem>(item, "switch")->Label("");
  });
  component.On("read_level", [](const host::KernelPtr& k, const host::ComponentModelPtr& m,
                                const host::ObjectPtr& item) {
    auto c = host::Query<host::CommandItem>(item, "read_level");
    c->Number(1);
    c->Operation(host::CommandOperation::Read);
    auto transaction = m->Factory().CreateTransaction();
    transaction->Number(0);
    transaction->RequestItems(m->Factory().CreateDataItemList());
    auto reply = m->Factory().CreateDataItemList();
    transaction->ReplyItems(reply);
    // Wire order: constant 254, level, table[7]; built last field first.
    auto missing = m->Factory().CreateDataItem();
    missing->Type(host::DataItemType::Reference);
    auto array = k->Array(Ref(*m, "table", ItemKind::Array));
    if (!k->ArrayElement(array->AsModelItem()->AsArray(), Int(7))) {
      m->Diagnostics()->Add("00\\01\\TEST.DDL:  12, 30: reference evaluates to Nothing");
      missing->Reference(m->Factory().CreateItemRef());
    }
    missing->Mask(0);
    reply->Add(missing, 1, 0);
    auto level = m->Factory().CreateDataItem();
    level->Type(host::DataItemType::Reference);
    level->Reference(Ref(*m, "level", ItemKind::Variable));
    level->Mask(0);
    level->IsInfo(true);
    reply->Add(level, 1, 0);
    auto constant = m->Factory().CreateDataItem();
    constant->Type(host::DataItemType::Constant);
    constant->ConstantValue(Int(254));
    reply->Add(constant, 1, 0);
    c->Transactions()->Append(transaction);
    auto codes = m->Factory().CreateResponseCodeList();
    c->ResponseCodes(codes);
    auto success = m->Factory().CreateResponseCode();
    success->Value(0);
    success->Type(host::ResponseCodeType::Success);
    success->Description("No specific error");
    success->Help("");
    codes->Append(success);
  });
  component.On("pv_record", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                               const host::ObjectPtr& item) {
    auto c = host::Query<host::CollectionItem>(item, "pv_record");
    c->Label("PV");
    auto members = m->Factory().CreateCollectionMemberList();
    c->Members(members);
    const char* const names[][2] = {{"VALUE", "level"}, {"UNIT", "unit_code"}, {"GHOST", "ghost"}};
    for (const auto& [name, target] : names) {
      auto member = m->Factory().CreateCollectionMember();
      member->Name(name);
      member->Reference(Ref(*m, target, ItemKind::Variable));
      member->Description("");
      member->Help("");
      members->Append(member);
    }
  });
  component.On("root_menu", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                               const host::ObjectPtr& item) {
    auto menu = host::Query<host::MenuItem>(item, "root_menu");
    menu->Label("Main");
    auto entries = m->Factory().CreateMenuEntryList();
    menu->Entries(entries);
    auto level = m->Factory().CreateMenuEntry();
    level->Reference(Ref(*m, "level", ItemKind::Variable));
    level->Qualifier(0, true);
    entries->Add(level, 0, 0);
    auto failed = m->Factory().CreateMenuEntry();
    failed->Reference(m->Factory().CreateItemRef());
    entries->Add(failed, 0, 0);
    entries->Add(m->Factory().CreateMenuEntry(), 0, 0);
  });
  component.On("calibrate", [](const host::KernelPtr&, const host::ComponentModelPtr&,
                               const host::ObjectPtr& item) {
    auto method = host::Query<host::MethodItem>(item, "calibrate");
    method->Label("Calibrate");
    for (std::int32_t i = 0; i < 11; ++i) method->ClassFlags()->Flag(i, false);
    method->ClassFlags()->Flag(9, true);
  });
  component.On("level_unit", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                                const host::ObjectPtr& item) {
    auto relation = host::Query<host::UnitRelation>(item, "level_unit");
    relation->UnitVariable(Ref(*m, "unit_code", ItemKind::Variable));
    relation->DependentItems(m->Factory().CreateRelationMemberList());
    relation->DependentItems()->Append(Ref(*m, "level", ItemKind::Variable));
  });
  component.On("level_refresh", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                                   const host::ObjectPtr& item) {
    auto relation = host::Query<host::RefreshRelation>(item, "level_refresh");
    relation->RefreshItems(m->Factory().CreateRelationMemberList());
    relation->RefreshItems()->Append(Ref(*m, "level", ItemKind::Variable));
    relation->TriggerItems(m->Factory().CreateRelationMemberList());
    relation->TriggerItems()->Append(Ref(*m, "unit_code", ItemKind::Variable));
    relation->TriggerItems()->Append(Ref(*m, "switch", ItemKind::Variable));
  });
  component.On("table", [](const host::KernelPtr&, const host::ComponentModelPtr& m,
                           const host::ObjectPtr& item) {
    auto array = host::Query<host::ArrayItem>(item, "table");
    array->Elements(m->Factory().CreateArrayElementList());
    const struct {
      std::int16_t index;
      const char* target;
      ItemKind kind;
    } rows[] = {{0, "unit_code", ItemKind::Variable},
                {1, "level", ItemKind::Variable},
                {2, "pv_record", ItemKind::Collection},
                {5, "ghost", ItemKind::Variable}};
    for (const auto& row : rows) {
      auto element = m->Factory().CreateArrayElement();
      element->Index(row.index);
      element->Reference(Ref(*m, row.target, row.kind));
      element->Description(row.index == 1 ? "PV" : "");
      element->Help("");
      array->Elements()->Add(element, 0, 0);
    }
  });
}

class HostTest : public testing::Test {
 protected:
  HostTest() : component_(std::make_shared<TestComponent>()), host_(component_) {
    InstallDevice(*component_);
    host_.Build();
  }

  host::ItemRefPtr Ref(const std::string& name, host::ItemKind kind) {
    return refhost_test::Ref(*host_.Model(), name, kind);
  }
  host::ArrayItemPtr Table() { return host_.Kernel()->Array(Ref("table", host::ItemKind::Array)); }

  std::shared_ptr<TestComponent> component_;
  refhost::Host host_;
};

}  // namespace refhost_test
