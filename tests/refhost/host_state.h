// What a reference host holds, for comparing two hosts: every item as the
// export shows it (attributes written, values), then the diagnostics.
#pragma once

#include <nlohmann/json.hpp>

#include "refhost/host.h"
#include "refhost/model_export.h"

namespace refhost_test {

inline nlohmann::json HostState(refhost::Host& host) {
  nlohmann::json state = nlohmann::json::array();
  for (const auto& id : host.Items()) state.push_back(refhost::ExportItem(host.Find(id.name, id.kind)));
  state.push_back(host.Registry().DiagnosticTexts().Texts());
  return state;
}

// Computes every registered item; an item that raises stays as the
// component left it.
inline void ComputeAll(refhost::Host& host) {
  for (const auto& id : host.Items()) {
    try {
      host.Compute(id.name, id.kind);
    } catch (const host::Error&) {
    }
  }
}

}  // namespace refhost_test
