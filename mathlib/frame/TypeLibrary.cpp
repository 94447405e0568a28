/*
 * Assembles one description of the library from the class table and shares it for the life of the
 * process. Registration data is derived from that description, so both list the same interfaces in
 * the same order.
 */
#include "mathlib/frame/TypeLibrary.h"

#include "mathlib/frame/ClassTable.h"
#include "mathlib/frame/CurvixInterfaces.h"
#include "mathlib/operations/Fft.h"

namespace curvix {

namespace {

TypeLibrary buildCurvixTypeLibrary() {
  TypeLibrary lib;
  lib.name = "CurvixLib";
  lib.helpString = "Curvix 1.0 Type Library";
  lib.libid = kCurvixLibId;
  lib.majorVersion = 1;
  lib.minorVersion = 0;
  lib.lcid = 0x0409;
  for (const CurvixClass& c : curvixClasses()) {
    const com::InterfaceInfo& info = c.describe();
    // Only the address of the interface description is kept, here and in the interface list, so
    // describe() must return an object that outlives the library.
    lib.classes.push_back({c.className, c.clsid, std::string(c.className) + " Class", &info});
    lib.interfaces.push_back(&info);
  }
  lib.enums.push_back({"PartOfFFTType",
                       {{"kFFTRealPart", kFFTRealPart},
                        {"kFFTImaginaryPart", kFFTImaginaryPart},
                        {"kFFTMagnitude", kFFTMagnitude}}});
  return lib;
}

}  // namespace

com::TypeLibRegistration TypeLibrary::registration() const {
  com::TypeLibRegistration r;
  r.libid = libid;
  r.majorVersion = majorVersion;
  r.minorVersion = minorVersion;
  r.lcid = lcid;
  r.helpString = helpString;
  for (const com::InterfaceInfo* info : interfaces) r.interfaces.emplace_back(info->name, info->iid);
  return r;
}

const TypeLibrary& curvixTypeLibrary() {
  // Built on the first call; C++ makes this initialisation safe when threads race for it.
  static const TypeLibrary lib = buildCurvixTypeLibrary();
  return lib;
}

}  // namespace curvix
