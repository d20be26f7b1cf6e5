#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <string>

#include "app/torvel_app.h"
#include "app/wizard_options.h"
#include "kit/application.h"
#include "kit/language.h"
#include "torvel_version.h"

namespace {

// What `torvel --help` prints; the manual page is made from it.
constexpr char kHelp[] =
    "Usage: torvel [--lang ar|en] [--version | --help]\n"
    "\n"
    "The wizard that rewrites a satellite receiver's firmware over an RS-232 line, or saves a copy of its\n"
    "flash: page 1 finds the receiver on the chosen port, page 2 takes a whole image or a file for each chunk,\n"
    "page 3 sends and burns it.\n"
    "\n"
    "It reads setting.txt from the current folder (torvel-cli --help and man torvel-cli show its format)\n"
    "and needs a display. torvel-cli does the same from a terminal and needs none.\n"
    "\n"
    "Options:\n"
    "  --lang ar|en        the wizard's language for this run, over the one last chosen from the window\n"
    "                      menu's Language: ar, the texts it was first made with, or en, English\n"
    "  --version           print the version and exit\n"
    "  -h, --help          print this help and exit\n";

// Prints text on stdout: 0, or 1 after the system's reason when it did not all go out.
int Print(const std::string& text) {
  errno = 0;
  const bool written = std::fputs(text.c_str(), stdout) >= 0 && std::fflush(stdout) == 0;
  if (written) return 0;
  std::fprintf(stderr, "torvel: cannot write the output: %s\n", std::strerror(errno != 0 ? errno : EIO));
  return 1;
}

// --version and --help are answered before the window system is asked for anything, so that they work
// without a display. Every other argument is left to the toolkit. -1: go on and open the wizard.
int AnswerInfoOption(int argc, char** argv) {
  for (int i = 1; i < argc; ++i) {
    if (std::strcmp(argv[i], "--version") == 0) return Print(std::string("torvel ") + torvel::kVersion + "\n");
    if (std::strcmp(argv[i], "--help") == 0 || std::strcmp(argv[i], "-h") == 0) return Print(kHelp);
  }
  return -1;
}

}  // namespace

int main(int argc, char** argv) {
  if (const int answered = AnswerInfoOption(argc, argv); answered >= 0) return answered;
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
