#pragma once
// For tests of Qt windows: one QApplication for the whole test program, made before the first
// toolkit and never ended (Qt is not made to start again after its application has ended, and
// ending it among the exit handlers can crash), so that every toolkit of the tests borrows it.
#include <QApplication>

namespace quorvex::ui::testing {

inline QApplication& testApplication() {
  static int argc = 1;
  static char name[] = "tests";
  static char* argv[] = {name, nullptr};
  static QApplication* app = new QApplication(argc, argv);
  return *app;
}

}  // namespace quorvex::ui::testing
