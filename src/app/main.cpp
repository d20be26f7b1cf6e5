#include <QApplication>
#include <cstdio>
#include <exception>

#include "app/torvel_app.h"
#include "kit/window_frontend.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(torvel::gui::kProgramName);
  // The one place where anything that escaped the wizard becomes a message and an exit status instead of an
  // abort: a fault of ours, never bad input, which gets the system's texts where it is read.
  try {
    torvel::gui::CTorvelApp theApp;
    theApp.InitInstance();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "torvel: internal error: %s\n", e.what());
    return 1;
  } catch (...) {
    std::fputs("torvel: internal error\n", stderr);
    return 1;
  }
  return 0;
}
