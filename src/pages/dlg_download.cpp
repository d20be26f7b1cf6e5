#include "pages/dlg_download.h"

#include <QProgressBar>

#include "pages/control_ids.h"

namespace torvel::gui {

CDlgDownload::CDlgDownload(QWidget* parent) : QWidget(parent), m_controls(134, this) {}

void CDlgDownload::ResetProgress() {
  for (auto [bar, percent] : {std::pair{kIdRamProgress, kIdRamPercent}, std::pair{kIdBurnProgress, kIdBurnPercent}}) {
    m_controls.SetVisible(bar, true);
    m_controls.As<QProgressBar>(bar)->setRange(0, 100);
    m_controls.SetProgress(bar, 0);
    m_controls.SetVisible(percent, true);
    m_controls.SetText(percent, QStringLiteral("0%"));
  }
  m_controls.SetText(kIdDownloadStatus1, QString());
  m_controls.SetText(kIdDownloadStatus2, QString());
}

}  // namespace torvel::gui
