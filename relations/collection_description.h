// The constant description of a collection: its label and its named members,
// each referring to a variable. One generic procedure (ComputeCollection)
// walks a description and makes the host calls.
#pragma once

#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"

namespace relations {

struct MemberRow {
  std::string_view name;      // the name by which the member is looked up
  std::string_view variable;  // the variable the member refers to
  std::string_view description;
  std::string_view help;
};

struct Collection {
  std::string_view name;
  // Not set when label.data() == nullptr (a default-constructed view): the
  // host keeps the label it has. An empty text "" is set.
  std::string_view label;
  std::span<const MemberRow> members;
};

// The generic attribute procedure of a collection: its label, then a new
// member list holding the described members, in order.
host::CollectionItemPtr ComputeCollection(const Collection& collection, const host::KernelPtr& kernel,
                                          const host::ComponentModelPtr& model, host::CollectionItemPtr& item);

// The registration row of a described collection.
constexpr frame::CollectionRow Row(const Collection& collection) {
  return {collection.name,
          frame::Computation<host::CollectionItemPtr>::Walked<Collection, &ComputeCollection>(collection)};
}

}  // namespace relations
