/*
 * Sends one WebDriver command per call over a reused curl handle and returns the "value" of the
 * JSON answer. The public calls differ only in verb and body and meet in request(), which holds
 * the mutex for the whole exchange. Failures are sorted in order: no answer, no JSON, a WebDriver
 * error, then a bare HTTP error status.
 */
#include "platform/browser/WebDriverClient.h"

#include <curl/curl.h>

#include <mutex>

namespace quorvex::browser {
namespace {

// curl may deliver an answer in several pieces, so each is appended. Returning any other number
// than the bytes received would make curl abort the transfer.
std::size_t appendBody(char* data, std::size_t size, std::size_t count, void* target) {
  static_cast<std::string*>(target)->append(data, size * count);
  return size * count;
}

void initialiseCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

WebDriverClient::WebDriverClient(int port) : m_port(port) {
  initialiseCurlOnce();
  m_curl = curl_easy_init();
  if (!m_curl) throw BrowserError("Cannot create an HTTP client for the WebDriver server.");
}

WebDriverClient::~WebDriverClient() { curl_easy_cleanup(static_cast<CURL*>(m_curl)); }

nlohmann::json WebDriverClient::get(std::string_view path, std::chrono::milliseconds timeout) {
  return request("GET", path, nullptr, timeout);
}

nlohmann::json WebDriverClient::post(std::string_view path, const nlohmann::json& body, std::chrono::milliseconds timeout) {
  // Kept in a local because curl does not copy the body: the text must live until request()
  // returns.
  const std::string text = body.dump();
  return request("POST", path, &text, timeout);
}

nlohmann::json WebDriverClient::remove(std::string_view path, std::chrono::milliseconds timeout) {
  return request("DELETE", path, nullptr, timeout);
}

nlohmann::json WebDriverClient::request(const char* method, std::string_view path, const std::string* body,
                                        std::chrono::milliseconds timeout) {
  // An easy handle must not be used by two threads at once. A slow command therefore holds up the
  // others until it ends or times out.
  std::lock_guard lock(m_mutex);
  CURL* curl = static_cast<CURL*>(m_curl);
  // Clears the options of the previous command but keeps open connections. Otherwise a GET after a
  // POST would still carry a pointer to the old, freed body.
  curl_easy_reset(curl);
  const std::string url = "http://127.0.0.1:" + std::to_string(m_port) + std::string(path);
  std::string answer;
  char errorText[CURL_ERROR_SIZE] = {};
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json; charset=utf-8");
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_CUSTOMREQUEST, method);
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "*");
  // Keeps curl from using signals for timeouts, which is unsuitable in a program with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, static_cast<long>(timeout.count()));
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, 5000L);
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &appendBody);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &answer);
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, errorText);
  if (body) {
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDSIZE, static_cast<long>(body->size()));
  }
  const CURLcode rc = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  // The list has to outlive the transfer, and is freed before the first throw below.
  curl_slist_free_all(headers);
  if (rc != CURLE_OK) {
    throw BrowserError(std::string("The WebDriver server at ") + url + " did not answer " + method + ": " +
                       (errorText[0] ? errorText : curl_easy_strerror(rc)));
  }
  nlohmann::json parsed;
  try {
    parsed = nlohmann::json::parse(answer);
  } catch (const nlohmann::json::exception&) {
    throw BrowserError(std::string("The WebDriver server answered ") + method + " " + std::string(path) +
                       " with HTTP " + std::to_string(status) + " and no JSON: " + answer.substr(0, 200));
  }
  // An answer without "value" yields JSON null, not an exception.
  nlohmann::json value = parsed.is_object() && parsed.contains("value") ? parsed["value"] : nlohmann::json();
  // Tested before the HTTP status, so a 404 carrying "no such element" arrives as WebDriverError
  // with its code and not as a plain BrowserError.
  if (value.is_object() && value.contains("error") && value["error"].is_string()) {
    std::string message = value.value("message", std::string());
    // Only the first line of the message is kept: "not found\nstack" becomes "not found". Without
    // a line break find() gives npos and the whole message stays.
    throw WebDriverError(value["error"].get<std::string>(), message.substr(0, message.find('\n')));
  }
  if (status >= 400) throw BrowserError("The WebDriver server answered HTTP " + std::to_string(status) + ": " + answer.substr(0, 200));
  return value;
}

}  // namespace quorvex::browser
