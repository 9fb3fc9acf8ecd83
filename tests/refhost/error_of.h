// The framework error number a call raises, or kOk when it raises none.
#pragma once

#include "host/types.h"

namespace refhost_test {

template <class F>
host::HResult ErrorOf(F&& call) {
  try {
    call();
  } catch (const host::Error& error) {
    return error.Number();
  }
  return host::kOk;
}

}  // namespace refhost_test
