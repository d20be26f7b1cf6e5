#include "kit/user_answers.h"

namespace torvel::gui {

namespace {
UserAnswers* current = nullptr;  // nullptr: the kit's real dialogs
}

UserAnswers& Answers() { return current != nullptr ? *current : SystemDialogs(); }

void SetAnswers(UserAnswers* answers) { current = answers; }

}  // namespace torvel::gui
