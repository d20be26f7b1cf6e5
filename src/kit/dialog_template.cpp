/*
 * Looks up the generated dialog, menu and string tables by number with a linear scan, where the
 * first entry with that number wins. A dialog or menu number not in its table prints one line on
 * stderr and aborts. A missing string gives an empty text.
 */
#include "kit/dialog_template.h"

#include <cstdio>
#include <cstdlib>

namespace torvel::gui {

namespace {
[[noreturn]] void Missing(const char* what, int id) {
  std::fprintf(stderr, "no %s %d in the dialog table\n", what, id);
  std::abort();
}
}  // namespace

const DialogTemplate& Dialog(int id) {
  for (const DialogTemplate& d : DialogTable())
    if (d.id == id) return d;
  // Missing never returns, so no return is needed after the loop.
  Missing("dialog template", id);
}

const MenuTemplate& Menu(int id) {
  for (const auto& [number, menu] : MenuTable())
    if (number == id) return menu;
  Missing("menu", id);
}

void MissingControl(int dialogId, int id) {
#ifdef NDEBUG
  (void)dialogId;
  (void)id;
#else
  std::fprintf(stderr, "dialog %d has no control %d\n", dialogId, id);
  std::abort();
#endif
}

std::string String(int id) {
  for (const auto& [number, text] : StringTable())
    if (number == id) return text;
  return std::string();
}

}  // namespace torvel::gui
