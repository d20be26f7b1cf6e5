/*
 * Page 2 of the wizard: chunk rows that can each get a file, or one whole image path instead.
 * FillChunkList copies the rows with an empty selection per row, and each list item points back to
 * its row through its item data. The context menu and a double click assign or clear a row's file.
 * CheckSelection reads every control into members and validates them; ChooseCopyTarget, Checks and
 * Choice use only those members, so it must run first.
 */
#include "pages/dlg_select.h"

#include "image/chunk_file.h"
#include "kit/user_answers.h"
#include "kit/dialog_ids.h"
#include "pages/dlg_connect.h"
#include "workflow/image_texts.h"

namespace torvel::gui {

namespace {
std::string ItemText(const ChunkInfo& row) { return ShownText(row.name); }
}  // namespace

CDlgSelect::CDlgSelect(DialogControls& wizardFrame, Session& session, Frontend& ui)
    : m_controls(kDialogSelectPage, &wizardFrame, DialogControls::Role::Panel), m_session(session), m_ui(ui) {
  // The members' starting values, as the page's data exchange puts them into the controls.
  m_controls.SetChecked(kIdUpdateAll, m_bUpdateAll);
  m_controls.SetChecked(kIdIncludeBoot, m_bIncludeBoot);
  m_controls.SetText(kIdImagePath, m_strImagePath);
  m_controls.SetChecked(kIdSaveCopyFirst, m_bSaveCopyFirst);
  m_controls.SetChecked(kIdVerifyAfter, m_bVerify);
  m_controls.SetChecked(kIdChangedOnly, m_bChangedOnly);

  m_controls.OnContextMenu(kIdChunkList, [this](ScreenPoint at) { ShowListMenu(at); });
  m_controls.OnCommand(kIdChunkList, [this] { OnMenuCommand(kIdOpenFile); });  // a double click
  m_controls.OnCommand(kIdUpdateAll, [this] { OnUpdateAllClicked(); });
  m_controls.OnCommand(kIdImageButton, [this] { OnChooseImageFile(); });
}

bool CDlgSelect::FillChunkList(const std::vector<ChunkInfo>& rows, int count) {
  m_rows.clear();
  m_selection.clear();
  // Both members are cleared first, so a rejected count leaves nothing; count must be 1 to
  // rows.size(), e.g. 3 of 5 rows keeps the first 3.
  if (count < 1 || static_cast<size_t>(count) > rows.size()) return false;

  m_rows.assign(rows.begin(), rows.begin() + count);
  m_selection.assign(m_rows.size(), ChunkSelection{});

  // When includeBoot is 0 the box is unchecked as well as hidden, so CheckSelection cannot read a
  // stale tick from a hidden control.
  if (m_session.transfer.includeBoot != 0) {
    m_controls.SetVisible(kIdIncludeBoot, true);
  } else {
    m_controls.SetVisible(kIdIncludeBoot, false);
    m_controls.SetChecked(kIdIncludeBoot, false);
  }

  m_controls.ClearItems(kIdChunkList);
  // Masked rows get no item, so item and row indexes drift apart; each item stores its row j as
  // data for RowOfItem. With row 1 masked, item 1 holds row 2.
  for (size_t j = 0; j < m_rows.size(); ++j) {
    if (m_session.transfer.IsMasked(m_rows[j].id)) continue;
    m_controls.AppendItem(kIdChunkList, ItemText(m_rows[j]), kImageNoFile, static_cast<int>(j));
  }
  return true;
}

void CDlgSelect::OnUpdateAllClicked() {
  // Checked, the list is disabled and the image button, boot box and changed-only box enabled;
  // unchecked, the reverse.
  const bool all = m_controls.IsChecked(kIdUpdateAll);
  m_controls.SetEnabled(kIdChunkList, !all);
  m_controls.SetEnabled(kIdImageButton, all);
  m_controls.SetEnabled(kIdIncludeBoot, all);
  m_controls.SetEnabled(kIdChangedOnly, all);
}

bool CDlgSelect::ShowListMenu(ScreenPoint at) {
  // No menu opens without a selected item, and a menu result of 0 runs no command.
  if (GetSelectedItem() == -1) return false;
  const int command = m_controls.TrackPopupMenu(Menu(kMenuChunkList), at);
  if (command != 0) OnMenuCommand(command);
  return true;
}

int CDlgSelect::GetSelectedItem() const { return m_controls.SelectedItem(kIdChunkList); }

int CDlgSelect::RowOfItem(int item) const {
  const int j = m_controls.ItemData(kIdChunkList, item);
  // After a refill without rows the old items stay while their rows are gone.
  return j >= 0 && static_cast<size_t>(j) < m_rows.size() ? j : -1;
}

void CDlgSelect::OnMenuCommand(int command) {
  const int item = GetSelectedItem();
  if (item == -1) return;
  if (command == kIdOpenFile) {
    // The item is marked only when the file was accepted; a rejected or cancelled choice leaves it
    // as it was.
    if (AssignChunkFile(item)) SetItemSelected(item, true);
  } else if (command == kIdCancelSelect) {
    SetItemSelected(item, false);
  }
}

void CDlgSelect::SetItemSelected(int item, bool selected) {
  const int j = RowOfItem(item);
  if (j < 0) return;
  const size_t row = static_cast<size_t>(j);
  // The shown path is the one AssignChunkFile stored for the row; deselecting also clears that
  // row's file.
  if (selected) {
    m_controls.SetItem(kIdChunkList, item, ItemText(m_rows[row]) + ":    " + m_selection[row].path, kImageFile);
  } else {
    m_controls.SetItem(kIdChunkList, item, ItemText(m_rows[row]), kImageNoFile);
    ClearChunkFile(m_selection[row]);
  }
}

bool CDlgSelect::AssignChunkFile(int item) {
  if (item < 0 || item >= m_controls.ItemCount(kIdChunkList)) return false;
  const int j = RowOfItem(item);
  if (j < 0) return false;
  const std::string path = Answers().OpenFileName(&m_controls, "All File(*.*) |*.*|");
  if (path.empty()) return false;
  const size_t row = static_cast<size_t>(j);
  // The file is judged against its row, the session's firstChunkVersion and the row's current
  // selection; messages are shown even on rejection.
  const ChunkFileDecision decision = DecideChunkFile(path, m_rows[row], m_session.firstChunkVersion, m_selection[row]);
  for (const Message& message : ChunkFileMessages(decision)) m_ui.ShowMessage(message);
  if (!decision.Accepted()) return false;
  m_selection[row] = decision.row;
  return true;
}

void CDlgSelect::OnChooseImageFile() {
  const std::string path = Answers().OpenFileName(&m_controls, "bin File(*.abs; *.bin) |*.abs; *.bin|");
  if (!path.empty()) m_controls.SetText(kIdImagePath, path);
}

bool CDlgSelect::CheckSelection() {
  m_bUpdateAll = m_controls.IsChecked(kIdUpdateAll);
  m_bIncludeBoot = m_controls.IsChecked(kIdIncludeBoot);
  m_strImagePath = m_controls.Text(kIdImagePath);
  m_bSaveCopyFirst = m_controls.IsChecked(kIdSaveCopyFirst);
  m_bVerify = m_controls.IsChecked(kIdVerifyAfter);
  m_bChangedOnly = m_controls.IsChecked(kIdChangedOnly);

  // Update All needs a non-empty image path, which is then walked; otherwise at least one row must
  // have a chosen file.
  bool good = false;
  if (m_bUpdateAll) {
    good = !m_strImagePath.empty();
  } else {
    for (const ChunkSelection& row : m_selection) good = good || row.Chosen();
  }
  if (!good) {
    m_ui.ShowMessage(AppBox("Please Select chunk to Upgrade.", Icon::Exclamation));
    return false;
  }
  return !m_bUpdateAll || ImageSound();
}

bool CDlgSelect::ImageSound() {
  // The wizard has no way to force an image: one that cannot be right is never sent from here.
  const WalkResult walk = WalkImage(m_strImagePath);
  if (walk.sound) return true;
  m_ui.ShowMessage(AppBox(UnsoundChainText(m_strImagePath, walk), Icon::Exclamation));
  return false;
}

bool CDlgSelect::ChooseCopyTarget() {
  // Cleared first, so Checks gives no backup path when the save-first box was off or the dialog
  // was cancelled, which returns false.
  m_strCopyPath.clear();
  if (!m_bSaveCopyFirst) return true;
  const std::string chosen = Answers().SaveFileName(&m_controls, kBackupFileFilter);
  if (chosen.empty()) return false;
  m_strCopyPath = WithBinExtension(chosen);
  return true;
}

DownloadChecks CDlgSelect::Checks() const {
  DownloadChecks checks;
  checks.backupPath = m_strCopyPath;
  checks.verify = m_bVerify;
  // Only a whole image has chunks to compare: the box is off without 1009.
  checks.changedOnly = m_bChangedOnly && m_bUpdateAll;
  return checks;
}

// Hands out what CheckSelection last read, with a copy of the per-row selection.
DownloadChoice CDlgSelect::Choice() const {
  DownloadChoice choice;
  choice.updateAll = m_bUpdateAll;
  choice.includeBoot = m_bIncludeBoot;
  choice.imagePath = m_strImagePath;
  choice.selection = m_selection;
  return choice;
}

}  // namespace torvel::gui
