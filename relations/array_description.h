// The constant description of an array: its elements in ascending index order,
// each standing for a variable or a collection. One generic procedure
// (ComputeArray) walks a description and makes the host calls.
#pragma once

#include <cstdint>
#include <span>
#include <string_view>

#include "frame/tables.h"
#include "host/framework.h"

namespace relations {

struct ArrayElementRow {
  std::int16_t index;
  std::string_view target;  // the item the element stands for
  host::ItemKind kind;      // Variable or Collection
  std::string_view description;
  std::string_view help;
};

struct Array {
  std::string_view name;
  std::span<const ArrayElementRow> elements;
};

// The generic attribute procedure of an array: a new element list holding the
// described elements, in order.
host::ArrayItemPtr ComputeArray(const Array& array, const host::KernelPtr& kernel,
                                const host::ComponentModelPtr& model, host::ArrayItemPtr& item);

// The registration row of a described array.
constexpr frame::ArrayRow Row(const Array& array) {
  return {array.name, frame::Computation<host::ArrayItemPtr>::Walked<Array, &ComputeArray>(array)};
}

}  // namespace relations
