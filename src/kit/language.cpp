/*
 * Keeps the current language and the list of live dialogs as file-level state, and on a change has
 * each dialog show its texts again. Shown maps a seed text to English through the kit's catalogue
 * only while English is current.
 */
#include "kit/language.h"

#include <algorithm>
#include <vector>

#include "kit/dialog_controls.h"

namespace torvel::gui {

namespace {
Language current = Language::Seed;
std::vector<DialogControls*> listeners;
}  // namespace

std::optional<Language> LanguageNamed(const std::string& code) {
  if (code == "ar") return Language::Seed;
  if (code == "en") return Language::English;
  return std::nullopt;
}

std::string CodeOf(Language language) { return language == Language::English ? "en" : "ar"; }

std::string NameOf(Language language) { return language == Language::English ? "English" : "العربية"; }

Language CurrentLanguage() { return current; }

void SetLanguage(Language language) {
  // Setting the language already in use does nothing, so no dialog is laid out again for nothing.
  if (language == current) return;
  current = language;
  // A copy: a dialog may come or go while another shows its texts again (none does today).
  const std::vector<DialogControls*> dialogs = listeners;
  for (DialogControls* dialog : dialogs) dialog->ShowLanguage();
}

std::string Shown(const std::string& seedText) {
  // An empty text stays empty without a catalogue lookup.
  return current == Language::English && !seedText.empty() ? EnglishOf(seedText) : seedText;
}

void AddLanguageListener(DialogControls* dialog) { listeners.push_back(dialog); }

void RemoveLanguageListener(DialogControls* dialog) {
  // Removes every entry for that dialog; an unregistered one changes nothing.
  listeners.erase(std::remove(listeners.begin(), listeners.end(), dialog), listeners.end());
}

}  // namespace torvel::gui
