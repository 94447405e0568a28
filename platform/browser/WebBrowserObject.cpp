/*
 * Turns automation calls into calls on one Browser and turns C++ exceptions into HRESULTs with an
 * error object. A method runs its body inside frame(), checks its pointers with require() and
 * reaches the window through browser(), which throws once Quit has dropped it. The factory
 * launches the Browser and hands it over to a new object, which owns it from then on. How the
 * window ends depends on m_visible, which put_Visible records and the destructor reads.
 */
#include "platform/browser/WebBrowserObject.h"

#include <new>

namespace quorvex::browser {

const com::InterfaceInfo& IWebBrowser::describe() {
  using namespace com;
  // Built on the first call and shared afterwards. The braces give one direction per parameter,
  // three for SetFieldValue, so a changed signature needs its entry changed too. BringToFront
  // marks its only parameter RetVal, which makes it the call's result.
  static const InterfaceInfo info =
      InterfaceBuilder<IWebBrowser>("IWebBrowser", kIID, "Scriptable browser window over WebDriver")
          .method<&IWebBrowser::Navigate>("Navigate", {InOut})
          .propertyGet<&IWebBrowser::get_Visible>("Visible")
          .propertyPut<&IWebBrowser::put_Visible>("Visible")
          .propertyGet<&IWebBrowser::get_ReadyState>("ReadyState")
          .method<&IWebBrowser::SetFieldValue>("SetFieldValue", {InOut, InOut, InOut})
          .method<&IWebBrowser::FocusField>("FocusField", {InOut, InOut})
          .method<&IWebBrowser::SendKeys>("SendKeys", {InOut, InOut})
          .method<&IWebBrowser::SubmitForm>("SubmitForm", {InOut})
          .propertyGet<&IWebBrowser::get_HWND>("HWND")
          .method<&IWebBrowser::BringToFront>("BringToFront", {RetVal})
          .propertyGet<&IWebBrowser::get_LocationURL>("LocationURL")
          .propertyGet<&IWebBrowser::get_LocationName>("LocationName")
          .propertyGet<&IWebBrowser::get_DocumentText>("DocumentText")
          .propertyGet<&IWebBrowser::get_Headless>("Headless")
          .method<&IWebBrowser::Quit>("Quit", {})
          .build();
  return info;
}

WebBrowserObject::WebBrowserObject(std::unique_ptr<Browser> browser, com::ModuleCounter* module)
    : DispatchObject(module), m_browser(std::move(browser)) {}

WebBrowserObject::~WebBrowserObject() {
  // Empty after a successful Quit, which has closed the browser already.
  if (!m_browser) return;
  try {
    // Both conditions are needed: a headless browser that a client marked visible has no window
    // the user could close, so it is quit like a hidden one.
    if (m_visible && !m_browser->headless())
      m_browser->detach();
    else
      m_browser->quit();
  } catch (...) {
    // Nothing may leave a release; the Browser has ended what it could not stop cleanly.
  }
}

// Runs the body and maps its outcome: S_OK on return, E_OUTOFMEMORY or E_FAIL on an exception,
// with the text left as the thread's error. The bad_alloc handler has to come first, because the
// std::exception handler would catch it as well.
template <class Body>
com::HRESULT WebBrowserObject::frame(Body&& body) {
  try {
    body();
    return com::S_OK;
  } catch (const std::bad_alloc&) {
    com::setThreadError("Out of memory.", kWebBrowserProgId, IWebBrowser::kIID);
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    com::setThreadError(e.what(), kWebBrowserProgId, IWebBrowser::kIID);
    return com::E_FAIL;
  }
}

// The one place that dereferences m_browser. After Quit it throws, and frame() turns that into
// E_FAIL with this text.
Browser& WebBrowserObject::browser() {
  if (!m_browser) throw BrowserError("The browser window has been closed (Quit).");
  return *m_browser;
}

namespace {
// Throws instead of returning a code, so a null argument reaches the client as E_FAIL with a
// description, like other failures inside frame().
void require(const void* pointer) {
  if (!pointer) throw std::invalid_argument("A required argument pointer is null.");
}
}  // namespace

com::HRESULT WebBrowserObject::Navigate(com::BSTR* url) {
  return frame([&] {
    require(url);
    browser().navigate(com::utf8FromBstr(*url));
  });
}

com::HRESULT WebBrowserObject::get_Visible(com::VARIANT_BOOL* result) {
  return frame([&] {
    require(result);
    *result = com::toVariantBool(m_visible);
  });
}

com::HRESULT WebBrowserObject::put_Visible(com::VARIANT_BOOL visible) {
  return frame([&] {
    // Called only for its check: setting the property after Quit fails instead of changing the
    // flag.
    browser();
    // Anything but zero counts as true, so a client passing 1 gets the same as one passing -1.
    m_visible = visible != com::VARIANT_FALSE;
  });
}

com::HRESULT WebBrowserObject::get_ReadyState(std::int32_t* result) {
  return frame([&] {
    require(result);
    *result = browser().readyState();
  });
}

com::HRESULT WebBrowserObject::SetFieldValue(std::int32_t* form, com::BSTR* field, com::BSTR* value) {
  return frame([&] {
    // All three pointers are checked before the next line dereferences the first of them.
    require(form), require(field), require(value);
    browser().setFieldValue(*form, com::utf8FromBstr(*field), com::utf8FromBstr(*value));
  });
}

com::HRESULT WebBrowserObject::FocusField(std::int32_t* form, com::BSTR* field) {
  return frame([&] {
    require(form), require(field);
    browser().focusField(*form, com::utf8FromBstr(*field));
  });
}

com::HRESULT WebBrowserObject::SendKeys(com::BSTR* keys, com::VARIANT_BOOL* wait) {
  return frame([&] {
    require(keys), require(wait);
    browser().sendKeys(com::utf8FromBstr(*keys), *wait != com::VARIANT_FALSE);
  });
}

com::HRESULT WebBrowserObject::SubmitForm(std::int32_t* form) {
  return frame([&] {
    require(form);
    browser().submitForm(*form);
  });
}

com::HRESULT WebBrowserObject::get_HWND(com::BSTR* result) {
  return frame([&] {
    require(result);
    *result = com::bstrFromUtf8(browser().windowHandle());
  });
}

com::HRESULT WebBrowserObject::BringToFront(com::VARIANT_BOOL* result) {
  return frame([&] {
    require(result);
    *result = com::toVariantBool(browser().bringToFront());
  });
}

com::HRESULT WebBrowserObject::get_LocationURL(com::BSTR* result) {
  return frame([&] {
    require(result);
    *result = com::bstrFromUtf8(browser().locationUrl());
  });
}

com::HRESULT WebBrowserObject::get_LocationName(com::BSTR* result) {
  return frame([&] {
    require(result);
    *result = com::bstrFromUtf8(browser().title());
  });
}

com::HRESULT WebBrowserObject::get_DocumentText(com::BSTR* result) {
  return frame([&] {
    require(result);
    *result = com::bstrFromUtf8(browser().bodyText());
  });
}

com::HRESULT WebBrowserObject::get_Headless(com::VARIANT_BOOL* result) {
  return frame([&] {
    require(result);
    *result = com::toVariantBool(browser().headless());
  });
}

com::HRESULT WebBrowserObject::Quit() {
  return frame([&] {
    browser().quit();
    // Comes after quit() has returned: if that throws, the pointer stays set and the destructor
    // gets another chance to end the browser.
    m_browser.reset();
  });
}

com::HRESULT WebBrowserFactory::CreateInstance(com::IUnknown* outer, com::REFIID iid, void** object) {
  if (!object) return com::E_POINTER;
  *object = nullptr;
  // The object cannot become part of an outer one, and this is settled before a browser is started
  // for nothing.
  if (outer) return com::CLASS_E_NOAGGREGATION;
  try {
    // The launch comes first, so when it throws there is no object yet and the handlers below
    // report why.
    auto created = WebBrowserObject::create(Browser::launch(readBrowserSettings()), m_module);
    // If the interface is refused, the local reference is the last one; its release destroys the
    // object, and as m_visible is still false the new browser is quit.
    return created->QueryInterface(iid, object);
  } catch (const std::bad_alloc&) {
    return com::E_OUTOFMEMORY;
  } catch (const std::exception& e) {
    com::setThreadError(e.what(), kWebBrowserProgId, IWebBrowser::kIID);
    return com::E_FAIL;
  }
}

com::HRESULT WebBrowserFactory::LockServer(std::int32_t lock) {
  // A factory made with a null counter, as for in-process use, has no library to keep loaded, so
  // locking succeeds without effect.
  if (!m_module) return com::S_OK;
  if (lock)
    m_module->lock();
  else
    m_module->unlock();
  return com::S_OK;
}

// Registering and unregistering both take their data from here, so what one writes is what the
// other looks for.
com::ClassRegistration webBrowserRegistration() {
  return com::ClassRegistration{kWebBrowserClsid, kWebBrowserProgId, kWebBrowserVersionIndependentProgId,
                                "WebBrowser Class", "Apartment", std::nullopt};
}

void registerWebBrowserInProcess() {
  // Static, so the raw pointer passed below stays valid after this function returns; repeated
  // calls offer the same factory again.
  static const com::ComPtr<WebBrowserFactory> factory = WebBrowserFactory::create(nullptr);
  com::registerProcessClass(kWebBrowserClsid, kWebBrowserProgId, factory.get());
  com::registerProcessClass(kWebBrowserClsid, kWebBrowserVersionIndependentProgId, factory.get());
}

}  // namespace quorvex::browser
