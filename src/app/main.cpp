#include <QApplication>

#include "app/torvel_app.h"
#include "kit/window_frontend.h"

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QApplication::setApplicationName(torvel::gui::kProgramName);
  torvel::gui::CTorvelApp theApp;
  theApp.InitInstance();
  return 0;
}
