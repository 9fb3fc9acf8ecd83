// The plug-in the tests load, what it says of itself, sessions against the
// device it describes, and a device it does not describe.
#pragma once

#include <string>
#include <utility>

#include "services/configuration.h"
#include "services/session.h"
#include "sim/transmitter.h"
#include "tools/plugin_library.h"

namespace test_support {

inline tools::PluginLibrary& Library() {
  static tools::PluginLibrary library(KTX_PLUGIN_FILE);
  return library;
}

// The plug-in as configurations name it, with a file version of the test's
// choice.
inline services::PlugInIdentity PlugIn(std::string version = "1.4") {
  services::PlugInIdentity plugin;
  plugin.project = Library().ProjectName();
  plugin.version = std::move(version);
  plugin.device = *services::IdentityFromProjectName(plugin.project);
  return plugin;
}

// A session against the device the plug-in describes.
inline services::SessionOptions Options() {
  services::SessionOptions options;
  options.expected = services::IdentityFromProjectName(Library().ProjectName());
  return options;
}

// A flow meter of another manufacturer, as one answered on a plant network.
inline sim::Identity FlowMeter() {
  sim::Identity identity;
  identity.manufacturer_id = 249;
  identity.device_type = 253;
  identity.device_revision = 2;
  return identity;
}

}  // namespace test_support
