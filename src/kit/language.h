#pragma once
// The language the wizard speaks: the seed's texts as they stand (Arabic labels and buttons, English status
// lines, a Chinese about entry), or English from the catalogue (src/resources/translations/torvel_en.ts).
// The program always hands the kit the seed's texts; the kit shows each in the current language, looked up
// whole, so a text the catalogue lacks (a status line with a number or a path in it) is shown as the seed
// writes it. Window thread only.
#include <optional>
#include <string>

namespace torvel::gui {

class DialogControls;

enum class Language { Seed, English };

// "ar" and "en", as --lang and the remembered choice write them; nothing for any other word.
std::optional<Language> LanguageNamed(const std::string& code);
std::string CodeOf(Language language);
// The language's name in its own script, as the Language menu lists it: "العربية", "English".
std::string NameOf(Language language);

Language CurrentLanguage();
// From now on every text is shown in language: every dialog there is shows its texts again and makes room
// for them, and boxes and menus opened later take it.
void SetLanguage(Language language);
// seedText as the user reads it now.
std::string Shown(const std::string& seedText);

// --- each kit's own
// The catalogue's English form of seedText; seedText itself when it has none.
std::string EnglishOf(const std::string& seedText);
// The user's choice as the last run left it (Qt: the settings in the user's config folder; Windows:
// HKEY_CURRENT_USER\Software\Torvel). Nothing when none was made or it cannot be read.
std::optional<Language> RememberedLanguage();
// False when it could not be stored; the choice still holds for this run.
bool RememberLanguage(Language language);

// The dialogs told of a change: each kit's DialogControls while it lives.
void AddLanguageListener(DialogControls* dialog);
void RemoveLanguageListener(DialogControls* dialog);

}  // namespace torvel::gui
