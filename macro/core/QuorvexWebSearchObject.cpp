/*
 * Puts the web search functions behind an automation class. Every method runs its body through
 * frame(), which hands it to macroFrame with the class's ProgID and interface id. Inside, the body
 * first checks its pointers, then turns the automation types into C++ ones, calls the
 * QuorvexWebSearch function of the same name and writes the answer back through the result
 * pointer. The class adds no fields of its own, so what carries over from one call to the next is
 * the stored settings, not the object.
 */
#include "macro/core/QuorvexWebSearchObject.h"

#include "macro/core/QuorvexWebSearch.h"
#include "macro/settings/AutomationFrame.h"
#include "macro/settings/MacroModule.h"

namespace macro {

// Lists for the automation runtime the name and parameter directions of each method. The lists
// follow the C++ parameter order, with RetVal last where there is a result, so a changed signature
// in the interface needs the same change here.
const com::InterfaceInfo& IQuorvexWebSearch::describe() {
  using namespace com;
  // A local static: built on the first call, once even when several threads arrive together, and
  // alive until the program ends, so the returned reference stays valid.
  static const InterfaceInfo info =
      InterfaceBuilder<IQuorvexWebSearch>("IQuorvexWebSearch", kIID, "IQuorvexWebSearch Interface")
          .method<&IQuorvexWebSearch::IsQuorvexOnThisComputer>("IsQuorvexOnThisComputer", {RetVal})
          .method<&IQuorvexWebSearch::GetWebSearchLocation>("GetWebSearchLocation", {RetVal})
          .method<&IQuorvexWebSearch::IsQuorvexLocation>("IsQuorvexLocation", {InOut, RetVal})
          .method<&IQuorvexWebSearch::IsQuorvexServerSelected>("IsQuorvexServerSelected", {RetVal})
          .method<&IQuorvexWebSearch::GetSearchURL>("GetSearchURL", {InOut, RetVal})
          .method<&IQuorvexWebSearch::BuildSearchURL>("BuildSearchURL", {InOut, InOut, InOut, InOut, RetVal})
          .method<&IQuorvexWebSearch::NormaliseQuorvexURL>("NormaliseQuorvexURL", {InOut, InOut, RetVal})
          .method<&IQuorvexWebSearch::GetQuorvexOptionsURL>("GetQuorvexOptionsURL", {InOut, InOut, RetVal})
          .method<&IQuorvexWebSearch::OpenExplorerWindow>("OpenExplorerWindow", {InOut, InOut, InOut})
          .build();
  return info;
}

QuorvexWebSearchObject::QuorvexWebSearchObject() : DispatchObject(&macroModule()) {}

// The template is defined in this source file because all its callers are here. The bodies capture
// the method's parameters by reference and are of use only while that method is still running.
template <class Body>
com::HRESULT QuorvexWebSearchObject::frame(Body&& body) {
  return macroFrame(kQuorvexWebSearchProgId, IQuorvexWebSearch::kIID, std::forward<Body>(body));
}

com::HRESULT QuorvexWebSearchObject::IsQuorvexOnThisComputer(com::VARIANT_BOOL* result) {
  return frame([&] {
    // Stands before the first dereference in this and every other body, and has to stay there.
    requirePointers(result);
    *result = com::toVariantBool(QuorvexWebSearch::IsQuorvexOnThisComputer());
  });
}

com::HRESULT QuorvexWebSearchObject::GetWebSearchLocation(std::int32_t* result) {
  return frame([&] {
    requirePointers(result);
    *result = QuorvexWebSearch::GetWebSearchLocation();
  });
}

// The location comes by reference but is only read; the caller's variable keeps its value.
com::HRESULT QuorvexWebSearchObject::IsQuorvexLocation(std::int32_t* location, com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(location, result);
    *result = com::toVariantBool(QuorvexWebSearch::IsQuorvexLocation(*location));
  });
}

com::HRESULT QuorvexWebSearchObject::IsQuorvexServerSelected(com::VARIANT_BOOL* result) {
  return frame([&] {
    requirePointers(result);
    *result = com::toVariantBool(QuorvexWebSearch::IsQuorvexServerSelected());
  });
}

// The flag is compared with VARIANT_FALSE, so a caller's 1 selects the MS/MS form just as
// VARIANT_TRUE (-1) does.
com::HRESULT QuorvexWebSearchObject::GetSearchURL(com::VARIANT_BOOL* isMSMSSearch, com::BSTR* result) {
  return frame([&] {
    requirePointers(isMSMSSearch, result);
    *result = com::bstrFromUtf8(QuorvexWebSearch::GetSearchURL(*isMSMSSearch != com::VARIANT_FALSE));
  });
}

// Both addresses are converted into strings of this call, so the caller's own stay as they were
// although the table marks them InOut. NormaliseQuorvexURL below is the one method that writes an
// argument back.
com::HRESULT QuorvexWebSearchObject::BuildSearchURL(std::int32_t* location, com::BSTR* intranetAddress,
                                                    com::BSTR* prospectorAddress, com::VARIANT_BOOL* isMSMSSearch,
                                                    com::BSTR* result) {
  return frame([&] {
    requirePointers(location, intranetAddress, prospectorAddress, isMSMSSearch, result);
    *result = com::bstrFromUtf8(QuorvexWebSearch::BuildSearchURL(*location, com::utf8FromBstr(*intranetAddress),
                                                                 com::utf8FromBstr(*prospectorAddress),
                                                                 *isMSMSSearch != com::VARIANT_FALSE));
  });
}

com::HRESULT QuorvexWebSearchObject::NormaliseQuorvexURL(com::BSTR* address, com::VARIANT_BOOL* isMSMSSearch,
                                                         com::BSTR* result) {
  return frame([&] {
    requirePointers(address, isMSMSSearch, result);
    // A working copy, because the function rewrites the string it is given.
    std::string text = com::utf8FromBstr(*address);
    const std::string normalised = QuorvexWebSearch::NormaliseQuorvexURL(text, *isMSMSSearch != com::VARIANT_FALSE);
    // Holds the same text as the new *address, yet is a string of its own: a BSTR has one owner,
    // and the caller frees the argument and the result separately.
    com::BSTR newResult = com::bstrFromUtf8(normalised);
    // The argument is in and out: the caller's variable holds the normalised address afterwards.
    com::SysFreeString(*address);
    *address = com::bstrFromUtf8(text);
    *result = newResult;
  });
}

// Location 3 makes the function throw, and then *result is not written.
com::HRESULT QuorvexWebSearchObject::GetQuorvexOptionsURL(std::int32_t* location, com::BSTR* intranetAddress,
                                                          com::BSTR* result) {
  return frame([&] {
    requirePointers(location, intranetAddress, result);
    *result = com::bstrFromUtf8(QuorvexWebSearch::GetQuorvexOptionsURL(*location, com::utf8FromBstr(*intranetAddress)));
  });
}

// Calls the overload without an Abandoned function, so a script has no way to give up early: the
// call ends when the form is filled, a step fails or the page-load limit has passed.
com::HRESULT QuorvexWebSearchObject::OpenExplorerWindow(com::BSTR* title, com::BSTR* queryFile,
                                                        com::VARIANT_BOOL* isMSMSSearch) {
  return frame([&] {
    requirePointers(title, queryFile, isMSMSSearch);
    QuorvexWebSearch::OpenExplorerWindow(com::utf8FromBstr(*title), com::utf8FromBstr(*queryFile),
                                         *isMSMSSearch != com::VARIANT_FALSE);
  });
}

}  // namespace macro
