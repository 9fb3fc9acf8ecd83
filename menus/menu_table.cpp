#include "frame/tables.h"

namespace frame {

// The device's menus, in registration order. No rows yet: every name is
// unknown to the dispatchers and registration adds nothing.
std::span<const MenuRow> MenuTable() { return {}; }

}  // namespace frame
