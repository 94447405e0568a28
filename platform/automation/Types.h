#pragma once
// Basic automation types with the values of the published COM conventions.
#include <array>
#include <compare>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace com {

using HRESULT = std::int32_t;
using DISPID = std::int32_t;
using LCID = std::uint32_t;
using ULONG = std::uint32_t;
using VARTYPE = std::uint16_t;

constexpr HRESULT hresultOf(std::uint32_t bits) { return static_cast<HRESULT>(bits); }

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = hresultOf(0x80004001u);
constexpr HRESULT E_NOINTERFACE = hresultOf(0x80004002u);
constexpr HRESULT E_POINTER = hresultOf(0x80004003u);
constexpr HRESULT E_ABORT = hresultOf(0x80004004u);
constexpr HRESULT E_FAIL = hresultOf(0x80004005u);
constexpr HRESULT E_UNEXPECTED = hresultOf(0x8000FFFFu);
constexpr HRESULT E_ACCESSDENIED = hresultOf(0x80070005u);
constexpr HRESULT E_OUTOFMEMORY = hresultOf(0x8007000Eu);
constexpr HRESULT E_INVALIDARG = hresultOf(0x80070057u);
constexpr HRESULT DISP_E_UNKNOWNINTERFACE = hresultOf(0x80020001u);
constexpr HRESULT DISP_E_MEMBERNOTFOUND = hresultOf(0x80020003u);
constexpr HRESULT DISP_E_PARAMNOTFOUND = hresultOf(0x80020004u);
constexpr HRESULT DISP_E_TYPEMISMATCH = hresultOf(0x80020005u);
constexpr HRESULT DISP_E_UNKNOWNNAME = hresultOf(0x80020006u);
constexpr HRESULT DISP_E_BADVARTYPE = hresultOf(0x80020008u);
constexpr HRESULT DISP_E_EXCEPTION = hresultOf(0x80020009u);
constexpr HRESULT DISP_E_OVERFLOW = hresultOf(0x8002000Au);
constexpr HRESULT DISP_E_BADINDEX = hresultOf(0x8002000Bu);
constexpr HRESULT DISP_E_BADPARAMCOUNT = hresultOf(0x8002000Eu);
constexpr HRESULT DISP_E_PARAMNOTOPTIONAL = hresultOf(0x8002000Fu);
constexpr HRESULT CLASS_E_NOAGGREGATION = hresultOf(0x80040110u);
constexpr HRESULT CLASS_E_CLASSNOTAVAILABLE = hresultOf(0x80040111u);
constexpr HRESULT REGDB_E_CLASSNOTREG = hresultOf(0x80040154u);
// The registry store could not be read (missing permission, a damaged database): not the same as
// a class that is not registered, and activation says which store and why in the error object.
constexpr HRESULT REGDB_E_READREGDB = hresultOf(0x80040150u);
constexpr HRESULT CO_E_CLASSSTRING = hresultOf(0x800401F3u);
constexpr HRESULT CO_E_ERRORINDLL = hresultOf(0x800401F9u);
constexpr HRESULT CO_E_DLLNOTFOUND = hresultOf(0x800401F8u);
constexpr HRESULT SELFREG_E_CLASS = hresultOf(0x80040201u);
constexpr HRESULT TYPE_E_REGISTRYACCESS = hresultOf(0x8002801Cu);
constexpr HRESULT STG_E_WRITEFAULT = hresultOf(0x8003001Du);

constexpr bool SUCCEEDED(HRESULT hr) { return hr >= 0; }
constexpr bool FAILED(HRESULT hr) { return hr < 0; }

// 16-bit automation Boolean: VARIANT_TRUE is all bits set. A distinct
// type so that method tables can tell it from a 16-bit integer.
enum VARIANT_BOOL : std::int16_t { VARIANT_FALSE = 0, VARIANT_TRUE = -1 };
constexpr VARIANT_BOOL toVariantBool(bool b) { return b ? VARIANT_TRUE : VARIANT_FALSE; }

namespace detail {
constexpr int hexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}
}  // namespace detail

struct GUID {
  std::uint32_t Data1 = 0;
  std::uint16_t Data2 = 0;
  std::uint16_t Data3 = 0;
  std::array<std::uint8_t, 8> Data4{};

  friend constexpr bool operator==(const GUID&, const GUID&) = default;
  friend constexpr auto operator<=>(const GUID&, const GUID&) = default;

  // Parses the braced registry form "{01234567-89AB-CDEF-0123-456789ABCDEF}"
  // (hex digits of either case). Anything else yields nullopt.
  static constexpr std::optional<GUID> parse(std::string_view text) {
    if (text.size() != 38 || text.front() != '{' || text.back() != '}') return std::nullopt;
    constexpr std::size_t dashes[] = {9, 14, 19, 24};
    for (std::size_t d : dashes)
      if (text[d] != '-') return std::nullopt;
    auto hexRun = [&](std::size_t from, std::size_t count, std::uint64_t& out) {
      out = 0;
      for (std::size_t i = from; i < from + count; ++i) {
        int v = detail::hexDigit(text[i]);
        if (v < 0) return false;
        out = out * 16 + static_cast<std::uint64_t>(v);
      }
      return true;
    };
    GUID g;
    std::uint64_t v = 0;
    if (!hexRun(1, 8, v)) return std::nullopt;
    g.Data1 = static_cast<std::uint32_t>(v);
    if (!hexRun(10, 4, v)) return std::nullopt;
    g.Data2 = static_cast<std::uint16_t>(v);
    if (!hexRun(15, 4, v)) return std::nullopt;
    g.Data3 = static_cast<std::uint16_t>(v);
    constexpr std::size_t starts[] = {20, 22, 25, 27, 29, 31, 33, 35};
    for (std::size_t i = 0; i < 8; ++i) {
      if (!hexRun(starts[i], 2, v)) return std::nullopt;
      g.Data4[i] = static_cast<std::uint8_t>(v);
    }
    return g;
  }

  // Braced upper-case form, as the registry stores class identifiers.
  std::string toString() const;
};

// A GUID literal checked at compile time: guidOf("{...}").
consteval GUID guidOf(const char* text) {
  std::string_view view(text);
  auto g = GUID::parse(view);
  if (!g) throw "malformed GUID literal";
  return *g;
}

constexpr GUID GUID_NULL{};
using IID = GUID;
using CLSID = GUID;
using REFIID = const GUID&;
using REFCLSID = const GUID&;

struct GuidHash {
  std::size_t operator()(const GUID& g) const noexcept {
    std::size_t h = g.Data1 ^ (std::size_t(g.Data2) << 32) ^ (std::size_t(g.Data3) << 48);
    for (auto b : g.Data4) h = h * 131 + b;
    return h;
  }
};

}  // namespace com
