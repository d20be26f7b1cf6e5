#pragma once
// The Qt kit's side of DialogControls: the widgets behind a dialog, for the Qt kit itself and for the tests
// that drive the Qt wizard.
#include <QAction>
#include <QFont>
#include <QHash>
#include <cstddef>
#include <QList>
#include <QPointer>
#include <QRect>
#include <QSize>
#include <QWidget>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "kit/dialog_controls.h"

class QAbstractButton;

namespace torvel::gui {

class DialogControls::Impl {
 public:
  Impl(DialogControls& owner, int templateId, DialogControls* parent, Role role);
  ~Impl();

  DialogControls& Owner() const { return owner_; }
  const DialogTemplate& Template() const { return template_; }
  // The dialog's own widget: a QDialog for a window, a plain widget for a panel.
  QWidget* Widget() const { return host_; }
  // nullptr when the dialog has no control with that id.
  QWidget* Control(int id) const;
  // The control a caller addresses: one the dialog lacks is a programming error (MissingControl).
  QWidget* Addressed(int id) const;
  ControlKind KindOf(int id) const;  // Static for a control the dialog lacks
  template <class T>
  T* As(int id) const {
    return qobject_cast<T*>(Addressed(id));
  }
  QAbstractButton* Button(int id) const;
  // Every control with its kind, in the template's order.
  const std::vector<std::pair<ControlKind, QWidget*>>& Controls() const { return controls_; }

  // The window's context menu, as it would show it: the close entry, then nullptr for the separator and the
  // system menu's items. Empty when the window has no system menu items.
  QList<QAction*> ContextActions() const;
  void ShowContextMenu(const QPoint& globalPos);

  QRect ToPixels(int x, int y, int width, int height) const;
  QSize SizeInPixels() const;

  // Room for a label's, button's or check box's text, made by FitTextWidth's rules.
  void FitText(std::size_t index) const;
  // Every text in the current language, every control back in its built place, then room made as when built.
  void ShowLanguage();
  void Close();  // the window's close: its OnClose handler or EndModal(2)

  std::map<int, std::function<void()>> commands;
  std::function<void()> onClose;

 private:
  QWidget* Build(const ControlTemplate& c);
  void Connect(const ControlTemplate& c, QWidget* w);

  DialogControls& owner_;
  const DialogTemplate& template_;
  Role role_;
  QPointer<QWidget> host_;
  QFont font_;
  int baseX_ = 8;   // average character width, pixels
  int baseY_ = 16;  // character height, pixels
  QHash<int, std::size_t> byId_;  // index into controls_
  std::vector<std::pair<ControlKind, QWidget*>> controls_;  // every control, in the template's order
  std::vector<std::string> seeds_;  // each control's text as the template or the program gave it
  std::vector<QRect> builtPlaces_;  // each control's place before any text made room for itself
  std::string titleSeed_;
  QAction* closeAction_ = nullptr;
  QList<QAction*> systemActions_;
  std::vector<std::pair<QAction*, std::string>> actionSeeds_;  // the system menu's entries and submenus

  friend class DialogControls;
};

// The dialog whose window widget is w; nullptr when w is none of the kit's windows.
DialogControls* DialogOf(QWidget* w);

// The widget a message box or file dialog lies on.
QWidget* WidgetOf(const DialogControls* dialog);

}  // namespace torvel::gui
