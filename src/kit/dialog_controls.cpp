// What every kit's DialogControls does the same way: reading its own dialog's template.
#include "kit/dialog_controls.h"

namespace torvel::gui {

const ControlTemplate* DialogControls::TemplateOf(int id) const {
  for (const ControlTemplate& c : Template().controls)
    if (c.id == id) return &c;
  return nullptr;
}

}  // namespace torvel::gui
