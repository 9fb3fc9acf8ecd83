// The constant description of a menu: its label and its entries in the order
// the host presents them. One generic procedure (ComputeMenu) walks it.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"
#include "support/references.h"

namespace menus {

// Entry qualifier indices.
constexpr std::int32_t kDisplayValue = 0;
constexpr std::int32_t kReadOnly = 1;

struct Entry {
  enum class Form : std::uint8_t {
    Item,              // an item named directly
    ArrayElement,      // array[index]
    ElementMember,     // array[index].MEMBER
    CollectionMember,  // collection.MEMBER
  };
  Form form = Form::Item;
  std::string_view name = {};                // the item, array or collection
  host::ItemKind kind = host::ItemKind::Variable;  // Item: the item's kind
  std::int16_t element = 0;                  // ArrayElement, ElementMember: the index
  std::string_view member = {};              // ElementMember, CollectionMember
  bool display_value = false;
  bool read_only = false;
  support::Site site = {};                   // where a path is written, for its diagnostics

  constexpr Entry DisplayValue() const {
    Entry entry = *this;
    entry.display_value = true;
    return entry;
  }
  constexpr Entry ReadOnly() const {
    Entry entry = *this;
    entry.read_only = true;
    return entry;
  }
};

constexpr Entry Var(std::string_view variable) { return {.name = variable}; }
constexpr Entry SubMenu(std::string_view menu) { return {.name = menu, .kind = host::ItemKind::Menu}; }
constexpr Entry Method(std::string_view method) { return {.name = method, .kind = host::ItemKind::Method}; }
constexpr Entry Element(std::string_view array, std::int16_t index, const support::Position& position) {
  return {.form = Entry::Form::ArrayElement, .name = array, .element = index, .site = support::MenuSite(position)};
}
constexpr Entry ElementMember(std::string_view array, std::int16_t index, std::string_view member,
                              const support::Position& position) {
  return {.form = Entry::Form::ElementMember, .name = array, .element = index, .member = member,
          .site = support::MenuSite(position)};
}
constexpr Entry CollectionMember(std::string_view collection, std::string_view member) {
  return {.form = Entry::Form::CollectionMember, .name = collection, .member = member};
}

struct Menu {
  std::string_view name;
  std::string_view label;  // not set when data() is null
  std::span<const Entry> entries;
};

// The generic attribute procedure of a menu.
host::MenuItemPtr ComputeMenu(const Menu& menu, const host::KernelPtr& kernel, const host::ComponentModelPtr& model,
                              host::MenuItemPtr& item);

constexpr frame::MenuRow Row(const Menu& menu) {
  return {menu.name, frame::Computation<host::MenuItemPtr>::Walked<Menu, &ComputeMenu>(menu)};
}

}  // namespace menus
