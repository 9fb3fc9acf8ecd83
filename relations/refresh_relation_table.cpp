#include "frame/tables.h"

namespace frame {

// The device's refresh relations, in registration order. No rows yet: every name is
// unknown to the dispatchers and registration adds nothing.
std::span<const RefreshRelationRow> RefreshRelationTable() { return {}; }

}  // namespace frame
