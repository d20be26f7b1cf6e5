/*
 * Scans argv for --lang, given either as its own word followed by the language or as --lang=WORD,
 * and turns the word into a Language; it stops at the first missing or unknown word with an error
 * text, and skips every other argument. StartLanguage then prefers the parsed language, else the
 * remembered one, else Language::Seed.
 */
#include "app/wizard_options.h"

namespace torvel::gui {

namespace {
constexpr char kLangOption[] = "--lang";

std::string BadLanguage(const std::string& word) { return "--lang takes ar or en, not \"" + word + "\""; }
}  // namespace

WizardOptions ParseWizardOptions(int argc, const char* const* argv) {
  WizardOptions options;
  const std::string joined = std::string(kLangOption) + "=";
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    std::string word;
    if (arg == kLangOption) {
      if (i + 1 >= argc) {
        options.error = "--lang needs a language: ar or en";
        return options;
      }
      word = argv[++i];
    } else if (arg.compare(0, joined.size(), joined) == 0) {
      word = arg.substr(joined.size());
    } else {
      continue;
    }
    // Each --lang replaces the one before, so `--lang ar --lang=en` ends with the language en
    // names.
    options.language = LanguageNamed(word);
    if (!options.language) {
      options.error = BadLanguage(word);
      return options;
    }
  }
  return options;
}

Language StartLanguage(const WizardOptions& options) {
  if (options.language) return *options.language;
  return RememberedLanguage().value_or(Language::Seed);
}

}  // namespace torvel::gui
