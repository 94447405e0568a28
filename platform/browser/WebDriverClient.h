#pragma once
// The client side of the W3C WebDriver protocol: JSON commands over HTTP to a WebDriver server on
// the loopback interface (never through a proxy).
#include <chrono>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "platform/browser/BrowserSettings.h"

namespace quorvex::browser {

// A command the WebDriver server answered with an error: its error code ("no such element",
// "session not created", ...) and message.
class WebDriverError : public BrowserError {
 public:
  WebDriverError(std::string error, std::string message)
      : BrowserError(error + ": " + message), m_error(std::move(error)), m_message(std::move(message)) {}
  const std::string& error() const { return m_error; }
  const std::string& message() const { return m_message; }

 private:
  std::string m_error;
  std::string m_message;
};

class WebDriverClient {
 public:
  explicit WebDriverClient(int port);
  ~WebDriverClient();
  WebDriverClient(const WebDriverClient&) = delete;
  WebDriverClient& operator=(const WebDriverClient&) = delete;

  // The command's "value". Throws WebDriverError when the server answers with an error, and
  // BrowserError when it cannot be reached or answers with something that is not WebDriver JSON.
  // A POST without parameters sends {}. Safe to call from several threads (one at a time).
  nlohmann::json get(std::string_view path, std::chrono::milliseconds timeout = kDefaultTimeout);
  nlohmann::json post(std::string_view path, const nlohmann::json& body = nlohmann::json::object(),
                      std::chrono::milliseconds timeout = kDefaultTimeout);
  nlohmann::json remove(std::string_view path, std::chrono::milliseconds timeout = kDefaultTimeout);

  int port() const { return m_port; }

  static constexpr std::chrono::milliseconds kDefaultTimeout{60000};

 private:
  nlohmann::json request(const char* method, std::string_view path, const std::string* body,
                         std::chrono::milliseconds timeout);

  int m_port;
  std::mutex m_mutex;
  void* m_curl;  // CURL*, used under m_mutex
};

}  // namespace quorvex::browser
