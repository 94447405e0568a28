#pragma once
// The progress bar of the form model: a value between a minimum and a maximum. Toolkits that show
// the form mirror this state; a change handler lets them (or a terminal display) redraw.
#include <functional>

namespace quorvex::ui {

class ProgressBar {
 public:
  // A new bar runs from 0 to 100 and stands at 0, as a desktop progress bar does.
  ProgressBar() = default;

  double value() const { return m_value; }
  double minimum() const { return m_minimum; }
  double maximum() const { return m_maximum; }

  // Throws std::invalid_argument ("Invalid property value") for a value outside minimum..maximum
  // (or NaN): a bar cannot show it.
  void setValue(double value);
  // Throws std::invalid_argument when the new bound would lie beyond the other one (or is NaN);
  // a value outside the new range moves onto the nearer bound.
  void setMinimum(double minimum);
  void setMaximum(double maximum);

  // Called after every change of value, minimum or maximum; empty: nothing is called.
  void setChangeHandler(std::function<void(const ProgressBar&)> handler) { m_changed = std::move(handler); }

 private:
  void changed();

  double m_value = 0;
  double m_minimum = 0;
  double m_maximum = 100;
  std::function<void(const ProgressBar&)> m_changed;
};

}  // namespace quorvex::ui
