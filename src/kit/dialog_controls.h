#pragma once
// The controls of one dialog template, built into a host widget and addressed by id.
//
// Dialog units as the templates count them: x and width in quarters of the dialog font's average character
// width, y and height in eighths of its height, so a dialog keeps its proportions whatever the font.
#include <QFont>
#include <QHash>
#include <QRect>
#include <QSize>
#include <QString>

#include "kit/dialog_template.h"

class QAbstractButton;
class QWidget;

namespace torvel::gui {

class DialogControls {
 public:
  // Builds every control of template templateId as a child of host, sets host's font and fixed size.
  DialogControls(int templateId, QWidget* host);
  DialogControls(const DialogControls&) = delete;
  DialogControls& operator=(const DialogControls&) = delete;

  const DialogTemplate& Template() const { return template_; }
  const ControlTemplate* TemplateOf(int id) const;
  QWidget* Host() const { return host_; }

  // nullptr when the dialog has no control with that id.
  QWidget* Control(int id) const { return byId_.value(id, nullptr); }
  template <class T>
  T* As(int id) const {
    return qobject_cast<T*>(Control(id));
  }
  QAbstractButton* Button(int id) const;

  // By kind: a label's, button's, group's or edit's text; an editable combo's typed text, a list combo's
  // current item. Progress bars have no text.
  void SetText(int id, const QString& text);
  QString Text(int id) const;
  void SetVisible(int id, bool visible);
  bool IsShown(int id) const;  // shown by the dialog, whether or not the dialog itself is on screen
  void SetEnabled(int id, bool enabled);
  bool IsEnabled(int id) const;
  void SetProgress(int id, int percent);  // clamped to the bar's range
  int Progress(int id) const;             // -1 when id is no bar
  void SetChecked(int id, bool checked);
  bool IsChecked(int id) const;

  QRect ToPixels(const QRect& dialogUnits) const;
  QSize SizeInPixels() const;

 private:
  QWidget* Build(const ControlTemplate& c);
  void FitText(QWidget* w) const;

  const DialogTemplate& template_;
  QWidget* host_;
  QFont font_;
  int baseX_ = 8;   // average character width, pixels
  int baseY_ = 16;  // character height, pixels
  QHash<int, QWidget*> byId_;
};

}  // namespace torvel::gui
