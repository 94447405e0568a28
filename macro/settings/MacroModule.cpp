/*
 * Holds the module's single object counter, constructed on first use.
 */
#include "macro/settings/MacroModule.h"

namespace macro {

com::ModuleCounter& macroModule() {
  static com::ModuleCounter counter;
  return counter;
}

}  // namespace macro
