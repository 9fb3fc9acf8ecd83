// The resources carried in the component's own file.
#pragma once

#include <cstdint>
#include <span>

#include "host/runtime.h"

namespace frame {

enum class ResourceId { ManufacturerIcon100, DeviceIcon101, StringTable, VersionRecord, ClassTable };

// The bytes of a resource as loaded with the library; empty when missing.
std::span<const std::uint8_t> Resource(ResourceId id);

// A text resource parsed into its "key=value" lines.
host::ResourceRecord ResourceRecordOf(ResourceId id);

}  // namespace frame
