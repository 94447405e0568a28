#pragma once
// The scriptable browser as an automation object: what a client includes to create and drive it
// (com::createInstance<browser::IWebBrowser>(browser::kWebBrowserProgId)).
//
// Creating the object starts a browser with a new window (settings: BrowserSettings.h); creation
// fails, with an error object saying why, when the driver or the browser cannot be found or
// started. The window outlives the object when it was made visible and is not headless: releasing
// the last reference then stops only the driver and leaves the window to the user. Otherwise,
// and always after Quit, the release closes everything.
//
// Failures of the methods are E_FAIL with an error object whose description says what went wrong
// and whose source is the ProgID.
#include "platform/automation/Dispatch.h"

namespace quorvex::browser {

struct IWebBrowser : com::IDispatch {
  using Base = com::IDispatch;
  static constexpr com::IID kIID = com::guidOf("{5C0B2E9A-7F3D-4A61-9E2B-8D4C1F6A3B70}");
  // Starts loading the address; ReadyState follows the page.
  virtual com::HRESULT Navigate(com::BSTR* url) = 0;
  virtual com::HRESULT get_Visible(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT put_Visible(com::VARIANT_BOOL visible) = 0;
  // 0 until the new page replaced the old one, 1 loading, 3 interactive, 4 complete.
  virtual com::HRESULT get_ReadyState(std::int32_t* result) = 0;
  // The named field of form number `form` (0 = the page's first form).
  virtual com::HRESULT SetFieldValue(std::int32_t* form, com::BSTR* field, com::BSTR* value) = 0;
  virtual com::HRESULT FocusField(std::int32_t* form, com::BSTR* field) = 0;
  // Keystroke notation (Keystrokes.h) typed into the focused element; wait False returns before
  // the keys are delivered.
  virtual com::HRESULT SendKeys(com::BSTR* keys, com::VARIANT_BOOL* wait) = 0;
  virtual com::HRESULT SubmitForm(std::int32_t* form) = 0;
  // The window's handle, as the foreground request takes it.
  virtual com::HRESULT get_HWND(com::BSTR* result) = 0;
  virtual com::HRESULT BringToFront(com::VARIANT_BOOL* result) = 0;
  virtual com::HRESULT get_LocationURL(com::BSTR* result) = 0;
  // The page's title.
  virtual com::HRESULT get_LocationName(com::BSTR* result) = 0;
  // The page's visible text.
  virtual com::HRESULT get_DocumentText(com::BSTR* result) = 0;
  virtual com::HRESULT get_Headless(com::VARIANT_BOOL* result) = 0;
  // Closes the window and stops the driver; later calls fail.
  virtual com::HRESULT Quit() = 0;
  static const com::InterfaceInfo& describe();
};

inline constexpr com::CLSID kWebBrowserClsid = com::guidOf("{8E1F4C27-3B6A-4D95-A0C8-5F2E7B9D1C46}");
inline constexpr const char* kWebBrowserProgId = "QuorvexPlatform.WebBrowser.1";
inline constexpr const char* kWebBrowserVersionIndependentProgId = "QuorvexPlatform.WebBrowser";

}  // namespace quorvex::browser
