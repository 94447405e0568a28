#pragma once
// A numerical core reports a failed check with one of the library's fixed
// English messages. The method frame turns it into an automation error
// object and DISP_E_EXCEPTION; the core itself knows nothing of that.
#include <stdexcept>
#include <string>

namespace curvix {

class MessageError : public std::runtime_error {
 public:
  explicit MessageError(const std::string& message) : std::runtime_error(message) {}
};

}  // namespace curvix
