#include "kit/user_answers.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

#include "kit/file_filter.h"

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

class RealDialogs : public UserAnswers {
 public:
  void ShowMessage(QWidget* parent, const QString& caption, const QString& text, Icon icon) override {
    QMessageBox box(BoxIcon(icon), caption, text, QMessageBox::Ok, parent);
    box.exec();
  }
  QString OpenFileName(QWidget* parent, const QString& filter) override {
    return QFileDialog::getOpenFileName(parent, QString(), QString(), filter);
  }
  QString SaveFileName(QWidget* parent, const QString& filter) override {
    return QFileDialog::getSaveFileName(parent, QString(), QString(), filter);
  }
};

RealDialogs realDialogs;
UserAnswers* current = &realDialogs;

}  // namespace

UserAnswers& Answers() { return *current; }

void SetAnswers(UserAnswers* answers) { current = answers != nullptr ? answers : &realDialogs; }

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
