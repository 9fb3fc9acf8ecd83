#include "frame/resources.h"

#include <string_view>

// Bounds of the resource sections, provided by the linker.
extern "C" {
extern const std::uint8_t __start_ktxres_icon_100[], __stop_ktxres_icon_100[];
extern const std::uint8_t __start_ktxres_icon_101[], __stop_ktxres_icon_101[];
extern const std::uint8_t __start_ktxres_string_1000[], __stop_ktxres_string_1000[];
extern const std::uint8_t __start_ktxres_version_1[], __stop_ktxres_version_1[];
extern const std::uint8_t __start_ktxres_classes_1[], __stop_ktxres_classes_1[];
}

namespace frame {

std::span<const std::uint8_t> Resource(ResourceId id) {
  switch (id) {
    case ResourceId::ManufacturerIcon100: return {__start_ktxres_icon_100, __stop_ktxres_icon_100};
    case ResourceId::DeviceIcon101: return {__start_ktxres_icon_101, __stop_ktxres_icon_101};
    case ResourceId::StringTable: return {__start_ktxres_string_1000, __stop_ktxres_string_1000};
    case ResourceId::VersionRecord: return {__start_ktxres_version_1, __stop_ktxres_version_1};
    case ResourceId::ClassTable: return {__start_ktxres_classes_1, __stop_ktxres_classes_1};
  }
  return {};
}

host::ResourceRecord ResourceRecordOf(ResourceId id) {
  const auto bytes = Resource(id);
  return host::ParseResourceRecord(
      std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
}

}  // namespace frame
