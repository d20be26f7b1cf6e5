/*
 * Shows the wizard modally only when its Create succeeds.
 */
#include "app/torvel_app.h"

#include "app/torvel_dlg.h"

namespace torvel::gui {

bool CTorvelApp::InitInstance() {
  CTorvelDlg wizard;
  if (wizard.Create()) wizard.DoModal();
  return false;
}

}  // namespace torvel::gui
