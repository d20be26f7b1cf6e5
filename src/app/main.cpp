#include <cstdio>
#include <exception>

#include "app/torvel_app.h"
#include "kit/application.h"

int main(int argc, char** argv) {
  int status = 0;
  const int kitStatus = torvel::gui::RunApplication(argc, argv, [&status] {
    // The one place where anything that escaped the wizard becomes a message and an exit status instead of
    // an abort: a fault of ours, never bad input, which gets the system's texts where it is read.
    try {
      torvel::gui::CTorvelApp theApp;
      theApp.InitInstance();
    } catch (const std::exception& e) {
      std::fprintf(stderr, "torvel: internal error: %s\n", e.what());
      status = 1;
    } catch (...) {
      std::fputs("torvel: internal error\n", stderr);
      status = 1;
    }
  });
  return status != 0 ? status : kitStatus;
}
