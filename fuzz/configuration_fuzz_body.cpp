// The stored-configuration reader fed any bytes. A file is either refused
// with host::Error or read; what is read is written again and must read back
// to the same values and device (the file a user edits, diffs or downloads
// is what ddhost wrote, and what it reads is what the file says).
#include <cstddef>
#include <cstdint>
#include <exception>
#include <memory>
#include <string>

#include "frame/data_model.h"
#include "fuzz/fuzz_bodies.h"
#include "host/types.h"
#include "refhost/host.h"
#include "services/configuration.h"
#include "services/session.h"

namespace fuzz {
namespace {

// The model the files are read against, built once: reading a file only
// computes items and never changes a value the next file sees (the writer
// puts back what it set to show a value).
struct Reader {
  refhost::Host host{std::make_shared<frame::DDDataModel>()};
  services::PlugInIdentity plugin;

  Reader() {
    host.Build();
    plugin.project = KTX_PROJECT_NAME;
    plugin.version = "fuzz";
    plugin.device = *services::IdentityFromProjectName(plugin.project);
  }
};

services::Configuration Read(Reader& reader, const std::string& text, const char* what) {
  try {
    return services::ParseConfiguration(text, "fuzz.json", reader.host, reader.plugin);
  } catch (const host::Error&) {
    throw;
  } catch (const std::exception& error) {
    throw Violation(std::string(what) + ": escaped as other than a refusal: " + error.what());
  }
}

}  // namespace

int FuzzConfiguration(const std::uint8_t* data, std::size_t size) {
  static Reader reader;
  const std::string text(reinterpret_cast<const char*>(data), size);
  services::Configuration first;
  try {
    first = Read(reader, text, "reading the input");
  } catch (const host::Error&) {
    return 0;  // refused, as a bad file must be
  }
  const std::string written = services::ToJson(first, reader.host).dump(2);
  services::Configuration again;
  try {
    again = Read(reader, written, "reading what was written");
  } catch (const host::Error& error) {
    throw Violation("what was written from an accepted file is refused: " + error.Description());
  }
  if (again.device.manufacturer != first.device.manufacturer || again.device.device_type != first.device.device_type ||
      again.device.device_revision != first.device.device_revision || again.device_id != first.device_id ||
      again.tag != first.tag || again.values.size() != first.values.size())
    throw Violation("the device or the number of values changed on writing");
  for (std::size_t i = 0; i < first.values.size(); ++i) {
    const auto& [name, value] = first.values[i];
    const auto& [name_again, value_again] = again.values[i];
    if (name != name_again || value.GetType() != value_again.GetType() ||
        (value.IsNumeric() && !value.IsEmpty() && value.ToNumber() != value_again.ToNumber()) ||
        (value.GetType() == host::Variant::Type::String && value.AsString() != value_again.AsString()))
      throw Violation(name + " changed on writing");
  }
  return 0;
}

}  // namespace fuzz
