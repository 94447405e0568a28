#pragma once
// The common file dialog control of a form: its properties are set, then ShowOpen or ShowSave
// shows the dialog through the current toolkit and leaves the chosen path in fileName(). With
// cancelError set, Cancel raises the dialog's cancel error (number 32755); without it, Cancel
// returns with fileName() unchanged and cancelled() true.
#include <cstdint>
#include <stdexcept>
#include <string>

namespace quorvex::ui {

// The number the desktop dialog raises on Cancel when asked to.
inline constexpr std::int32_t kErrorDialogCancelled = 32755;

class DialogCancelled : public std::runtime_error {
 public:
  DialogCancelled() : std::runtime_error("Cancel was selected.") {}
  std::int32_t number() const { return kErrorDialogCancelled; }
};

class CommonDialog {
 public:
  const std::string& fileName() const { return m_fileName; }
  void setFileName(std::string fileName) { m_fileName = std::move(fileName); }
  // "Description|pattern|Description|pattern".
  const std::string& filter() const { return m_filter; }
  void setFilter(std::string filter) { m_filter = std::move(filter); }
  const std::string& dialogTitle() const { return m_title; }
  void setDialogTitle(std::string title) { m_title = std::move(title); }
  // The desktop dialog's flags (Toolkit.h names those the toolkits honour).
  std::int32_t flags() const { return m_flags; }
  void setFlags(std::int32_t flags) { m_flags = flags; }
  bool cancelError() const { return m_cancelError; }
  void setCancelError(bool on) { m_cancelError = on; }

  void showOpen() { show(true); }
  void showSave() { show(false); }
  // Whether the last show ended with Cancel.
  bool cancelled() const { return m_cancelled; }

 private:
  void show(bool open);

  std::string m_fileName;
  std::string m_filter;
  std::string m_title;
  std::int32_t m_flags = 0;
  bool m_cancelError = false;
  bool m_cancelled = false;
};

}  // namespace quorvex::ui
