#pragma once
// The wizard's command line: `--lang ar|en` (or `--lang=en`) shows the wizard in that language for this run,
// over the remembered choice. Anything else is left to the widget kit (Qt reads its own -platform, -style).
#include <optional>
#include <string>

#include "kit/language.h"

namespace torvel::gui {

struct WizardOptions {
  std::optional<Language> language;  // nothing: the remembered choice, or the seed's texts
  std::string error;                 // not empty: the line is wrong, and this says how
};

WizardOptions ParseWizardOptions(int argc, const char* const* argv);

// The language a run starts in: the command line's, else the remembered one, else the seed's.
Language StartLanguage(const WizardOptions& options);

}  // namespace torvel::gui
