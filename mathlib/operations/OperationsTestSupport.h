#pragma once
// What the tests of the numerical operations share.
#include <functional>
#include <string>

#include "mathlib/processing/CurvixError.h"

namespace curvix::testing {

// Runs f and returns the message of the MessageError it throws ("" if none).
inline std::string messageOf(const std::function<void()>& f) {
  try {
    f();
  } catch (const MessageError& e) {
    return e.what();
  }
  return "";
}

}  // namespace curvix::testing
