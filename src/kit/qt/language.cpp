// The Qt kit's side of the language: the catalogue as lrelease built it (torvel_en.qm, compiled into the
// program's resources) and the choice kept in the user's settings (~/.config/Torvel/torvel.conf).
#include "kit/language.h"

#include <QCoreApplication>
#include <QSettings>
#include <QTranslator>

namespace torvel::gui {

namespace {

constexpr char kContext[] = "Torvel";  // the catalogue's one context
const QString kLanguageKey = QStringLiteral("language");

const QTranslator& English() {
  static QTranslator* translator = [] {
    auto* t = new QTranslator();  // lives as long as the program
    // Built with the program and compiled into it: a load that fails is a build fault, and every text then
    // shows as the seed writes it.
    if (!t->load(QStringLiteral(":/i18n/torvel_en.qm"))) qWarning("torvel: the English catalogue is missing");
    return t;
  }();
  return *translator;
}

QSettings UserSettings() { return QSettings(QSettings::NativeFormat, QSettings::UserScope, "Torvel", "torvel"); }

}  // namespace

std::string EnglishOf(const std::string& seedText) {
  const QString english = English().translate(kContext, seedText.c_str());
  return english.isEmpty() ? seedText : english.toStdString();
}

std::optional<Language> RememberedLanguage() {
  return LanguageNamed(UserSettings().value(kLanguageKey).toString().toStdString());
}

bool RememberLanguage(Language language) {
  QSettings settings = UserSettings();
  settings.setValue(kLanguageKey, QString::fromStdString(CodeOf(language)));
  settings.sync();
  return settings.status() == QSettings::NoError;
}

}  // namespace torvel::gui
