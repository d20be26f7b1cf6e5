#pragma once
// The application: runs the one modal wizard; the program ends when it closes.

namespace torvel::gui {

class CTorvelApp {
 public:
  // Runs the whole program. Always false: there is no message loop of the application's own after it.
  bool InitInstance();
};

}  // namespace torvel::gui
