/*
 * Passes the control's properties to the current toolkit as one request and keeps the chosen path
 * or the cancellation.
 */
#include "platform/ui/CommonDialog.h"

#include "platform/ui/Toolkit.h"

namespace quorvex::ui {

void CommonDialog::show(bool open) {
  FileDialogRequest request;
  request.open = open;
  request.title = m_title;
  request.filter = m_filter;
  request.fileName = m_fileName;
  request.flags = m_flags;
  const std::optional<std::string> chosen = currentToolkit().showFileDialog(request);
  // Set before the throw below, so cancelled() is already true for a caller that catches
  // DialogCancelled.
  m_cancelled = !chosen;
  if (chosen) {
    m_fileName = *chosen;
    return;
  }
  if (m_cancelError) throw DialogCancelled();
}

}  // namespace quorvex::ui
