/*
 * Carries out each user action through Qt's test module on the widget that the dialog's native
 * side holds for the id, so Qt delivers it as real mouse or key input.
 */
#include <QAbstractButton>
#include <QTest>
#include <QWidget>

#include "kit/qt/qt_dialog.h"
#include "user_actions.h"

namespace torvel::test {

void UserClicks(gui::DialogControls& dialog, int id) {
  QWidget* w = dialog.Native().Control(id);
  if (!w->isVisible() || !w->isEnabled()) return;  // nothing there for the mouse to reach
  // The press and release land at the centre of the widget's own rectangle, in the widget's
  // coordinates.
  QTest::mouseClick(w, Qt::LeftButton, Qt::NoModifier, w->rect().center());
}

void UserPressesDown(gui::DialogControls& dialog, int id) { QTest::keyClick(dialog.Native().Control(id), Qt::Key_Down); }

int WidthOf(gui::DialogControls& dialog, int id) { return dialog.Native().Control(id)->width(); }

}  // namespace torvel::test
