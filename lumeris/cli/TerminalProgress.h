#pragma once
// The export's progress on a terminal.
#include <ostream>
#include <string>

#include "platform/ui/Label.h"
#include "platform/ui/ProgressBar.h"

namespace lumeris::cli {

// The engine's progress bar and sample label drawn as one line on a terminal, redrawn when the
// whole percentage or the caption changes.
class TerminalProgress {
 public:
  TerminalProgress(quorvex::ui::ProgressBar& bar, quorvex::ui::Label& label, std::ostream& err)
      : m_err(err), m_value(bar.value()), m_maximum(bar.maximum()), m_caption(label.caption()) {
    bar.setChangeHandler([this](const quorvex::ui::ProgressBar& b) {
      m_value = b.value();
      m_maximum = b.maximum();
      draw();
    });
    label.setChangeHandler([this](const quorvex::ui::Label& l) {
      m_caption = l.caption();
      m_drawnPercent = -1;
      draw();
    });
  }
  // Ends the line (once).
  void finish() {
    if (m_drawn) m_err << "\n" << std::flush;
    m_drawn = false;
  }

 private:
  void draw() {
    const int percent = m_maximum > 0 ? static_cast<int>(100.0 * m_value / m_maximum) : 0;
    if (percent == m_drawnPercent) return;
    m_drawnPercent = percent;
    constexpr int kWidth = 30;
    const int filled = percent * kWidth / 100;
    m_err << "\r[" << std::string(static_cast<std::size_t>(filled), '#')
          << std::string(static_cast<std::size_t>(kWidth - filled), '-') << "] "
          << static_cast<long long>(m_value) << "/" << static_cast<long long>(m_maximum);
    if (!m_caption.empty()) m_err << "  " << m_caption;
    m_err << "\x1b[K" << std::flush;
    m_drawn = true;
  }

  std::ostream& m_err;
  double m_value;
  double m_maximum;
  std::string m_caption;
  int m_drawnPercent = -1;
  bool m_drawn = false;
};

}  // namespace lumeris::cli
