#include "app/torvel_app.h"
#include "kit/application.h"

int main(int argc, char** argv) {
  return torvel::gui::RunApplication(argc, argv, [] {
    torvel::gui::CTorvelApp theApp;
    theApp.InitInstance();
  });
}
