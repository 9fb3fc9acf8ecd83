// Ordered lists of the host framework.
#pragma once

#include <cstdint>
#include <memory>

#include "host/types.h"

namespace host {

// An ordered list of framework objects. Add takes two position arguments:
// `before` > 0 inserts in front of the item at that 1-based position (1 puts
// the new item first, also on an empty list), otherwise `after` > 0 inserts
// behind that position, and (0, 0) appends. Items are read back 0-based.
template <class T>
class List : public virtual Object {
 public:
  virtual void Add(const std::shared_ptr<T>& item, std::int32_t before, std::int32_t after) = 0;
  virtual std::int32_t Count() const = 0;
  virtual std::shared_ptr<T> Item(std::int32_t index) const = 0;

  void Append(const std::shared_ptr<T>& item) { Add(item, 0, 0); }
};

// The valid values of an index variable, kept as variants.
class IndexValueList : public virtual Object {
 public:
  virtual void Add(const Variant& value) = 0;
  virtual std::int32_t Count() const = 0;
  virtual Variant Item(std::int32_t index) const = 0;
};
using IndexValueListPtr = std::shared_ptr<IndexValueList>;

// Texts the component leaves on the component model (reference faults).
class DiagnosticList : public virtual Object {
 public:
  virtual void Add(const std::string& text) = 0;
  virtual std::int32_t Count() const = 0;
  virtual std::string Item(std::int32_t index) const = 0;
};
using DiagnosticListPtr = std::shared_ptr<DiagnosticList>;

}  // namespace host
