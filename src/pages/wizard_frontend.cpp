#include "pages/wizard_frontend.h"

#include <vector>

#include "kit/dialog_ids.h"

namespace torvel::gui {

namespace {

struct PhaseControls {
  int bar;
  int percent;
};

PhaseControls ControlsOf(Phase phase) {
  switch (phase) {
    case Phase::Transfer: return {kIdRamProgress, kIdRamPercent};
    case Phase::Burn: return {kIdBurnProgress, kIdBurnPercent};
    case Phase::Dump: return {kIdDumpProgress, kIdDumpPercent};
  }
  return {kIdRamProgress, kIdRamPercent};
}

// The checklist controls a backup step shows, in order.
std::vector<int> ShownBy(Step step) {
  switch (step) {
    case Step::BackupOpeningPort: return {kIdOpenPortLabel};
    case Step::BackupPortOpen: return {kIdOpenPortDone};
    case Step::BackupTestingPort: return {kIdTestPortLabel};
    case Step::BackupReceiverFound: return {kIdTestPortDone};
    case Step::BackupReadingFlash: return {kIdLoadLabel, kIdDumpProgress, kIdDumpPercent};
    case Step::BackupFileWritten: return {kIdLoadDone};
    case Step::BackupFinishing: return {kIdSaveLabel};
    case Step::BackupComplete: return {kIdSaveDone};
  }
  return {};
}

}  // namespace

WizardFrontend::WizardFrontend(ControlSurface& surface, int statusLine)
    : surface_(surface), statusLine_(statusLine) {}

void WizardFrontend::ShowMessage(const Message& message) { surface_.ShowMessage(message); }

void WizardFrontend::OnStep(Step step) {
  for (int id : ShownBy(step)) surface_.SetVisible(id, true);
}

void WizardFrontend::OnStatus(StatusKind kind, const std::string& text) {
  if (kind == StatusKind::Waiting) {
    surface_.SetText(statusLine_, text.empty() ? statusText_ : text);
    return;
  }
  statusText_ = text;
  surface_.SetText(statusLine_, text);
}

void WizardFrontend::OnProgress(const Progress& progress) {
  const PhaseControls controls = ControlsOf(progress.phase);
  surface_.SetProgress(controls.bar, progress.percent);
  surface_.SetText(controls.percent, PercentText(progress.percent));
}

}  // namespace torvel::gui
