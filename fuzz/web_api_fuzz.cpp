// libFuzzer entry of the web_api fuzz target; the body is fuzz::FuzzWebApi.
#include <cstddef>
#include <cstdint>

#include "fuzz/fuzz_bodies.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  return fuzz::FuzzWebApi(data, size);
}
