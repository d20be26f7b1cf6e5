/*
 * Sets the about box's version line from kVersion and ends its modal run with kIdOk when OK is
 * pressed.
 */
#include "app/about_dlg.h"

#include "torvel_version.h"

namespace torvel::gui {

std::string AboutVersionLine() { return std::string("Torvel ") + kVersion; }

CAboutDlg::CAboutDlg(DialogControls& owner) : m_controls(kDialogAbout, &owner, DialogControls::Role::Window) {
  m_controls.SetText(kIdAboutVersion, AboutVersionLine());
  m_controls.OnCommand(kIdOk, [this] { m_controls.EndModal(kIdOk); });
}

}  // namespace torvel::gui
