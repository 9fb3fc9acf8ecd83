// libFuzzer entry of the hart fuzz target; the body is fuzz::FuzzHart.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzHart(data, size);
}
