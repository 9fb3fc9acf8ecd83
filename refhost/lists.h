// Ordered lists of the reference host: the generic object list with its two
// position arguments, the index-value list, the diagnostic list and the byte
// array of the method services.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "host/lists.h"
#include "host/method_context.h"
#include "host/types.h"

namespace refhost {

// Raises the framework's "invalid argument" error for a position or index
// that lies outside a list.
[[noreturn]] void ThrowOutOfRange(const char* source, const std::string& what);

// Checks a 0-based read position and returns it as a vector index.
std::size_t CheckedIndex(std::int32_t index, std::size_t count, const char* source);

// The 0-based vector position at which Add(item, before, after) inserts into a
// list of `count` items: before > 0 puts the item in front of the 1-based
// position `before` ((1, 0) also on an empty list), otherwise after > 0 puts
// it behind the 1-based position `after`, and (0, 0) appends. Any other
// combination names a position outside the list and raises.
std::size_t InsertPosition(std::int32_t before, std::int32_t after, std::size_t count,
                           const char* source);

template <class T>
class List final : public host::List<T> {
 public:
  void Add(const std::shared_ptr<T>& item, std::int32_t before, std::int32_t after) override {
    host::Require(item, "List.Add");
    const std::size_t at = InsertPosition(before, after, items_.size(), "List.Add");
    items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(at), item);
  }
  std::int32_t Count() const override { return static_cast<std::int32_t>(items_.size()); }
  std::shared_ptr<T> Item(std::int32_t index) const override {
    return items_[CheckedIndex(index, items_.size(), "List.Item")];
  }

  const std::vector<std::shared_ptr<T>>& Items() const { return items_; }
  // The host's own: keeps the first `count` items (a host that consumed
  // what a computation appended may remove it; the component never does).
  void Truncate(std::size_t count) {
    if (count < items_.size()) items_.resize(count);
  }

 private:
  std::vector<std::shared_ptr<T>> items_;
};

class IndexValueList final : public host::IndexValueList {
 public:
  void Add(const host::Variant& value) override { values_.push_back(value); }
  std::int32_t Count() const override { return static_cast<std::int32_t>(values_.size()); }
  host::Variant Item(std::int32_t index) const override {
    return values_[CheckedIndex(index, values_.size(), "IndexValueList.Item")];
  }
  const std::vector<host::Variant>& Values() const { return values_; }

 private:
  std::vector<host::Variant> values_;
};

// The component only adds texts; the host reads them in order and may clear
// them once it has shown them.
class DiagnosticList final : public host::DiagnosticList {
 public:
  void Add(const std::string& text) override { texts_.push_back(text); }
  void Clear() { texts_.clear(); }
  std::int32_t Count() const override { return static_cast<std::int32_t>(texts_.size()); }
  std::string Item(std::int32_t index) const override {
    return texts_[CheckedIndex(index, texts_.size(), "DiagnosticList.Item")];
  }
  const std::vector<std::string>& Texts() const { return texts_; }

 private:
  std::vector<std::string> texts_;
};

// Bytes addressed 0-based; Size grows with zero bytes or truncates.
class ByteArray final : public host::ByteArray {
 public:
  void Size(std::int32_t size) override;
  std::int32_t Size() const override { return static_cast<std::int32_t>(bytes_.size()); }
  std::uint8_t Item(std::int32_t index) const override {
    return bytes_[CheckedIndex(index, bytes_.size(), "ByteArray.Item")];
  }
  void Item(std::int32_t index, std::uint8_t value) override {
    bytes_[CheckedIndex(index, bytes_.size(), "ByteArray.Item")] = value;
  }
  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
};

}  // namespace refhost
