#include <cstdio>
#include <exception>

#include "app/torvel_app.h"
#include "app/wizard_options.h"
#include "kit/application.h"
#include "kit/language.h"

int main(int argc, char** argv) {
  const torvel::gui::WizardOptions options = torvel::gui::ParseWizardOptions(argc, argv);
  if (!options.error.empty()) {
    std::fprintf(stderr, "torvel: %s\n", options.error.c_str());
    return 2;
  }
  int status = 0;
  const int kitStatus = torvel::gui::RunApplication(argc, argv, [&status, &options] {
    // The one place where anything that escaped the wizard becomes a message and an exit status instead of
    // an abort: a fault of ours, never bad input, which gets the system's texts where it is read.
    try {
      torvel::gui::SetLanguage(torvel::gui::StartLanguage(options));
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
