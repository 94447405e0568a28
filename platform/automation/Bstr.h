#pragma once
// Automation strings: a length-prefixed UTF-16 buffer. The 32-bit prefix
// holds the BYTE length, which is the truth: a string used as a byte
// container (binary blocks) may have an odd length and embedded zeros.
// Two zero bytes always follow the data, so the buffer is also a
// terminated UTF-16 string.
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

namespace com {

using OLECHAR = char16_t;
using BSTR = OLECHAR*;

BSTR SysAllocString(const OLECHAR* text);
BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t characters);
BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength);
void SysFreeString(BSTR s);
std::uint32_t SysStringLen(BSTR s);      // characters (byte length / 2, rounded down)
std::uint32_t SysStringByteLen(BSTR s);  // bytes

// UTF-8 <-> UTF-16 conversions for product code, which keeps text as UTF-8.
std::u16string utf16FromUtf8(std::string_view utf8);
std::string utf8FromUtf16(std::u16string_view utf16);
BSTR bstrFromUtf8(std::string_view utf8);
std::string utf8FromBstr(BSTR s);                 // null gives ""
std::string_view bytesOf(BSTR s);                 // the raw bytes; null gives empty
BSTR bstrFromBytes(std::string_view bytes);

// Owns one BSTR.
class Bstr {
 public:
  Bstr() = default;
  explicit Bstr(std::string_view utf8) : m_s(bstrFromUtf8(utf8)) {}
  static Bstr adopt(BSTR s) {
    Bstr b;
    b.m_s = s;
    return b;
  }
  static Bstr fromBytes(std::string_view bytes) { return adopt(bstrFromBytes(bytes)); }
  Bstr(const Bstr& other) : m_s(other.m_s ? SysAllocStringByteLen(reinterpret_cast<const char*>(other.m_s), SysStringByteLen(other.m_s)) : nullptr) {}
  Bstr(Bstr&& other) noexcept : m_s(std::exchange(other.m_s, nullptr)) {}
  Bstr& operator=(Bstr other) noexcept {
    std::swap(m_s, other.m_s);
    return *this;
  }
  ~Bstr() { SysFreeString(m_s); }

  BSTR get() const { return m_s; }
  BSTR* put() {
    SysFreeString(std::exchange(m_s, nullptr));
    return &m_s;
  }
  BSTR detach() { return std::exchange(m_s, nullptr); }
  std::string utf8() const { return utf8FromBstr(m_s); }
  std::string_view bytes() const { return bytesOf(m_s); }
  explicit operator bool() const { return m_s != nullptr; }

 private:
  BSTR m_s = nullptr;
};

}  // namespace com
