#include "frame/kernel_information.h"

#include "frame/library_file.h"
#include "frame/resources.h"

namespace frame {
namespace {

constexpr StdMenuRow kStdMenus[] = {
    {1, "UploadMenuDTM"},
    {2, "menu_Print_Offline"},
    {3, "menu_Print_Online"},
    {4, "menuObserveTrend"},
    {5, "menuObserveTrend"},
    {6, "__KTX__status_display"},
    {7, ""},
    {8, ""},
    {9, ""},
    {10, ""},
    {11, "menu_Simulation"},
    {12, "__KTX__connection_menu"},
};

host::PicturePtr LoadIcon(ResourceId id) {
  const auto bytes = Resource(id);
  return host::LoadIconPicture(bytes.data(), bytes.size());
}

}  // namespace

const Identity kIdentity = {
    .device_name = "Veltrano / ZLM 47 / V1.0 ... 1.2",
    .device_description = "Level (Capacitive)",
    .manufacturer_name = "Oskarnel",
    .server_name = "KTXQMV_H5E080102.dll",
    .local_version = " 1.4.188.39",
    .help_file_name = "",
};

host::PicturePtr KernelInformation::ManufacturerIcon() { return LoadIcon(ResourceId::ManufacturerIcon100); }
std::string KernelInformation::ManufacturerName() { return std::string(kIdentity.manufacturer_name); }
host::PicturePtr KernelInformation::DeviceIcon() { return LoadIcon(ResourceId::DeviceIcon101); }
std::string KernelInformation::DeviceName() { return std::string(kIdentity.device_name); }
std::string KernelInformation::DeviceDescription() { return std::string(kIdentity.device_description); }

std::string KernelInformation::ExternalHelpFile() {
  if (kIdentity.help_file_name.empty()) return {};
  return LibraryFolder() + "\\" + std::string(kIdentity.help_file_name);
}

std::string KernelInformation::StdMenuEntry(std::int32_t MenuId) {
  for (const StdMenuRow& row : kStdMenus)
    if (row.menu_id == MenuId) return std::string(row.menu_name);
  return {};
}

// The device offers no extension menu entries.
std::int32_t KernelInformation::ExtMenuEntry(std::int32_t) { return 0; }
void KernelInformation::GetExtMenuDescription(std::int32_t, std::int32_t&, std::string&, std::string&) {}

std::string KernelInformation::ServerPath() { return LibraryFolder(); }
std::string KernelInformation::ServerName() { return std::string(kIdentity.server_name); }
std::string KernelInformation::GetLocalVersion() { return std::string(kIdentity.local_version); }

}  // namespace frame
