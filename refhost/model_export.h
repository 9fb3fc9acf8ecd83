// The model export: one JSON document describing the identity, every
// registered item with its computed attributes, the command and relation
// lists and the diagnostics. Attributes the component never wrote are left
// out, so an unset label and an empty label differ.
#pragma once

#include <optional>
#include <string>

#include <nlohmann/json.hpp>

#include "host/plugin.h"
#include "host/types.h"
#include "refhost/host.h"

namespace refhost {

// Computes every registered item (or only the items named `only_item`, which
// raises kNotFound when none is registered) through the component and exports
// the model. The `validity` of a variable or method is the answer of the
// component's validity operation, asked after the item's attributes. `identity`
// may be null; the document then has "identity": null.
nlohmann::json ExportModel(Host& host, host::IKernelInformation* identity,
                           const std::optional<std::string>& only_item);

// The parts of the document, as the export writes them.
nlohmann::json ExportIdentity(host::IKernelInformation& identity);
// The item's current attributes as the component wrote them, without
// computing anything (a variable's `validity` only if the component wrote it).
nlohmann::json ExportItem(const host::ModelItemPtr& item);
// {"type": "Integer", "value": -9999}; Empty and objects have a null value.
nlohmann::json ExportVariant(const host::Variant& value);
// {"name": ..., "kind": ...}, or null for Nothing or an empty reference.
nlohmann::json ExportReference(const host::ItemRefPtr& reference);

}  // namespace refhost
