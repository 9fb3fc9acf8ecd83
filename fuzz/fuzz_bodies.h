// The bodies of the fuzz targets, shared by the libFuzzer executables and the
// corpus replay test. Each returns 0; a broken expectation throws Violation,
// anything else the code under test does wrong crashes or is reported by the
// sanitizers.
#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

namespace fuzz {

class Violation : public std::logic_error {
 public:
  explicit Violation(const std::string& what) : std::logic_error(what) {}
};

// Operations on the component through a reference host, with injected host
// failures, Nothing answered by look-ups and method runs.
int FuzzComponent(const std::uint8_t* data, std::size_t size);
// The HART frame, HART-IP and command data decoders.
int FuzzHart(const std::uint8_t* data, std::size_t size);
// The stored-configuration reader, and writing back what it read.
int FuzzConfiguration(const std::uint8_t* data, std::size_t size);
// The HART-IP server fed a client's byte stream over a loopback connection.
int FuzzHartIpServer(const std::uint8_t* data, std::size_t size);
// The web interface's API fed a sequence of requests.
int FuzzWebApi(const std::uint8_t* data, std::size_t size);

}  // namespace fuzz
