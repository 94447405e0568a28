/*
 * Keeps the value between the bounds: a setter checks its argument and throws before changing
 * anything, then stores it and runs the change handler.
 */
#include "platform/ui/ProgressBar.h"

#include <algorithm>
#include <cmath>
#include <stdexcept>

namespace quorvex::ui {
namespace {

[[noreturn]] void invalidValue() { throw std::invalid_argument("Invalid property value"); }

}  // namespace

void ProgressBar::setValue(double value) {
  // Comparisons with NaN are false, so it needs its own test.
  if (std::isnan(value) || value < m_minimum || value > m_maximum) invalidValue();
  m_value = value;
  changed();
}

void ProgressBar::setMinimum(double minimum) {
  if (std::isnan(minimum) || minimum > m_maximum) invalidValue();
  m_minimum = minimum;
  // With value 10, a minimum of 30 lifts the value to 30.
  m_value = std::max(m_value, m_minimum);
  changed();
}

void ProgressBar::setMaximum(double maximum) {
  if (std::isnan(maximum) || maximum < m_minimum) invalidValue();
  m_maximum = maximum;
  m_value = std::min(m_value, m_maximum);
  changed();
}

void ProgressBar::changed() {
  // A copy, so that a handler may replace itself while it runs.
  if (auto handler = m_changed) handler(*this);
}

}  // namespace quorvex::ui
