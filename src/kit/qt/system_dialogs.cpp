#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "kit/file_filter.h"
#include "kit/qt/file_dialog_filter.h"
#include "kit/qt/qt_dialog.h"
#include "kit/user_answers.h"

namespace torvel::gui {

namespace {

QMessageBox::Icon BoxIcon(Icon icon) {
  switch (icon) {
    case Icon::Error:
      return QMessageBox::Critical;
    case Icon::Warning:
    case Icon::Exclamation:
      return QMessageBox::Warning;
    case Icon::Information:
      return QMessageBox::Information;
    case Icon::None:
      break;
  }
  return QMessageBox::NoIcon;
}

class QtDialogs : public UserAnswers {
 public:
  void ShowMessage(const DialogControls* owner, const std::string& caption, const std::string& text,
                   Icon icon) override {
    QMessageBox box(BoxIcon(icon), QString::fromStdString(caption), QString::fromStdString(text), QMessageBox::Ok,
                    WidgetOf(owner));
    box.exec();
  }
  std::string OpenFileName(const DialogControls* owner, const std::string& filters) override {
    return QFileDialog::getOpenFileName(WidgetOf(owner), QString(), QString(),
                                        FileDialogFilter(QString::fromStdString(filters)))
        .toStdString();
  }
  std::string SaveFileName(const DialogControls* owner, const std::string& filters) override {
    return QFileDialog::getSaveFileName(WidgetOf(owner), QString(), QString(),
                                        FileDialogFilter(QString::fromStdString(filters)))
        .toStdString();
  }
};

}  // namespace

UserAnswers& SystemDialogs() {
  static QtDialogs dialogs;
  return dialogs;
}

QString FileDialogFilter(const QString& pairs) {
  // Qt's dialog reads the patterns from the parentheses at a filter's end and shows the whole filter as its
  // label: the description's own pattern list is replaced by the one the dialog filters with, so that each
  // label names its patterns once.
  QStringList filters;
  for (const FileFilter& filter : ParseFileFilters(pairs.toStdString())) {
    QStringList patterns;
    // "*.*" means every file on Windows; elsewhere it would only match names with a dot.
    for (const std::string& p : filter.patterns) patterns << (p == "*.*" ? QStringLiteral("*") : QString::fromStdString(p));
    filters << QStringLiteral("%1(%2)").arg(QString::fromStdString(DescriptionLabel(filter.description)),
                                            patterns.join(' '));
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace torvel::gui
