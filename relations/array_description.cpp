// The generic attribute procedure of an array. Every computation installs a
// fresh element list, so computing an array again never accumulates elements.
#include <string>

#include "relations/array_description.h"

namespace relations {

host::ArrayItemPtr ComputeArray(const Array& array, const host::KernelPtr&,
                                const host::ComponentModelPtr& model, host::ArrayItemPtr& item) {
  using host::Require;
  host::ArrayItem& target = *Require(item, "ArrayItem");
  host::ObjectFactory& factory = Require(model, "ComponentModel")->Factory();
  auto elements = Require(factory.CreateArrayElementList(), "ArrayElementList");
  target.Elements(elements);
  for (const ArrayElementRow& row : array.elements) {
    auto element = Require(factory.CreateArrayElement(), "ArrayElement");
    element->Index(row.index);
    auto reference = Require(factory.CreateItemRef(), "ItemRef");
    reference->Assign(std::string(row.target), row.kind);
    element->Reference(reference);
    element->Description(std::string(row.description));
    element->Help(std::string(row.help));
    elements->Add(element, 0, 0);
  }
  return item;
}

}  // namespace relations
