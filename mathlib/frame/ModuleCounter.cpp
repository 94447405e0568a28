/*
 * Holds the library's one counter, created on first use.
 */
#include "mathlib/frame/ModuleCounter.h"

namespace curvix {

com::ModuleCounter& moduleCounter() {
  static com::ModuleCounter counter;
  return counter;
}

}  // namespace curvix
