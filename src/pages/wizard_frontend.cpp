#include "pages/wizard_frontend.h"

#include <string>
#include <vector>

#include "kit/dialog_ids.h"
#include "kit/dialog_template.h"

namespace torvel::gui {

namespace {

struct PhaseControls {
  int bar;
  int percent;
};

// onPage3: a dump inside a download (the copy, the read-back) moves the bar the transfer moves.
PhaseControls ControlsOf(Phase phase, bool onPage3) {
  switch (phase) {
    case Phase::Transfer: return {kIdRamProgress, kIdRamPercent};
    case Phase::Burn: return {kIdBurnProgress, kIdBurnPercent};
    case Phase::Dump: return onPage3 ? PhaseControls{kIdRamProgress, kIdRamPercent}
                                     : PhaseControls{kIdDumpProgress, kIdDumpPercent};
  }
  return {kIdRamProgress, kIdRamPercent};
}

// The name page 3 gives a check's phase, in the page's language; empty for a step that is not one.
std::string PhaseName(Step step) {
  switch (step) {
    case Step::DownloadSavingCopy: return String(kIdsSavingCopyPhase);
    case Step::DownloadReadingBack: return String(kIdsReadingBackPhase);
    default: return {};
  }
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
    case Step::DownloadSavingCopy:
    case Step::DownloadReadingBack: return {};
  }
  return {};
}

}  // namespace

WizardFrontend::WizardFrontend(ControlSurface& surface, int statusLine, int phaseLine)
    : surface_(surface), statusLine_(statusLine), phaseLine_(phaseLine) {}

void WizardFrontend::ShowMessage(const Message& message) {
  // A notice during a download asks nothing of the user: a box would hold the receiver up until answered.
  if (phaseLine_ >= 0 && message.kind == MessageKind::Notice) {
    surface_.SetText(phaseLine_, message.text);
    return;
  }
  surface_.ShowMessage(message);
}

void WizardFrontend::OnStep(Step step) {
  if (phaseLine_ >= 0) {
    const std::string name = PhaseName(step);
    if (!name.empty()) surface_.SetText(phaseLine_, name);
  }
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
  const PhaseControls controls = ControlsOf(progress.phase, phaseLine_ >= 0);
  surface_.SetProgress(controls.bar, progress.percent);
  surface_.SetText(controls.percent, PercentText(progress.percent));
}

}  // namespace torvel::gui
