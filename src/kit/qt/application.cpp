#include "kit/application.h"

#include <QApplication>
#include <QByteArray>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "kit/window_frontend.h"  // kProgramName

namespace torvel::gui {

namespace {

// The one line said when no window can be shown: the display is the reason, and the terminal program is
// the way on.
std::string NoDisplayText() {
  const QByteArray display = qgetenv("DISPLAY");
  const std::string where =
      display.isEmpty() ? "no display (DISPLAY is not set)" : "the display " + display.toStdString() + " cannot be opened";
  return "torvel: cannot show the wizard: " + where + "; torvel-cli needs no display.\n";
}

// Nothing to connect to: no platform named and no display of either window system in the environment.
bool NoDisplayAtAll() {
#if defined(__linux__) || defined(__unix__)
  return qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM") && qEnvironmentVariableIsEmpty("DISPLAY") &&
         qEnvironmentVariableIsEmpty("WAYLAND_DISPLAY");
#else
  return false;
#endif
}

// While the application object starts: a display named but not reachable makes Qt end the program with a
// fatal message (an abort). The messages of the start are held back, and a fatal one becomes the one line
// above and exit status 1.
std::vector<QString>* startMessages = nullptr;

void StartMessageHandler(QtMsgType type, const QMessageLogContext&, const QString& text) {
  if (type == QtFatalMsg) {
    std::fputs(NoDisplayText().c_str(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
  }
  if (startMessages != nullptr) startMessages->push_back(text);
}

}  // namespace

int RunApplication(int argc, char** argv, const std::function<void()>& body) {
  if (NoDisplayAtAll()) {
    std::fputs(NoDisplayText().c_str(), stderr);
    return 1;
  }
  std::vector<QString> held;
  startMessages = &held;
  const QtMessageHandler previous = qInstallMessageHandler(StartMessageHandler);
  QApplication app(argc, argv);
  qInstallMessageHandler(previous);
  startMessages = nullptr;
  for (const QString& text : held) std::fprintf(stderr, "%s\n", text.toLocal8Bit().constData());

  QApplication::setApplicationName(QString::fromStdString(kProgramName));
  body();
  return 0;
}

}  // namespace torvel::gui
