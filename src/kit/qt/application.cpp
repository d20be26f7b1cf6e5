#include "kit/application.h"

#include <QApplication>

#include "kit/window_frontend.h"

namespace torvel::gui {

int RunApplication(int argc, char** argv, const std::function<void()>& body) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(QString::fromStdString(kProgramName));
  body();
  return 0;
}

}  // namespace torvel::gui
