// Dispatch by item name: an exact, case-sensitive look-up of the name in a
// registration table, through a constant index built once from the table.
#pragma once

#include <span>
#include <string>
#include <string_view>
#include <unordered_map>

#include "frame/tables.h"

namespace frame {

template <class Row>
class NameIndex {
 public:
  explicit NameIndex(std::span<const Row> table) {
    index_.reserve(table.size());
    // The first row of a name wins, as a scan in table order would find it.
    for (const Row& row : table) index_.emplace(row.name, &row);
  }

  // The row registered under exactly this name, or nullptr.
  const Row* Find(std::string_view name) const {
    const auto found = index_.find(name);
    return found == index_.end() ? nullptr : found->second;
  }

 private:
  std::unordered_map<std::string_view, const Row*> index_;
};

// The index of a table that lives for the whole program (the tables are
// constants); built on first use.
template <class Row, std::span<const Row> (*Table)()>
const NameIndex<Row>& IndexOf() {
  static const NameIndex<Row> index(Table());
  return index;
}

// Runs the computation of the row named `name` (an exact copy of the host's
// argument) and assigns its result back to `obj`. False when no row matches.
template <class Row, std::span<const Row> (*Table)(), class ItemPtr>
bool Dispatch(Computation<ItemPtr> Row::*computation, const host::KernelPtr& kernel,
              const host::ComponentModelPtr& model, const std::string& name, ItemPtr& obj) {
  const std::string key = name;
  const Row* row = IndexOf<Row, Table>().Find(key);
  if (row == nullptr) return false;
  obj = (row->*computation).Run(kernel, model, obj);
  return true;
}

}  // namespace frame
