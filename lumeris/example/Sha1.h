#pragma once
// SHA-1, for the fileChecksum of indexed mzML (which the format defines as SHA-1). Internal to the
// data library; not for security.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

namespace lumeris::detail {

class Sha1 {
 public:
  Sha1();
  void update(const void* data, std::size_t size);
  // Lower-case hex digest; the object must not be updated afterwards.
  std::string hexDigest();

 private:
  void block(const std::uint8_t* p);
  std::array<std::uint32_t, 5> m_h;
  std::array<std::uint8_t, 64> m_buffer{};
  std::size_t m_used = 0;
  std::uint64_t m_length = 0;
};

}  // namespace lumeris::detail
