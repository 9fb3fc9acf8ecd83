#include "frame/tables.h"

namespace frame {

// The device's unit relations, in registration order. No rows yet: every name is
// unknown to the dispatchers and registration adds nothing.
std::span<const UnitRelationRow> UnitRelationTable() { return {}; }

}  // namespace frame
