#include "frame/tables.h"

namespace frame {

// The device's commands, in registration order. No rows yet: every name is
// unknown to the dispatchers and registration adds nothing.
std::span<const CommandRow> CommandTable() { return {}; }

}  // namespace frame
