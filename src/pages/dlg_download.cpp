/*
 * Resets page 3's display for a new download: both progress bars and their percentage labels are
 * shown at zero, and both status lines are emptied.
 */
#include "pages/dlg_download.h"

#include <string>
#include <utility>

#include "kit/dialog_ids.h"

namespace torvel::gui {

CDlgDownload::CDlgDownload(DialogControls& wizardFrame)
    : m_controls(kDialogDownloadPage, &wizardFrame, DialogControls::Role::Panel) {}

void CDlgDownload::ResetProgress() {
  // Each pair joins a bar with the label that shows its percentage, so both get the same reset.
  for (auto [bar, percent] : {std::pair{kIdRamProgress, kIdRamPercent}, std::pair{kIdBurnProgress, kIdBurnPercent}}) {
    m_controls.SetVisible(bar, true);
    m_controls.SetProgress(bar, 0);
    m_controls.SetVisible(percent, true);
    m_controls.SetText(percent, "0%");
  }
  m_controls.SetText(kIdDownloadStatus1, std::string());
  m_controls.SetText(kIdDownloadStatus2, std::string());
}

}  // namespace torvel::gui
