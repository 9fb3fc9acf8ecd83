// libFuzzer entry of the configuration fuzz target; the body is fuzz::FuzzConfiguration.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzConfiguration(data, size);
}
