/*
 * Allocates and frees length-prefixed strings and converts them to and from UTF-8. A BSTR points
 * at the data, just behind a 32-bit byte count in the same malloc block, so freeing and measuring
 * both step back to that count. The allocators here all end in SysAllocStringByteLen, which fixes
 * the layout. Text conversions take a short path for pure ASCII and otherwise go through the
 * general UTF-8 and UTF-16 routines.
 */
#include "platform/automation/Bstr.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>

namespace com {

namespace {
constexpr std::size_t kPrefix = sizeof(std::uint32_t);

// Only valid for a non-null pointer to the start of a string made here; the address of a character
// further in would give a false header.
std::uint32_t* header(BSTR s) { return reinterpret_cast<std::uint32_t*>(reinterpret_cast<char*>(s) - kPrefix); }
}  // namespace

BSTR SysAllocStringByteLen(const char* bytes, std::uint32_t byteLength) {
  // Prefix + data + two terminating zero bytes; malloc keeps the data
  // suitably aligned for char16_t.
  char* block = static_cast<char*>(std::malloc(kPrefix + std::size_t(byteLength) + 2));
  if (!block) return nullptr;
  std::memcpy(block, &byteLength, kPrefix);
  char* data = block + kPrefix;
  // A length without a source gives zeroed data, which bstrFromUtf8 uses to get a buffer that it
  // fills itself.
  if (bytes && byteLength)
    std::memcpy(data, bytes, byteLength);
  else if (byteLength)
    std::memset(data, 0, byteLength);
  // The terminator is written as two single bytes because an odd length puts it at an odd address.
  data[byteLength] = 0;
  data[byteLength + 1] = 0;
  return reinterpret_cast<BSTR>(data);
}

BSTR SysAllocStringLen(const OLECHAR* text, std::uint32_t characters) {
  return SysAllocStringByteLen(reinterpret_cast<const char*>(text), characters * 2u);
}

BSTR SysAllocString(const OLECHAR* text) {
  // Null stays null, whereas empty text gives an allocated string of length 0.
  if (!text) return nullptr;
  std::uint32_t n = 0;
  while (text[n]) ++n;
  return SysAllocStringLen(text, n);
}

void SysFreeString(BSTR s) {
  if (s) std::free(header(s));
}

std::uint32_t SysStringByteLen(BSTR s) { return s ? *header(s) : 0; }
std::uint32_t SysStringLen(BSTR s) { return SysStringByteLen(s) / 2; }

std::u16string utf16FromUtf8(std::string_view in) {
  std::u16string out;
  out.reserve(in.size());
  std::size_t i = 0;
  while (i < in.size()) {
    unsigned char c = static_cast<unsigned char>(in[i]);
    // A byte that starts no sequence, or one whose sequence runs past the end, becomes U+FFFD and
    // uses up one byte, so the loop always moves on.
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 && i + 1 < in.size()) {
      // For example C3 A9 gives (3 << 6) | 0x29, which is U+00E9.
      cp = ((c & 0x1F) << 6) | (in[i + 1] & 0x3F);
      len = 2;
    } else if ((c >> 4) == 0xE && i + 2 < in.size()) {
      cp = ((c & 0x0F) << 12) | ((in[i + 1] & 0x3F) << 6) | (in[i + 2] & 0x3F);
      len = 3;
    } else if ((c >> 3) == 0x1E && i + 3 < in.size()) {
      cp = ((c & 0x07) << 18) | ((in[i + 1] & 0x3F) << 12) | ((in[i + 2] & 0x3F) << 6) | (in[i + 3] & 0x3F);
      len = 4;
    }
    i += len;
    if (cp >= 0x10000) {
      // U+1F52C leaves 0xF52C, whose upper bits 0x3D and lower bits 0x12C give the pair D83D DD2C.
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string utf8FromUtf16(std::u16string_view in) {
  std::string out;
  out.reserve(in.size());
  for (std::size_t i = 0; i < in.size(); ++i) {
    char32_t cp = in[i];
    // Only a high surrogate directly followed by a low one is joined, and the extra step skips the
    // second unit.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < in.size() && in[i + 1] >= 0xDC00 && in[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (in[i + 1] - 0xDC00);
      ++i;
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      // For example U+20AC becomes E2 82 AC.
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

BSTR bstrFromUtf8(std::string_view utf8) {
  // Most texts (titles, names, numbers) are ASCII: each byte is then its own UTF-16 unit.
  if (std::all_of(utf8.begin(), utf8.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; })) {
    BSTR s = SysAllocStringByteLen(nullptr, static_cast<std::uint32_t>(utf8.size() * 2));
    if (s) std::copy(utf8.begin(), utf8.end(), s);
    return s;
  }
  std::u16string w = utf16FromUtf8(utf8);
  return SysAllocStringLen(w.data(), static_cast<std::uint32_t>(w.size()));
}

std::string utf8FromBstr(BSTR s) {
  if (!s) return {};
  const std::u16string_view text(s, SysStringLen(s));
  if (std::all_of(text.begin(), text.end(), [](char16_t c) { return c < 0x80; }))
    return std::string(text.begin(), text.end());
  return utf8FromUtf16(text);
}

// The view borrows the string's buffer and must not outlive it.
std::string_view bytesOf(BSTR s) {
  if (!s) return {};
  return std::string_view(reinterpret_cast<const char*>(s), SysStringByteLen(s));
}

BSTR bstrFromBytes(std::string_view bytes) {
  return SysAllocStringByteLen(bytes.data(), static_cast<std::uint32_t>(bytes.size()));
}

}  // namespace com
