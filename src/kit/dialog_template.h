#pragma once
// The dialog templates, menus and strings of src/resources/dialogs.json, as the widget layer reads them.
// Positions and sizes stay in dialog units here; DialogControls turns them into pixels.
#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>

namespace torvel::gui {

enum class ControlKind { Static, Bitmap, Icon, Button, DefButton, CheckBox, Edit, Combo, Group, ListView, Progress };

struct ControlTemplate {
  int id = -1;  // -1: nobody addresses it
  ControlKind kind = ControlKind::Static;
  QString text;
  QString picture;  // bitmap or icon resource number
  QRect rect;       // dialog units; a combo's height is that of its dropped list
  QStringList items;  // a combo's list as the template gives it
  bool hidden = false;
  bool disabled = false;
  bool readOnly = false;
  bool editable = false;  // a combo whose text may be typed
};

struct DialogTemplate {
  int id = 0;
  QString caption;
  int width = 0;   // dialog units
  int height = 0;
  int fontPoints = 9;
  bool sunken = false;  // sunken client edge
  QList<ControlTemplate> controls;
};

struct MenuItemTemplate {
  int command = 0;
  QString text;
};

struct MenuTemplate {
  QString title;
  QList<MenuItemTemplate> items;
};

// Registers the library's resources (templates and pictures) once.
void EnsureResources();

// The template with that number. A number that is not in the resources is a build fault: it aborts.
const DialogTemplate& Dialog(int id);
const MenuTemplate& Menu(int id);
QString String(int id);

}  // namespace torvel::gui
