// libFuzzer entry of the component fuzz target; the body is fuzz::FuzzComponent.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzComponent(data, size);
}
