// The generic attribute procedure of a method.
#include <string>

#include "methods/description.h"

namespace methods {

using host::Require;

host::MethodItemPtr ComputeMethod(const Method& method, const host::KernelPtr&, const host::ComponentModelPtr&,
                                  host::MethodItemPtr& item) {
  host::MethodItem& target = *Require(item, "MethodItem");
  if (method.label.data() != nullptr) target.Label(std::string(method.label));
  if (method.help.data() != nullptr) target.Help(std::string(method.help));
  if (!method.class_flags.empty()) {
    const host::MethodFlagSetPtr flags = Require(target.ClassFlags(), "MethodItem.ClassFlags");
    for (std::int32_t index = 0; index < kClassFlagCount; ++index) flags->Flag(index, false);
    for (const std::int32_t index : method.class_flags) flags->Flag(index, true);
  }
  return item;
}

}  // namespace methods
