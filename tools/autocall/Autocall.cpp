#include "tools/autocall/Autocall.h"

#include <exception>
#include <limits>

#include "lumeris/host/HostClasses.h"
#include "lumeris/host/MemoryXYData.h"
#include "platform/automation/Activation.h"
#include "platform/automation/Dispatch.h"
#include "platform/automation/ErrorInfo.h"
#include "tools/autocall/Arguments.h"
#include "tools/autocall/Text.h"

namespace quorvex::autocall {

using namespace com;

namespace {

std::string formatString(BSTR s, bool hex) { return hex ? lowerHexOf(bytesOf(s)) : utf8FromBstr(s); }

std::string formatObject(IUnknown* object) {
  if (!object) return "null";
  ComPtr<ITypeDescription> description;
  object->QueryInterface(ITypeDescription::kIID, description.putVoid());
  const InterfaceInfo* info = description ? description->GetInterfaceInfo() : nullptr;
  return info ? "(object " + info->name + ")" : "(object)";
}

std::string formatElement(const SAFEARRAY* array, std::uint32_t i, bool hex) {
  switch (array->vt) {
    case VT_BOOL: return static_cast<const VARIANT_BOOL*>(array->data)[i] ? "True" : "False";
    case VT_I2: return std::to_string(static_cast<const std::int16_t*>(array->data)[i]);
    case VT_I4: return std::to_string(static_cast<const std::int32_t*>(array->data)[i]);
    case VT_R4: return formatNumber(static_cast<const float*>(array->data)[i]);
    case VT_R8: return formatNumber(static_cast<const double*>(array->data)[i]);
    case VT_BSTR: return formatString(static_cast<const BSTR*>(array->data)[i], hex);
    default: return "?";
  }
}

// What a failure means beyond its HRESULT (which argument, which module) goes
// to the error stream, so that the HRESULT lines on stdout keep their form.
void printHint(std::ostream& err, const std::string& hint) {
  if (!hint.empty()) err << "autocall: " << hint << "\n";
}

// The runtime's own account of a failure (which module, why), when the
// thread holds one that says more than the system text.
std::string threadErrorText(HRESULT hr) {
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return {};
  const std::string text = ComError(hr, info).description();
  return text == messageForHResult(hr) ? std::string() : text;
}

int reportFailure(std::ostream& out, HRESULT hr, const std::string& description, const std::string& source) {
  out << "HRESULT " << hresultHex(hr) << "\n" << description << "\n" << source << "\n";
  return kCallFailed;
}

int reportSystemFailure(std::ostream& out, std::ostream& err, HRESULT hr, const std::string& hint) {
  printHint(err, hint);
  return reportFailure(out, hr, messageForHResult(hr), "");
}

// An `out` written where the member returns its value (an out, retval
// parameter) names that result's place; it is not passed as an argument.
void dropRetvalPlaceholders(const MemberInfo& member, std::vector<std::unique_ptr<Argument>>& arguments) {
  std::vector<std::unique_ptr<Argument>> kept;
  std::size_t next = 0;
  for (const ParamInfo& p : member.params) {
    if (next >= arguments.size()) break;
    if (p.dir == RetVal) {
      if (arguments[next]->isOutSlot()) ++next;
      continue;
    }
    kept.push_back(std::move(arguments[next++]));
  }
  while (next < arguments.size()) kept.push_back(std::move(arguments[next++]));
  arguments = std::move(kept);
}

// One argument as passed: its value, and whether the member gets a
// reference to it (out and in/out parameters) whose value is printed.
struct Binding {
  Variant value;
  bool byReference = false;
  bool printed = false;  // written as `out` on the command line
};

VARIANT referenceTo(Variant& value, const ParamInfo* declared) {
  VARIANT ref;
  if (!declared || declared->vt == VT_VARIANT || value.vt == VT_EMPTY || value.vt == VT_NULL) {
    // A VARIANT parameter gets a reference to a whole VARIANT, as does a
    // value that only a VARIANT can hold (an undeclared `out`, Null).
    ref.vt = VT_BYREF | VT_VARIANT;
    ref.pvarVal = &value;
  } else {
    ref.vt = VT_BYREF | value.vt;
    ref.byref = &value.dblVal;  // every member of the value union starts here
  }
  return ref;
}

}  // namespace

std::string formatValue(const VARIANT& value, bool hex) {
  if (value.vt == (VT_BYREF | VT_VARIANT)) return value.pvarVal ? formatValue(*value.pvarVal, hex) : "";
  if (value.vt & VT_BYREF) {
    Variant plain;
    if (FAILED(VariantChangeType(&plain, &value, value.vt & ~VT_BYREF))) return "?";
    return formatValue(plain, hex);
  }
  if (value.vt & VT_ARRAY) {
    std::string text;
    if (!value.parray) return text;
    for (std::uint32_t i = 0; i < value.parray->count; ++i) {
      if (i) text += ' ';
      text += formatElement(value.parray, i, hex);
    }
    return text;
  }
  switch (value.vt) {
    case VT_EMPTY: return "";
    case VT_NULL: return "null";
    case VT_I2: return std::to_string(value.iVal);
    case VT_I4: return std::to_string(value.lVal);
    case VT_R4: return formatNumber(value.fltVal);
    case VT_R8: return formatNumber(value.dblVal);
    case VT_BOOL: return value.boolVal ? "True" : "False";
    case VT_BSTR: return formatString(value.bstrVal, hex);
    case VT_ERROR: return "error " + hresultHex(value.scode);
    case VT_UNKNOWN:
    case VT_DISPATCH: return formatObject(value.punkVal);
    default: return "(" + variantTypeName(value.vt) + ")";
  }
}

int runAutocall(const std::vector<std::string>& arguments, std::ostream& out, std::ostream& err) {
  // xy: objects, and members that create host spectra themselves, find the
  // host's in-memory classes as they would inside the workstation.
  lumeris::host::registerHostClasses();

  CommandLine line;
  try {
    line = parseCommandLine(arguments);
    if (line.help) {
      out << usageText();
      return kSucceeded;
    }
    for (auto& argument : line.arguments) argument->load();
  } catch (const UsageError& e) {
    err << "autocall: " << e.what() << "\n" << usageText();
    return kBadCommandLine;
  }

  SetErrorInfo(0, nullptr);
  CLSID clsid;
  if (HRESULT hr = CLSIDFromProgID(line.progId, &clsid); FAILED(hr)) {
    const std::string reason = threadErrorText(hr);
    return reportSystemFailure(out, err, hr,
                               "no class is registered as \"" + line.progId + "\"" + (reason.empty() ? "" : ": " + reason));
  }
  ComPtr<IUnknown> object;
  if (HRESULT hr = CoCreateInstance(clsid, nullptr, CLSCTX_INPROC_SERVER, IUnknown::kIID, object.putVoid()); FAILED(hr))
    return reportSystemFailure(out, err, hr, threadErrorText(hr));
  ComPtr<IDispatch> dispatch = object.as<IDispatch>();
  if (!dispatch)
    return reportSystemFailure(out, err, E_NOINTERFACE, "the object " + line.progId + " cannot be called by name");
  ComPtr<ITypeDescription> description = object.as<ITypeDescription>();
  const InterfaceInfo* info = description ? description->GetInterfaceInfo() : nullptr;

  const std::u16string wideName = utf16FromUtf8(line.method);
  const OLECHAR* names[] = {wideName.c_str()};
  DISPID dispid = DISPID_UNKNOWN;
  if (HRESULT hr = dispatch->GetIDsOfNames(GUID_NULL, names, 1, LOCALE_USER_DEFAULT, &dispid); FAILED(hr))
    return reportSystemFailure(out, err, hr, line.progId + " has no member \"" + line.method + "\"");
  const MemberInfo* member = info ? info->find(dispid) : nullptr;

  // The parameters the command line fills, first to last (retval excluded).
  std::vector<const ParamInfo*> inputs;
  if (member)
    for (const ParamInfo& p : member->params)
      if (p.dir != RetVal) inputs.push_back(&p);
  if (member) dropRetvalPlaceholders(*member, line.arguments);

  const std::size_t count = line.arguments.size();
  std::vector<Binding> bindings(count);
  for (std::size_t i = 0; i < count; ++i) {
    Argument& argument = *line.arguments[i];
    const ParamInfo* declared = i < inputs.size() ? inputs[i] : nullptr;
    try {
      bindings[i].value = argument.value(declared);
    } catch (const ArgumentError& e) {
      return reportSystemFailure(out, err, e.hr(), "argument " + std::to_string(i + 1) + ": " + e.what());
    }
    bindings[i].byReference =
        declared ? (declared->dir == Out || declared->dir == InOut) && declared->byPointer : argument.isOutSlot();
    bindings[i].printed = argument.isOutSlot();
  }

  // DISPPARAMS holds the arguments last to first.
  std::vector<VARIANT> passed(count);
  for (std::size_t i = 0; i < count; ++i) {
    Binding& b = bindings[i];
    const ParamInfo* declared = i < inputs.size() ? inputs[i] : nullptr;
    passed[count - 1 - i] = b.byReference ? referenceTo(b.value, declared) : static_cast<VARIANT>(b.value);
  }
  DISPPARAMS params;
  params.rgvarg = passed.empty() ? nullptr : passed.data();
  params.cArgs = static_cast<std::uint32_t>(count);
  DISPID putId = DISPID_PROPERTYPUT;
  std::uint16_t flags = DISPATCH_METHOD | DISPATCH_PROPERTYGET;
  if (member && member->kind == MemberKind::PropertyPut) {
    flags = DISPATCH_PROPERTYPUT;
    params.rgdispidNamedArgs = &putId;
    params.cNamedArgs = 1;
  } else if (member && member->kind == MemberKind::Method) {
    flags = DISPATCH_METHOD;
  }

  Variant result;
  EXCEPINFO exception;
  constexpr std::uint32_t kNoArgument = std::numeric_limits<std::uint32_t>::max();
  std::uint32_t argErr = kNoArgument;
  const HRESULT hr = dispatch->Invoke(dispid, GUID_NULL, LOCALE_USER_DEFAULT, flags, &params, &result, &exception, &argErr);
  if (hr == DISP_E_EXCEPTION) {
    const HRESULT code = exception.scode != S_OK ? exception.scode : DISP_E_EXCEPTION;
    const std::string text = exception.bstrDescription ? utf8FromBstr(exception.bstrDescription) : messageForHResult(code);
    const std::string source = utf8FromBstr(exception.bstrSource);
    clearExcepInfo(&exception);
    return reportFailure(out, code, text, source);
  }
  clearExcepInfo(&exception);
  if (FAILED(hr)) {
    std::string hint;
    if (argErr < count) {
      // argErr counts from the last argument.
      const std::size_t position = count - argErr;
      const ParamInfo* declared = position - 1 < inputs.size() ? inputs[position - 1] : nullptr;
      hint = "argument " + std::to_string(position) + " (" + line.arguments[position - 1]->text() + ") cannot be passed" +
             (declared ? " as " + variantTypeName(declared->vt) : std::string());
    } else if (hr == DISP_E_BADPARAMCOUNT && member) {
      hint = line.method + " takes " + std::to_string(inputs.size()) + " argument(s), got " + std::to_string(count);
    }
    return reportSystemFailure(out, err, hr, hint);
  }

  for (auto& argument : line.arguments) {
    try {
      argument->finish();
    } catch (const std::exception& e) {
      err << "autocall: " << e.what() << "\n";
      return kCallFailed;
    }
  }

  if (member) {
    std::size_t position = 0;
    for (const ParamInfo& p : member->params) {
      if (p.dir == RetVal) {
        out << formatValue(result, line.hex) << "\n";
        continue;
      }
      // Only the places written as `out` are printed: an in/out parameter given a value
      // still gets a reference (the member may change it), but the caller asked for no output.
      if (position < count && bindings[position].printed)
        out << formatValue(bindings[position].value, line.hex) << "\n";
      ++position;
    }
  } else {
    for (const Binding& b : bindings)
      if (b.printed) out << formatValue(b.value, line.hex) << "\n";
    if (result.vt != VT_EMPTY) out << formatValue(result, line.hex) << "\n";
  }
  return kSucceeded;
}

}  // namespace quorvex::autocall
