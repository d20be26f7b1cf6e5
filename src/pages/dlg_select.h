#pragma once
// Page 2 of the wizard (dialog 133): what the download writes. Either one whole image (1009 ticked, the path
// in 1010, the boot loader included per 1014) or chosen chunks, each given a file from the list 1008. Three
// checks around it: a copy of the flash first (1050), a read-back after the burn (1051), and, for a whole
// image, only the chunks the receiver lacks (1052).
#include <string>
#include <vector>

#include "frontend/frontend.h"
#include "image/chunk_selection.h"
#include "kit/dialog_controls.h"
#include "workflow/roads.h"

namespace torvel::gui {

// The list's images (strip 136): a chunk without a file, a chunk with one.
constexpr int kImageNoFile = 0;
constexpr int kImageFile = 1;

class CDlgSelect {
 public:
  // ui: the wizard's own Frontend, for the messages of choosing a chunk's file.
  CDlgSelect(DialogControls& wizardFrame, Session& session, Frontend& ui);

  DialogControls& Controls() { return m_controls; }
  bool IsVisible() const { return m_controls.IsVisible(); }

  // Refills the list from the receiver's table, masked chunks left out; every chunk loses its file. False
  // (and the list left as it was) when there are no rows.
  bool FillChunkList(const std::vector<ChunkInfo>& rows, int count);
  // Takes the controls' values; false after "Please Select chunk to Upgrade." when nothing is chosen, or after
  // a box with the walk's reason when the whole image's chunk chain is not sound.
  bool CheckSelection();
  // With 1050 ticked, asks where the copy of the flash goes (the backup's save dialog); false when the user
  // cancelled it. Call after CheckSelection.
  bool ChooseCopyTarget();
  // What the download worker reads, as CheckSelection and ChooseCopyTarget left it.
  DownloadChoice Choice() const;
  DownloadChecks Checks() const;

  int GetSelectedItem() const;
  void SetItemSelected(int item, bool selected);
  // Asks for a file for the chunk of list item `item` and records it; true when the row was filled.
  bool AssignChunkFile(int item);
  // A command of the popup menu (kIdOpenFile, kIdCancelSelect), as the menu runs it.
  void OnMenuCommand(int command);
  // The popup menu at a screen position; false (and no menu) when no item is selected.
  bool ShowListMenu(ScreenPoint at);
  void OnUpdateAllClicked();
  void OnChooseImageFile();

  const std::vector<ChunkSelection>& Selection() const { return m_selection; }

 private:
  int RowOfItem(int item) const;  // -1 when the item shows no current row
  bool ImageSound();              // the whole image walked as inspect walks it; false after the box

  DialogControls m_controls;
  Session& m_session;
  Frontend& m_ui;
  std::vector<ChunkInfo> m_rows;  // the table the page was last filled with
  std::vector<ChunkSelection> m_selection;
  bool m_bUpdateAll = true;
  bool m_bIncludeBoot = false;
  std::string m_strImagePath;
  bool m_bSaveCopyFirst = false;
  bool m_bVerify = false;
  bool m_bChangedOnly = false;
  std::string m_strCopyPath;  // where the copy of the flash goes; empty unless 1050 is ticked
};

}  // namespace torvel::gui
