#include "kit/user_answers.h"

#include <QFileDialog>
#include <QMessageBox>
#include <QStringList>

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
  const QStringList parts = pairs.split('|');
  QStringList filters;
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    const QString description = parts[i].trimmed();
    QStringList patterns;
    for (const QString& p : parts[i + 1].split(';', Qt::SkipEmptyParts)) {
      const QString pattern = p.trimmed();
      // "*.*" means every file on Windows; elsewhere it would only match names with a dot.
      if (!pattern.isEmpty()) patterns << (pattern == QLatin1String("*.*") ? QStringLiteral("*") : pattern);
    }
    if (description.isEmpty() && patterns.isEmpty()) continue;
    filters << QStringLiteral("%1 (%2)").arg(description, patterns.join(' '));
  }
  return filters.join(QStringLiteral(";;"));
}

}  // namespace torvel::gui
