// The host framework's hooks: clearing the device's configuration-changed
// flag, and the marker "DownloadActive" around a download of a whole stored
// configuration, which keeps post-write actions from writing meanwhile.
#include <cstdint>

#include "methods/bodies.h"

namespace methods {
namespace {

constexpr std::int16_t kResetConfigurationChangedFlag = 38;

constexpr std::int16_t kDownloadRunning = 1;
constexpr std::int16_t kNoDownload = 0;

}  // namespace

// No status, nor a device that does not answer, aborts the send on its own;
// a nonzero response code is shown and ends the method.
void ResetConfigurationChangedFlag(MethodRun& run) {
  host::MethodContext& context = run.Context();
  context.NoDeviceReaction(kReturnToBody);
  context.CommStatusReaction(kAllStatusBits, kReturnToBody);
  context.DeviceStatusReaction(kAllStatusBits, kReturnToBody);
  run.SendStep(kResetConfigurationChangedFlag);
}

// The value is not saved explicitly: the host keeps it for the post-write
// actions that run during the download.
void PreDownload(MethodRun& run) { run.Context().AssignInteger("DownloadActive", kDownloadRunning); }
void PostDownload(MethodRun& run) { run.Context().AssignInteger("DownloadActive", kNoDownload); }

}  // namespace methods
