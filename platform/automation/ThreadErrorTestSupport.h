#pragma once
// For tests only: the thread's error object as plain values.
#include <string>

#include "platform/automation/Bstr.h"
#include "platform/automation/ErrorInfo.h"

namespace com::test {

struct ThreadError {
  bool present = false;
  std::string description;
  std::string source;
  GUID guid{};
};

// Takes the thread's error object (and clears it); `present` is false when there is none.
inline ThreadError takeThreadError() {
  ThreadError e;
  ComPtr<IErrorInfo> info;
  if (GetErrorInfo(0, info.put()) != S_OK || !info) return e;
  e.present = true;
  Bstr text;
  info->GetDescription(text.put());
  e.description = text.utf8();
  info->GetSource(text.put());
  e.source = text.utf8();
  info->GetGUID(&e.guid);
  return e;
}

}  // namespace com::test
