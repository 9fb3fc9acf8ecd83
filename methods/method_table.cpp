#include "frame/tables.h"

namespace frame {

// The device's methods, in registration order. No rows yet: every name is
// unknown to the dispatchers and registration adds nothing.
std::span<const MethodRow> MethodTable() { return {}; }

}  // namespace frame
