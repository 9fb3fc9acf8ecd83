// KernelInformation: the device's identity, answered without building the
// data model. It holds no state.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "frame/lifetime.h"
#include "host/plugin.h"

namespace frame {

struct Identity {
  std::string_view device_name;
  std::string_view device_description;
  std::string_view manufacturer_name;
  std::string_view server_name;
  std::string_view local_version;
  std::string_view help_file_name;  // empty: the device has no help file
};

extern const Identity kIdentity;

// Standard menu entries: the host's standard menu number and the menu it
// offers under it.
struct StdMenuRow {
  std::int32_t menu_id;
  std::string_view menu_name;
};

class KernelInformation final : public host::IKernelInformation {
 public:
  host::PicturePtr ManufacturerIcon() override;
  std::string ManufacturerName() override;
  host::PicturePtr DeviceIcon() override;
  std::string DeviceName() override;
  std::string DeviceDescription() override;
  std::string ExternalHelpFile() override;
  std::string StdMenuEntry(std::int32_t MenuId) override;
  std::int32_t ExtMenuEntry(std::int32_t Index) override;
  void GetExtMenuDescription(std::int32_t Index, std::int32_t& ApplicationID, std::string& Name,
                             std::string& Description) override;
  std::string ServerPath() override;
  std::string ServerName() override;
  std::string GetLocalVersion() override;

 private:
  LiveObject live_;
};

}  // namespace frame
