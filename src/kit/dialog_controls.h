#pragma once
// A dialog built from one template of the dialog table, with its controls addressed by id. Either a window
// of its own (the wizard, the about box) or a panel lying in its parent's client area (a page, the backup
// dialog). Each kit implements this class on its own toolkit (kit/qt, kit/win32); everything above the kit
// sees only this.
//
// Window thread only, every member: workers reach a dialog through WindowFrontend and its GuiCallGate.
// Text is UTF-8.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "kit/dialog_template.h"

namespace torvel::gui {

struct ScreenPoint {
  int x = 0;
  int y = 0;
};

class DialogControls {
 public:
  enum class Role {
    Window,  // a window of its own, owned by parent when there is one; carries the program's icon
    Panel,   // a child of parent (which must be given), at its top-left corner
  };

  DialogControls(int templateId, DialogControls* parent, Role role);
  ~DialogControls();
  DialogControls(const DialogControls&) = delete;
  DialogControls& operator=(const DialogControls&) = delete;

  const DialogTemplate& Template() const;
  const ControlTemplate* TemplateOf(int id) const;  // nullptr when the dialog has no control id
  bool Has(int id) const;

  // --- the dialog itself
  void Show(bool shown);
  bool IsVisible() const;  // shown, and so are the windows it lies in
  void Raise();            // above the panels beside it
  void SetTitle(const std::string& title);  // the seed's text, shown in the current language
  std::string Title() const;                // as shown
  // A window shown modal to its owner until EndModal; returns EndModal's code.
  int RunModal();
  void EndModal(int code);
  // What closing the window (Escape, the title bar's close) does; by default EndModal(kIdCancel).
  void OnClose(std::function<void()> handler);
  // An entry below a separator in the window's system menu; where the platform has none, in the window's
  // context menu below its close entry, a "&X" in the text making Alt+X open it from anywhere in the window.
  void AddSystemMenuItem(int command, const std::string& text, std::function<void()> handler);
  // A submenu after the system menu's entries (where the platform has none, in the context menu), one entry
  // per choice; commands are numbered as the system menu's (below 0xF000, the low four bits clear).
  struct MenuChoice {
    int command = 0;
    std::string text;
    std::function<void()> handler;
  };
  void AddSystemSubmenu(const std::string& text, const std::vector<MenuChoice>& choices);
  // The check mark before a submenu's entry.
  void CheckSystemMenuItem(int command, bool checked);
  bool IsSystemMenuItemChecked(int command) const;
  // Every text the dialog shows shown again in the current language (kit/language.h), with room made for it
  // as the dialog's building does; SetLanguage calls it on every dialog there is.
  void ShowLanguage();

  // --- controls by id. An id the dialog lacks is a programming error (MissingControl): a debug build stops
  // on it, a release build does nothing (and reads as empty, false or -1). What a control is and does comes
  // from its kind in the table, the same in every kit.
  // Text by kind: a label's, button's, check box's, group's or edit's text; an editable combo's typed text, a
  // list combo's current item (set: the item with that text). Pictures, lists and progress bars have none. A
  // new text on a label, button or check box makes room for itself as the dialog's building does.
  // A label's, button's, check box's or group's text is the seed's, as the template or the program gave it;
  // the user reads it in the current language (ShownText). What the user typed or chose is never translated.
  void SetText(int id, const std::string& text);
  std::string Text(int id) const;
  std::string ShownText(int id) const;
  void SetVisible(int id, bool visible);
  bool IsShown(int id) const;  // shown by the dialog, whether or not the dialog itself is on screen
  void SetEnabled(int id, bool enabled);
  bool IsEnabled(int id) const;
  void SetProgress(int id, int percent);  // clamped to 0..100
  int Progress(int id) const;             // -1 when id is no bar
  void SetChecked(int id, bool checked);
  bool IsChecked(int id) const;

  // The user's own action on a control: a button's or check box's click, a combo's choice from its list, a
  // list item's double click. A change the program makes (SetText, SetChecked, SetCurrentIndex, AddItem)
  // reports nothing. One handler per id.
  void OnCommand(int id, std::function<void()> handler);
  // A right click (or the menu key) on a control; the position is on the screen.
  void OnContextMenu(int id, std::function<void(ScreenPoint)> handler);
  // Runs menu at a screen position until the user picks an entry or dismisses it: the command, or 0.
  int TrackPopupMenu(const MenuTemplate& menu, ScreenPoint at);

  // --- combos and the list: items in order, from 0
  int ItemCount(int id) const;
  void AddItem(int id, const std::string& text);
  int CurrentIndex(int id) const;  // -1 when none
  void SetCurrentIndex(int id, int index);

  // --- the list: one column; each item has a text, an image of the strip the template names (a 16-pixel
  // square each, pure green transparent) and a number of the caller's.
  void ClearItems(int id);
  void AppendItem(int id, const std::string& text, int image, int data);
  void SetItem(int id, int item, const std::string& text, int image);
  std::string ItemText(int id, int item) const;
  int ItemImage(int id, int item) const;  // -1 when there is no such item
  int ItemData(int id, int item) const;   // -1 when there is no such item
  void SelectItem(int id, int item);      // -1: none
  int SelectedItem(int id) const;         // -1 when none

  // The kit's own object behind the dialog.
  class Impl;
  Impl& Native() const { return *impl_; }

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace torvel::gui
