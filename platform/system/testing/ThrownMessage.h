#pragma once
// "This call throws that error with this message", written once for every test.
#include <gtest/gtest.h>

#include <exception>
#include <string>
#include <typeinfo>

namespace quorvex::testing {

// What the exception being handled says of itself.
inline std::string currentExceptionText() {
  try {
    throw;
  } catch (const std::exception& e) {
    return std::string(typeid(e).name()) + ": " + e.what();
  } catch (...) {
    return "an exception of no standard type";
  }
}

// The message of the Error the call throws. When it throws nothing, or an exception of another
// type, the test fails there and the answer is "", which no expected message equals.
template <class Error = std::exception, class Call>
std::string thrownMessage(Call&& call) {
  try {
    call();
  } catch (const Error& e) {
    return e.what();
  } catch (...) {
    ADD_FAILURE() << "threw " << currentExceptionText() << ", not a " << typeid(Error).name();
    return {};
  }
  ADD_FAILURE() << "threw nothing";
  return {};
}

}  // namespace quorvex::testing
