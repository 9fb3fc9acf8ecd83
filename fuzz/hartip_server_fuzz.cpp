// libFuzzer entry of the hartip_server fuzz target; the body is fuzz::FuzzHartIpServer.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzHartIpServer(data, size);
}
