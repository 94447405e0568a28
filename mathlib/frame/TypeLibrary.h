#pragma once
// The library's type library: the description of its classes, interfaces
// and enumeration that IDispatch calls are served from (each interface's
// member table) and that registration records.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "platform/automation/Dispatch.h"
#include "platform/automation/Registrar.h"

namespace curvix {

struct TypeLibraryClass {
  std::string name;
  com::CLSID clsid;
  std::string help;                          // "<class> Class"
  const com::InterfaceInfo* defaultInterface;
};

struct TypeLibraryEnum {
  std::string name;
  std::vector<std::pair<std::string, std::int32_t>> values;
};

struct TypeLibrary {
  std::string name;
  std::string helpString;
  com::GUID libid;
  int majorVersion = 1;
  int minorVersion = 0;
  com::LCID lcid = 0;
  std::vector<TypeLibraryClass> classes;              // in class-table order
  std::vector<const com::InterfaceInfo*> interfaces;  // help "<interface> Interface"
  std::vector<TypeLibraryEnum> enums;

  com::TypeLibRegistration registration() const;
};

// CurvixLib 1.0, locale 0x0409.
const TypeLibrary& curvixTypeLibrary();

}  // namespace curvix
