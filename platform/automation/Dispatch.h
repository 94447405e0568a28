#pragma once
// IDispatch served generically from a per-interface method table.
//
// An interface describes its members once:
//   const com::InterfaceInfo& IFoo::describe() {
//     static const auto info = com::InterfaceBuilder<IFoo>("IFoo", IFoo::kIID, "IFoo Interface")
//         .method<&IFoo::Bar>("Bar", {com::In, com::Out}, "method Bar")
//         .build();
//     return info;
//   }
// DISPIDs are 1, 2, 3 ... in the order of the builder calls. Names are
// matched case-insensitively. A member's C++ parameter types give the
// variant types; pointer parameters are out, in/out or retval as declared.
#include <algorithm>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "platform/automation/Bstr.h"
#include "platform/automation/Unknown.h"
#include "platform/automation/Variant.h"

namespace com {

struct DISPPARAMS {
  VARIANT* rgvarg = nullptr;  // arguments in reverse order
  DISPID* rgdispidNamedArgs = nullptr;
  std::uint32_t cArgs = 0;
  std::uint32_t cNamedArgs = 0;
};

struct EXCEPINFO {
  std::uint16_t wCode = 0;
  std::uint16_t wReserved = 0;
  BSTR bstrSource = nullptr;
  BSTR bstrDescription = nullptr;
  BSTR bstrHelpFile = nullptr;
  std::uint32_t dwHelpContext = 0;
  void* pvReserved = nullptr;
  void* pfnDeferredFillIn = nullptr;
  HRESULT scode = S_OK;
};
void clearExcepInfo(EXCEPINFO* info);

constexpr std::uint16_t DISPATCH_METHOD = 1;
constexpr std::uint16_t DISPATCH_PROPERTYGET = 2;
constexpr std::uint16_t DISPATCH_PROPERTYPUT = 4;
constexpr std::uint16_t DISPATCH_PROPERTYPUTREF = 8;
constexpr DISPID DISPID_UNKNOWN = -1;
constexpr DISPID DISPID_PROPERTYPUT = -3;
constexpr LCID LOCALE_USER_DEFAULT = 0x0400;

struct IDispatch : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{00020400-0000-0000-C000-000000000046}");
  virtual HRESULT GetTypeInfoCount(std::uint32_t* count) = 0;
  virtual HRESULT GetTypeInfo(std::uint32_t index, LCID lcid, void** typeInfo) = 0;
  virtual HRESULT GetIDsOfNames(REFIID riid, const OLECHAR** names, std::uint32_t count, LCID lcid, DISPID* ids) = 0;
  virtual HRESULT Invoke(DISPID member, REFIID riid, LCID lcid, std::uint16_t flags, DISPPARAMS* params,
                         VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr) = 0;
};

enum Direction : std::uint8_t { In, Out, InOut, RetVal };
enum class MemberKind : std::uint8_t { Method, PropertyPut, PropertyGet };

struct ParamInfo {
  VARTYPE vt = VT_EMPTY;  // base type; VT_ARRAY | element type for arrays
  Direction dir = In;
  bool byPointer = false;  // the C++ parameter is a pointer to the value
};

struct MemberInfo {
  // Converts the caller's arguments (first to last, retval excluded),
  // calls the member and writes back out values. Returns the member's
  // HRESULT, or a dispatch error with *argErr set for a bad argument.
  using Invoker = HRESULT (*)(const MemberInfo& member, void* self, VARIANT** args, VARIANT* retval,
                              std::uint32_t* badArg);

  std::string name;
  DISPID dispid = 0;
  MemberKind kind = MemberKind::Method;
  std::vector<ParamInfo> params;
  std::string help;
  Invoker invoke = nullptr;

  std::size_t argumentCount() const;  // parameters the caller passes (retval excluded)
};

struct InterfaceInfo {
  std::string name;
  IID iid;
  std::string help;
  std::vector<MemberInfo> members;

  const MemberInfo* find(DISPID id) const;
  // The member that a call with these DISPATCH_ flags reaches (a property's
  // get and put share their DISPID).
  const MemberInfo* find(DISPID id, std::uint16_t flags) const;
  const MemberInfo* find(std::string_view name) const;  // case-insensitive
};

// Lets clients such as the command-line caller see the declared parameter
// types and directions of an object's members.
struct ITypeDescription : IUnknown {
  using Base = IUnknown;
  static constexpr IID kIID = guidOf("{9B1C3E7A-5D42-4F0B-8A61-2C7D9E4B3A10}");
  virtual const InterfaceInfo* GetInterfaceInfo() = 0;
};

// Serves IDispatch::GetIDsOfNames and Invoke for any object from its table.
HRESULT dispatchGetIDsOfNames(const InterfaceInfo& info, const OLECHAR** names, std::uint32_t count, DISPID* ids);
HRESULT dispatchInvoke(const InterfaceInfo& info, void* self, DISPID member, std::uint16_t flags, DISPPARAMS* params,
                       VARIANT* result, EXCEPINFO* excepInfo, std::uint32_t* argErr);

// Calls by name through IDispatch: the arguments first to last (retval
// excluded). On DISP_E_EXCEPTION the EXCEPINFO carries the member's own
// HRESULT, description and source.
HRESULT invokeByName(IDispatch* object, std::string_view name, std::uint16_t flags, std::vector<VARIANT>& args,
                     VARIANT* result, EXCEPINFO* excepInfo);

namespace detail {

template <class T>
struct ValueTraits;

template <>
struct ValueTraits<double> {
  static constexpr VARTYPE vt = VT_R8;
  static double from(const VARIANT& v) { return v.dblVal; }
  static void to(VARIANT& v, double x) { v.dblVal = x; }
};
template <>
struct ValueTraits<float> {
  static constexpr VARTYPE vt = VT_R4;
  static float from(const VARIANT& v) { return v.fltVal; }
  static void to(VARIANT& v, float x) { v.fltVal = x; }
};
template <>
struct ValueTraits<std::int32_t> {
  static constexpr VARTYPE vt = VT_I4;
  static std::int32_t from(const VARIANT& v) { return v.lVal; }
  static void to(VARIANT& v, std::int32_t x) { v.lVal = x; }
};
template <>
struct ValueTraits<std::int16_t> {
  static constexpr VARTYPE vt = VT_I2;
  static std::int16_t from(const VARIANT& v) { return v.iVal; }
  static void to(VARIANT& v, std::int16_t x) { v.iVal = x; }
};
template <>
struct ValueTraits<VARIANT_BOOL> {
  static constexpr VARTYPE vt = VT_BOOL;
  static VARIANT_BOOL from(const VARIANT& v) { return v.boolVal; }
  static void to(VARIANT& v, VARIANT_BOOL x) { v.boolVal = x; }
};
template <>
struct ValueTraits<BSTR> {
  static constexpr VARTYPE vt = VT_BSTR;
  static BSTR from(const VARIANT& v) { return v.bstrVal; }
  static void to(VARIANT& v, BSTR x) { v.bstrVal = x; }
};
template <>
struct ValueTraits<IUnknown*> {
  static constexpr VARTYPE vt = VT_UNKNOWN;
  static IUnknown* from(const VARIANT& v) { return v.punkVal; }
  static void to(VARIANT& v, IUnknown* x) { v.punkVal = x; }
};
template <>
struct ValueTraits<IDispatch*> {
  static constexpr VARTYPE vt = VT_DISPATCH;
  static IDispatch* from(const VARIANT& v) { return v.pdispVal; }
  static void to(VARIANT& v, IDispatch* x) { v.pdispVal = x; }
};
template <>
struct ValueTraits<SAFEARRAY*> {
  static constexpr VARTYPE vt = VT_ARRAY | VT_BOOL;  // the only array the interfaces pass
  static SAFEARRAY* from(const VARIANT& v) { return v.parray; }
  static void to(VARIANT& v, SAFEARRAY* x) { v.parray = x; }
};

// Typed interface pointers are results only (out or retval); inputs are
// declared as IUnknown* or IDispatch* and queried by the callee.
template <class I>
  requires(std::is_base_of_v<IUnknown, I> && !std::is_same_v<I, IUnknown> && !std::is_same_v<I, IDispatch>)
struct ValueTraits<I*> {
  static constexpr bool kIsDispatch = std::is_base_of_v<IDispatch, I>;
  static constexpr VARTYPE vt = kIsDispatch ? VT_DISPATCH : VT_UNKNOWN;
  static constexpr bool kOutOnly = true;
  static I* from(const VARIANT&) { return nullptr; }
  static void to(VARIANT& v, I* x) {
    if constexpr (kIsDispatch)
      v.pdispVal = x;
    else
      v.punkVal = x;
  }
};

template <class T>
constexpr bool isOutOnly = requires { ValueTraits<T>::kOutOnly; };

// Enumerations travel as 32-bit integers.
template <class E>
  requires std::is_enum_v<E>
struct ValueTraits<E> {
  static constexpr VARTYPE vt = VT_I4;
  static E from(const VARIANT& v) { return static_cast<E>(v.lVal); }
  static void to(VARIANT& v, E x) { v.lVal = static_cast<std::int32_t>(x); }
};

template <class T>
constexpr bool isValueType = requires { ValueTraits<T>::vt; };

// Argument conversion shared by every slot type (Dispatch.cpp).
HRESULT coerceArgument(VARIANT* caller, VARTYPE vt, VARIANT& into);
HRESULT storeOut(VARIANT* caller, VARIANT& value);  // transfers ownership of value
VARIANT* derefVariant(VARIANT* v);

// One parameter's storage during a call.
template <class T>
struct Slot;

template <class T>
  requires isValueType<T>
struct Slot<T> {
  static_assert(!isOutOnly<T>, "declare interface inputs as IUnknown* or IDispatch*");
  VARIANT m_value;
  BSTR m_borrowed = nullptr;
  bool m_borrow = false;
  HRESULT load(VARIANT* caller, const ParamInfo&) {
    if constexpr (std::is_same_v<T, BSTR>) {
      // A string argument is the caller's own buffer, not a copy: some
      // members change its bytes in place.
      VARIANT* v = derefVariant(caller);
      if (v && (v->vt & VT_TYPEMASK) == VT_BSTR && !(v->vt & VT_ARRAY)) {
        m_borrow = true;
        m_borrowed = (v->vt & VT_BYREF) ? *v->pbstrVal : v->bstrVal;
        return S_OK;
      }
    }
    return coerceArgument(caller, ValueTraits<T>::vt, m_value);
  }
  T get() {
    if constexpr (std::is_same_v<T, BSTR>)
      if (m_borrow) return m_borrowed;
    return ValueTraits<T>::from(m_value);
  }
  HRESULT finish(VARIANT*, VARIANT*, const ParamInfo&) { return S_OK; }
  ~Slot() { VariantClear(&m_value); }
};

template <>
struct Slot<VARIANT*> {
  VARIANT* m_p = nullptr;
  VARIANT m_empty;
  HRESULT load(VARIANT* caller, const ParamInfo& p) {
    m_p = (caller && p.dir != RetVal) ? derefVariant(caller) : &m_empty;
    return S_OK;
  }
  VARIANT* get() { return m_p; }
  HRESULT finish(VARIANT*, VARIANT* retval, const ParamInfo& p) {
    // A VARIANT result is written into our own slot; hand it to the caller.
    if (p.dir == RetVal && retval) {
      VariantClear(retval);
      *retval = m_empty;
      m_empty.vt = VT_EMPTY;
    }
    return S_OK;
  }
  ~Slot() { VariantClear(&m_empty); }
};

template <class T>
  requires(isValueType<T> && !isValueType<T*>)
struct Slot<T*> {
  VARIANT m_value;
  T m_local{};
  HRESULT load(VARIANT* caller, const ParamInfo& p) {
    if (p.dir == Out || p.dir == RetVal || !caller) return S_OK;
    if (HRESULT hr = coerceArgument(caller, ValueTraits<T>::vt, m_value); FAILED(hr)) return hr;
    m_local = ValueTraits<T>::from(m_value);
    m_value.vt = VT_EMPTY;  // ownership moved to m_local
    return S_OK;
  }
  T* get() { return &m_local; }
  HRESULT finish(VARIANT* caller, VARIANT* retval, const ParamInfo& p) {
    VARIANT out;
    out.vt = ValueTraits<T>::vt;
    ValueTraits<T>::to(out, m_local);
    m_local = T{};
    if (p.dir == RetVal) {
      if (retval) {
        VariantClear(retval);
        *retval = out;
        return S_OK;
      }
      VariantClear(&out);
      return S_OK;
    }
    return storeOut(caller, out);
  }
  ~Slot() {
    VARIANT leftover;
    leftover.vt = ValueTraits<T>::vt;
    ValueTraits<T>::to(leftover, m_local);
    VariantClear(&leftover);
  }
};

template <class T>
constexpr ParamInfo paramInfoFor(Direction dir) {
  if constexpr (std::is_pointer_v<T> && !std::is_same_v<T, BSTR> && !std::is_same_v<T, IUnknown*> &&
                !std::is_same_v<T, IDispatch*> && !std::is_same_v<T, SAFEARRAY*>) {
    if constexpr (std::is_same_v<T, VARIANT*>)
      return ParamInfo{VT_VARIANT, dir, true};
    else
      return ParamInfo{ValueTraits<std::remove_pointer_t<T>>::vt, dir == In ? InOut : dir, true};
  } else {
    return ParamInfo{ValueTraits<T>::vt, dir, false};
  }
}

HRESULT translateException();  // inside a catch: records the exception as the thread's error

template <class Primary, auto M>
struct Binder;

template <class Primary, class I, class... Args, HRESULT (I::*M)(Args...)>
struct Binder<Primary, M> {
  static constexpr std::size_t kCount = sizeof...(Args);

  static HRESULT invoke(void* self, VARIANT** args, VARIANT* retval, std::uint32_t* badArg, const ParamInfo* params) {
    std::tuple<Slot<Args>...> slots;
    HRESULT hr = S_OK;
    std::size_t position = 0;
    auto loadOne = [&](auto& slot, std::size_t i) {
      if (FAILED(hr)) return;
      VARIANT* arg = params[i].dir == RetVal ? nullptr : args[position++];
      hr = slot.load(arg, params[i]);
      if (FAILED(hr) && badArg) *badArg = static_cast<std::uint32_t>(position - 1);
    };
    [&]<std::size_t... Is>(std::index_sequence<Is...>) { (loadOne(std::get<Is>(slots), Is), ...); }(std::index_sequence_for<Args...>{});
    if (FAILED(hr)) return hr;
    I* target = static_cast<Primary*>(self);
    try {
      hr = [&]<std::size_t... Is>(std::index_sequence<Is...>) { return (target->*M)(std::get<Is>(slots).get()...); }(std::index_sequence_for<Args...>{});
    } catch (...) {
      return translateException();
    }
    if (FAILED(hr)) return hr;
    position = 0;
    HRESULT writeBack = S_OK;
    auto finishOne = [&](auto& slot, std::size_t i) {
      VARIANT* arg = params[i].dir == RetVal ? nullptr : args[position++];
      HRESULT h = slot.finish(arg, retval, params[i]);
      if (FAILED(h) && SUCCEEDED(writeBack)) writeBack = h;
    };
    [&]<std::size_t... Is>(std::index_sequence<Is...>) { (finishOne(std::get<Is>(slots), Is), ...); }(std::index_sequence_for<Args...>{});
    return FAILED(writeBack) ? writeBack : hr;
  }

  template <std::size_t... Is>
  static std::vector<ParamInfo> describe(const std::vector<Direction>& dirs, std::index_sequence<Is...>) {
    return {paramInfoFor<Args>(Is < dirs.size() ? dirs[Is] : In)...};
  }
};

}  // namespace detail

template <class Primary>
class InterfaceBuilder {
 public:
  InterfaceBuilder(std::string name, const IID& iid, std::string help) {
    m_info.name = std::move(name);
    m_info.iid = iid;
    m_info.help = std::move(help);
  }

  template <auto M>
  InterfaceBuilder& method(std::string name, std::initializer_list<Direction> dirs = {}, std::string help = {}) {
    return add<M>(std::move(name), MemberKind::Method, dirs, std::move(help));
  }
  template <auto M>
  InterfaceBuilder& propertyPut(std::string name, std::string help = {}) {
    return add<M>(std::move(name), MemberKind::PropertyPut, {In}, std::move(help));
  }
  template <auto M>
  InterfaceBuilder& propertyGet(std::string name, std::string help = {}) {
    return add<M>(std::move(name), MemberKind::PropertyGet, {RetVal}, std::move(help));
  }
  // Members of a base interface come first, in its order. Base interfaces
  // form a single chain, so a pointer to the derived interface is also a
  // pointer to each base.
  InterfaceBuilder& inherit(const InterfaceInfo& base) {
    for (const MemberInfo& m : base.members) {
      m_info.members.push_back(m);
      // keeps the base's numbering, which starts at 1 as ours does
    }
    return *this;
  }
  InterfaceInfo build() { return std::move(m_info); }

 private:
  DISPID nextDispid() const {
    DISPID highest = 0;
    for (const MemberInfo& m : m_info.members) highest = std::max(highest, m.dispid);
    return highest + 1;
  }

  template <auto M>
  InterfaceBuilder& add(std::string name, MemberKind kind, std::initializer_list<Direction> dirs, std::string help) {
    using B = detail::Binder<Primary, M>;
    MemberInfo m;
    m.name = std::move(name);
    m.kind = kind;
    m.dispid = nextDispid();
    // A property's get and put share one DISPID; the call's flags choose.
    if (kind != MemberKind::Method)
      if (const MemberInfo* twin = m_info.find(m.name); twin && twin->kind != MemberKind::Method && twin->kind != kind)
        m.dispid = twin->dispid;
    m.params = B::describe(std::vector<Direction>(dirs), std::make_index_sequence<B::kCount>{});
    m.help = help.empty() ? std::string(kind == MemberKind::Method ? "method " : "property ") + m.name : std::move(help);
    m.invoke = &invokeThunk<M>;
    m_info.members.push_back(std::move(m));
    return *this;
  }

  template <auto M>
  static HRESULT invokeThunk(const MemberInfo& member, void* self, VARIANT** args, VARIANT* retval,
                             std::uint32_t* badArg) {
    return detail::Binder<Primary, M>::invoke(self, args, retval, badArg, member.params.data());
  }

  InterfaceInfo m_info;
};

}  // namespace com
