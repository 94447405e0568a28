#pragma once
// The automation object over one Browser, its class factory and its registration.
#include <memory>

#include "platform/automation/Object.h"
#include "platform/automation/Registrar.h"
#include "platform/browser/Browser.h"
#include "platform/browser/WebBrowserInterface.h"

namespace quorvex::browser {

class WebBrowserObject : public com::DispatchObject<WebBrowserObject, IWebBrowser, com::SupportsErrorInfo> {
 public:
  WebBrowserObject(std::unique_ptr<Browser> browser, com::ModuleCounter* module);

  com::HRESULT Navigate(com::BSTR* url) override;
  com::HRESULT get_Visible(com::VARIANT_BOOL* result) override;
  com::HRESULT put_Visible(com::VARIANT_BOOL visible) override;
  com::HRESULT get_ReadyState(std::int32_t* result) override;
  com::HRESULT SetFieldValue(std::int32_t* form, com::BSTR* field, com::BSTR* value) override;
  com::HRESULT FocusField(std::int32_t* form, com::BSTR* field) override;
  com::HRESULT SendKeys(com::BSTR* keys, com::VARIANT_BOOL* wait) override;
  com::HRESULT SubmitForm(std::int32_t* form) override;
  com::HRESULT get_HWND(com::BSTR* result) override;
  com::HRESULT BringToFront(com::VARIANT_BOOL* result) override;
  com::HRESULT get_LocationURL(com::BSTR* result) override;
  com::HRESULT get_LocationName(com::BSTR* result) override;
  com::HRESULT get_DocumentText(com::BSTR* result) override;
  com::HRESULT get_Headless(com::VARIANT_BOOL* result) override;
  com::HRESULT Quit() override;

  // Leaves a visible window to the user; closes everything else.
  ~WebBrowserObject() override;

 private:
  template <class Body>
  com::HRESULT frame(Body&& body);
  Browser& browser();

  std::unique_ptr<Browser> m_browser;
  bool m_visible = false;
};

// Creates WebBrowserObject: each CreateInstance launches a browser (settings read afresh).
class WebBrowserFactory : public com::ComObject<WebBrowserFactory, com::IClassFactory> {
 public:
  explicit WebBrowserFactory(com::ModuleCounter* module) : m_module(module) {}
  com::HRESULT CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) override;
  com::HRESULT LockServer(std::int32_t lock) override;

 private:
  com::ModuleCounter* m_module;
};

// What WebBrowser.so's registration writes.
com::ClassRegistration webBrowserRegistration();

// Offers the class in this process (for programs and tests that link the browser directly).
void registerWebBrowserInProcess();

}  // namespace quorvex::browser
