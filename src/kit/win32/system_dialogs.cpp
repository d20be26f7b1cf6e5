/*
 * Answers the kit's questions to the user with the standard Windows boxes: message boxes through
 * MessageBoxW, and file names through the common open and save dialogs. Every box is owned by the
 * root window of the dialog it is asked for, or by no window when that dialog has no handle. The
 * pages' filter pairs are turned into the null-separated list the common dialogs read.
 * SystemDialogs hands out one shared instance.
 */
#include <windows.h>
// windows.h first: commdlg.h needs its types.
#include <commdlg.h>

#include <vector>

#include "kit/file_filter.h"
#include "kit/user_answers.h"
#include "kit/win32/win32_dialog.h"
#include "kit/win32/win32_text.h"

namespace torvel::gui {

namespace {

// The dialog counts nMaxFile in characters, not bytes, so the buffer below holds this many
// wchar_t.
constexpr DWORD kPathChars = 32768;  // the longest path Windows takes

// Warning and Exclamation both give the warning icon; None adds no icon flag (0) to MB_OK.
UINT BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return MB_ICONERROR;
    case Icon::Warning:
    case Icon::Exclamation:
      return MB_ICONWARNING;
    case Icon::Information:
      return MB_ICONINFORMATION;
    case Icon::None:
      break;
  }
  return 0;
}

// GetAncestor with GA_ROOT gives the top of the dialog's chain of parents, so the box belongs to
// the whole window rather than to an inner dialog.
HWND OwnerWindow(const DialogControls* owner) {
  HWND hwnd = HandleOf(owner);
  return hwnd != nullptr ? GetAncestor(hwnd, GA_ROOT) : nullptr;
}

// "desc\0pattern;pattern\0...\0": descriptions as the pages give them, for the dialog's type box.
std::wstring FilterList(const std::string& pairs) {
  std::wstring list;
  for (const FileFilter& filter : ParseFileFilters(pairs)) {
    list += Wide(filter.description);
    list += L'\0';
    for (size_t i = 0; i < filter.patterns.size(); ++i) {
      if (i > 0) list += L';';
      list += Wide(filter.patterns[i]);
    }
    list += L'\0';
  }
  // Each entry already ends in its own null; this one, together with the string's terminator, ends
  // the list with two nulls, even when there are no filters.
  list += L'\0';
  return list;
}

std::string AskFileName(const DialogControls* owner, const std::string& filters, bool save) {
  const std::wstring filter = FilterList(filters);
  std::vector<wchar_t> path(kPathChars, L'\0');
  OPENFILENAMEW ofn{};
  ofn.lStructSize = sizeof ofn;
  ofn.hwndOwner = OwnerWindow(owner);
  ofn.lpstrFilter = filter.c_str();
  ofn.nFilterIndex = 1;
  ofn.lpstrFile = path.data();
  ofn.nMaxFile = kPathChars;
  // Saving asks before replacing an existing file; opening accepts only a file that exists.
  ofn.Flags = OFN_HIDEREADONLY | OFN_PATHMUSTEXIST | OFN_NOCHANGEDIR |
              (save ? OFN_OVERWRITEPROMPT : OFN_FILEMUSTEXIST);
  const BOOL chosen = save ? GetSaveFileNameW(&ofn) : GetOpenFileNameW(&ofn);
  // Cancel or failure gives an empty string.
  return chosen ? Utf8(path.data()) : std::string();
}

class Win32Dialogs : public UserAnswers {
 public:
  void ShowMessage(const DialogControls* owner, const std::string& caption, const std::string& text,
                   Icon icon) override {
    MessageBoxW(OwnerWindow(owner), Wide(text).c_str(), Wide(caption).c_str(), MB_OK | BoxIcon(icon));
  }
  std::string OpenFileName(const DialogControls* owner, const std::string& filters) override {
    return AskFileName(owner, filters, false);
  }
  std::string SaveFileName(const DialogControls* owner, const std::string& filters) override {
    return AskFileName(owner, filters, true);
  }
};

}  // namespace

UserAnswers& SystemDialogs() {
  static Win32Dialogs dialogs;
  return dialogs;
}

}  // namespace torvel::gui
