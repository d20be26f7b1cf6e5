#pragma once
// The dialog templates, menus and strings of src/resources/dialogs.json, compiled into every kit as one
// table (cmake/dialog_table.cmake). Positions and sizes stay in dialog units here: x and width in quarters of
// the dialog font's average character width, y and height in eighths of its height; each kit turns them
// into pixels with its own font.
#include <string>
#include <utility>
#include <vector>

namespace torvel::gui {

enum class ControlKind { Static, Bitmap, Icon, Button, DefButton, CheckBox, Edit, Combo, Group, ListView, Progress };

// The kinds whose text is one of the wizard's (a caption, shown in the current language); an edit's or a
// combo's text is the user's, and the others have none.
inline bool ShowsCaption(ControlKind kind) {
  switch (kind) {
    case ControlKind::Static:
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
    case ControlKind::Group:
      return true;
    default:
      return false;
  }
}

struct UnitRect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
};

struct ControlTemplate {
  int id = -1;  // -1: nobody addresses it
  ControlKind kind = ControlKind::Static;
  std::string text;     // UTF-8
  std::string picture;  // bitmap, icon or image strip resource number
  UnitRect rect;        // a combo's height is that of its dropped list
  std::vector<std::string> items;  // a combo's list as the template gives it
  bool hidden = false;
  bool disabled = false;
  bool readOnly = false;
  bool editable = false;  // a combo whose text may be typed
};

struct DialogTemplate {
  int id = 0;
  std::string caption;
  int width = 0;  // dialog units
  int height = 0;
  int fontPoints = 9;
  bool sunken = false;  // sunken client edge
  std::vector<ControlTemplate> controls;
};

struct MenuItemTemplate {
  int command = 0;
  std::string text;
};

struct MenuTemplate {
  std::string title;
  std::vector<MenuItemTemplate> items;
};

// The template with that number. A number that is not in the table is a build fault: it aborts.
const DialogTemplate& Dialog(int id);
const MenuTemplate& Menu(int id);
std::string String(int id);  // empty when there is none

// A call for a control that dialog lacks: a programming error, on which a debug build stops. A release build
// goes on, and the call does nothing.
void MissingControl(int dialogId, int id);

// The generated table.
const std::vector<DialogTemplate>& DialogTable();
const std::vector<std::pair<int, MenuTemplate>>& MenuTable();
const std::vector<std::pair<int, std::string>>& StringTable();

}  // namespace torvel::gui
