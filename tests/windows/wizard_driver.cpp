// Drives torvel.exe through its windows, as a user would, for the Wine tests: finds the wizard, presses its
// buttons by control id, types into its boxes, answers its message boxes and file dialogs, and reads its
// texts. It knows nothing of the program's inside: only the control ids of the dialog table.
//
//   wizard_driver.exe STEP...     each step is a verb and its arguments, one program argument each:
//     wizard                 wait for the wizard (a window with a control 1003, Next)
//     click ID               press the button ID once it is shown and enabled
//     type ID TEXT           put TEXT into the box ID (an edit, or a combo's typed text)
//     text ID TEXT           wait until control ID shows TEXT
//     text-has ID TEXT       ... a text that holds TEXT
//     shown ID / hidden ID   wait until control ID is on screen / no control ID is
//     enabled ID / disabled ID
//     checked ID / unchecked ID
//     title-has TEXT         wait until the wizard's title holds TEXT
//     item ID N TEXT         wait until item N of the list ID shows TEXT
//     pick ID N              select item N of the list ID with the keyboard
//     choose ID N            choose item N of the combo ID with the keyboard
//     open ID N              double-click item N of the list ID
//     file PATH              answer the open or save dialog with PATH
//     file-cancel            cancel the open or save dialog
//     box CAPTION TEXT       wait for a message box with that caption and text ("*": any) and press its OK
//     no-box                 no message box is open now
//     syscommand N           the wizard's system menu command N (16: the about box)
//     gone                   wait until the wizard has closed
// Waits end after TORVEL_DRIVER_WAIT seconds (default 60). Prints each step; exit status 0 when all passed,
// 1 at the first that did not (the rest are skipped), 2 for a wrong step.
#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

std::wstring Wide(const char* utf8) {
  const int n = MultiByteToWideChar(CP_UTF8, 0, utf8, -1, nullptr, 0);
  std::wstring wide(static_cast<size_t>(n > 0 ? n : 1), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8, -1, wide.data(), n);
  wide.resize(wcslen(wide.c_str()));
  return wide;
}

std::string Utf8(const std::wstring& wide) {
  const int n = WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, nullptr, 0, nullptr, nullptr);
  std::string utf8(static_cast<size_t>(n > 0 ? n : 1), '\0');
  WideCharToMultiByte(CP_UTF8, 0, wide.c_str(), -1, utf8.data(), n, nullptr, nullptr);
  utf8.resize(std::strlen(utf8.c_str()));
  return utf8;
}

std::wstring TextOf(HWND hwnd) {
  wchar_t buffer[4096] = {};
  DWORD_PTR got = 0;
  SendMessageTimeoutW(hwnd, WM_GETTEXT, 4096, reinterpret_cast<LPARAM>(buffer), SMTO_ABORTIFHUNG, 5000, &got);
  return buffer;
}

std::wstring ClassOf(HWND hwnd) {
  wchar_t name[64] = {};
  GetClassNameW(hwnd, name, 64);
  return name;
}

int WaitSeconds() {
  const char* s = std::getenv("TORVEL_DRIVER_WAIT");
  return s != nullptr && std::atoi(s) > 0 ? std::atoi(s) : 60;
}

// Polls until ok() holds; false after the wait.
bool WaitFor(const std::function<bool()>& ok) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(WaitSeconds());
  while (!ok()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return true;
}

// Moves a list's or combo's selection to `item` as a user does from the keyboard (Home, then Down), and waits
// until `selected` reads it back.
bool SelectByKeys(HWND control, int item, const std::function<int()>& selected) {
  PostMessageW(control, WM_KEYDOWN, VK_HOME, 0);
  for (int i = 0; i < item; ++i) PostMessageW(control, WM_KEYDOWN, VK_DOWN, 0);
  return WaitFor([&] { return selected() == item; });
}

std::vector<HWND> TopWindows() {
  std::vector<HWND> all;
  EnumWindows(
      [](HWND hwnd, LPARAM list) {
        if (IsWindowVisible(hwnd)) reinterpret_cast<std::vector<HWND>*>(list)->push_back(hwnd);
        return TRUE;
      },
      reinterpret_cast<LPARAM>(&all));
  return all;
}

struct Found {
  HWND hwnd = nullptr;
  int depth = -1;
};

// The control with that id under root: shown ones before hidden ones, the deepest first (a dialog lying over
// a page has its own Cancel, id 2, as the wizard has).
HWND FindControl(HWND root, int id) {
  Found shown, any;
  std::function<void(HWND, int)> walk = [&](HWND parent, int depth) {
    // The wizard's combo box has an edit of its own inside, always numbered 1001: a part of the combo, not
    // the control 1001 of the dialog.
    if (ClassOf(parent) == L"ComboBox" && GetDlgCtrlID(parent) != 1148) return;
    for (HWND child = GetWindow(parent, GW_CHILD); child != nullptr; child = GetWindow(child, GW_HWNDNEXT)) {
      if (GetDlgCtrlID(child) == id) {
        if (IsWindowVisible(child) && depth > shown.depth) shown = {child, depth};
        if (depth > any.depth) any = {child, depth};
      }
      walk(child, depth + 1);
    }
  };
  walk(root, 0);
  return shown.hwnd != nullptr ? shown.hwnd : any.hwnd;
}

HWND FindWizard() {
  for (HWND hwnd : TopWindows())
    if (FindControl(hwnd, 1003) != nullptr) return hwnd;
  return nullptr;
}

// A top-level dialog other than the wizard for which match holds.
HWND FindDialog(const std::function<bool(HWND)>& match) {
  for (HWND hwnd : TopWindows())
    if (ClassOf(hwnd) == L"#32770" && FindControl(hwnd, 1003) == nullptr && match(hwnd)) return hwnd;
  return nullptr;
}

// Memory in the wizard's process, for the list messages that carry pointers.
class RemoteBuffer {
 public:
  RemoteBuffer(HWND window, size_t size) : size_(size) {
    DWORD pid = 0;
    GetWindowThreadProcessId(window, &pid);
    process_ = OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid);
    if (process_ != nullptr) address_ = VirtualAllocEx(process_, nullptr, size, MEM_COMMIT, PAGE_READWRITE);
  }
  ~RemoteBuffer() {
    if (address_ != nullptr) VirtualFreeEx(process_, address_, 0, MEM_RELEASE);
    if (process_ != nullptr) CloseHandle(process_);
  }
  bool Ok() const { return address_ != nullptr; }
  char* At(size_t offset) const { return static_cast<char*>(address_) + offset; }
  bool Write(size_t offset, const void* data, size_t n) {
    return offset + n <= size_ && WriteProcessMemory(process_, At(offset), data, n, nullptr);
  }
  bool Read(size_t offset, void* data, size_t n) const {
    return offset + n <= size_ && ReadProcessMemory(process_, At(offset), data, n, nullptr);
  }

 private:
  size_t size_;
  HANDLE process_ = nullptr;
  void* address_ = nullptr;
};

std::wstring ItemText(HWND list, int item) {
  constexpr size_t kChars = 1024;
  RemoteBuffer remote(list, sizeof(LVITEMW) + kChars * sizeof(wchar_t));
  if (!remote.Ok()) return L"";
  LVITEMW it{};
  it.iSubItem = 0;
  it.cchTextMax = kChars;
  it.pszText = reinterpret_cast<wchar_t*>(remote.At(sizeof(LVITEMW)));
  remote.Write(0, &it, sizeof it);
  SendMessageW(list, LVM_GETITEMTEXTW, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote.At(0)));
  std::vector<wchar_t> text(kChars + 1, L'\0');
  remote.Read(sizeof(LVITEMW), text.data(), kChars * sizeof(wchar_t));
  return text.data();
}

bool ItemRect(HWND list, int item, RECT& rect) {
  RemoteBuffer remote(list, sizeof(RECT));
  if (!remote.Ok()) return false;
  RECT r{LVIR_BOUNDS, 0, 0, 0};
  remote.Write(0, &r, sizeof r);
  if (!SendMessageW(list, LVM_GETITEMRECT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(remote.At(0))))
    return false;
  return remote.Read(0, &rect, sizeof rect);
}

class Driver {
 public:
  explicit Driver(std::vector<std::string> args) : args_(std::move(args)) {}

  int Run() {
    while (next_ < args_.size()) {
      const std::string verb = Take();
      std::string detail;
      const int result = Step(verb, detail);
      if (result == 2) {
        std::printf("driver: unknown or incomplete step \"%s\"\n", verb.c_str());
        return 2;
      }
      std::printf("%s %s%s%s\n", result == 0 ? "  ok" : "  FAIL", step_.c_str(), detail.empty() ? "" : ": ",
                  detail.c_str());
      std::fflush(stdout);
      if (result != 0) return 1;
    }
    return 0;
  }

 private:
  std::string Take() {
    if (next_ >= args_.size()) {
      missing_ = true;
      return std::string();
    }
    step_ += (step_.empty() ? "" : " ") + args_[next_];
    return args_[next_++];
  }
  int Id() { return std::atoi(Take().c_str()); }

  // The wizard as it is now: each run of the driver finds it anew.
  HWND Control(int id) {
    if (wizard_ == nullptr || !IsWindow(wizard_)) wizard_ = FindWizard();
    return wizard_ != nullptr ? FindControl(wizard_, id) : nullptr;
  }

  // 0 passed, 1 failed, 2 not a step.
  int Step(const std::string& verb, std::string& detail) {
    step_.clear();
    step_ = verb;
    missing_ = false;
    if (verb == "wizard") {
      const bool ok = WaitFor([&] { return (wizard_ = FindWizard()) != nullptr; });
      return ok ? 0 : 1;
    }
    if (verb == "gone") return WaitFor([&] { return FindWizard() == nullptr; }) ? 0 : 1;
    if (verb == "click") {
      const int id = Id();
      if (missing_) return 2;
      HWND button = nullptr;
      if (!WaitFor([&] {
            button = Control(id);
            return button != nullptr && IsWindowVisible(button) && IsWindowEnabled(button);
          }))
        return 1;
      PostMessageW(button, BM_CLICK, 0, 0);
      return 0;
    }
    if (verb == "type") {
      const int id = Id();
      const std::wstring text = Wide(Take().c_str());
      if (missing_) return 2;
      HWND box = Control(id);
      if (box == nullptr) return 1;
      SendMessageW(box, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(text.c_str()));
      return 0;
    }
    if (verb == "text" || verb == "text-has") {
      const int id = Id();
      const std::wstring want = Wide(Take().c_str());
      if (missing_) return 2;
      std::wstring seen;
      const bool ok = WaitFor([&] {
        HWND control = Control(id);
        seen = control != nullptr ? TextOf(control) : L"(no control)";
        return verb == "text" ? seen == want : seen.find(want) != std::wstring::npos;
      });
      detail = "\"" + Utf8(seen) + "\"";
      return ok ? 0 : 1;
    }
    if (verb == "title-has") {
      const std::wstring want = Wide(Take().c_str());
      if (missing_) return 2;
      std::wstring seen;
      const bool ok = WaitFor([&] {
        Control(0);
        return (seen = TextOf(wizard_)).find(want) != std::wstring::npos;
      });
      detail = "\"" + Utf8(seen) + "\"";
      return ok ? 0 : 1;
    }
    if (verb == "shown" || verb == "hidden" || verb == "enabled" || verb == "disabled" || verb == "checked" ||
        verb == "unchecked") {
      const int id = Id();
      if (missing_) return 2;
      return WaitFor([&] {
               HWND control = Control(id);
               if (verb == "hidden") return control == nullptr || !IsWindowVisible(control);
               if (control == nullptr) return false;
               if (verb == "shown") return IsWindowVisible(control) != FALSE;
               if (verb == "enabled") return IsWindowEnabled(control) != FALSE;
               if (verb == "disabled") return IsWindowEnabled(control) == FALSE;
               const bool checked = SendMessageW(control, BM_GETCHECK, 0, 0) == BST_CHECKED;
               return verb == "checked" ? checked : !checked;
             })
                 ? 0
                 : 1;
    }
    if (verb == "item") {
      const int id = Id();
      const int item = Id();
      const std::wstring want = Wide(Take().c_str());
      if (missing_) return 2;
      std::wstring seen;
      const bool ok = WaitFor([&] {
        HWND list = Control(id);
        seen = list != nullptr ? ItemText(list, item) : L"(no list)";
        return seen == want;
      });
      detail = "\"" + Utf8(seen) + "\"";
      return ok ? 0 : 1;
    }
    if (verb == "pick") {
      const int id = Id();
      const int item = Id();
      if (missing_) return 2;
      HWND list = Control(id);
      if (list == nullptr) return 1;
      const bool ok = SelectByKeys(list, item, [list] {
        return static_cast<int>(SendMessageW(list, LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
      });
      return ok ? 0 : 1;
    }
    if (verb == "choose") {
      const int id = Id();
      const int item = Id();
      if (missing_) return 2;
      HWND combo = Control(id);
      if (combo == nullptr) return 1;
      const bool ok = SelectByKeys(combo, item, [combo] { return static_cast<int>(SendMessageW(combo, CB_GETCURSEL, 0, 0)); });
      return ok ? 0 : 1;
    }
    if (verb == "open") {
      const int id = Id();
      const int item = Id();
      if (missing_) return 2;
      HWND list = Control(id);
      RECT r{};
      if (list == nullptr || !ItemRect(list, item, r)) return 1;
      const LPARAM at = MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
      PostMessageW(list, WM_LBUTTONDOWN, MK_LBUTTON, at);
      PostMessageW(list, WM_LBUTTONUP, 0, at);
      PostMessageW(list, WM_LBUTTONDBLCLK, MK_LBUTTON, at);
      PostMessageW(list, WM_LBUTTONUP, 0, at);
      return 0;
    }
    if (verb == "file" || verb == "file-cancel") {
      const bool answer = verb == "file";
      const std::wstring path = answer ? Wide(Take().c_str()) : std::wstring();
      if (missing_) return 2;
      HWND dialog = nullptr;
      HWND name = nullptr;
      // The file name box: cmb13 (1148) in the dialog of today, edt1 (1152) in the old one.
      if (!WaitFor([&] {
            dialog = FindDialog([&](HWND hwnd) {
              name = FindControl(hwnd, 1148);
              if (name == nullptr) name = FindControl(hwnd, 1152);
              return name != nullptr;
            });
            return dialog != nullptr;
          }))
        return 1;
      if (answer) SendMessageW(name, WM_SETTEXT, 0, reinterpret_cast<LPARAM>(path.c_str()));
      const int button = answer ? IDOK : IDCANCEL;
      PostMessageW(dialog, WM_COMMAND, MAKEWPARAM(button, BN_CLICKED), reinterpret_cast<LPARAM>(FindControl(dialog, button)));
      return WaitFor([&] { return !IsWindow(dialog) || !IsWindowVisible(dialog); }) ? 0 : 1;
    }
    if (verb == "syscommand") {
      const int command = Id();
      if (missing_) return 2;
      Control(0);
      if (wizard_ == nullptr) return 1;
      PostMessageW(wizard_, WM_SYSCOMMAND, static_cast<WPARAM>(command), 0);
      return 0;
    }
    if (verb == "no-box") {
      HWND box = FindDialog([](HWND hwnd) { return FindControl(hwnd, 1148) == nullptr && FindControl(hwnd, 1152) == nullptr; });
      if (box != nullptr) detail = "\"" + Utf8(TextOf(box)) + "\" is open";
      return box == nullptr ? 0 : 1;
    }
    if (verb == "box") {
      const std::wstring caption = Wide(Take().c_str());
      const std::wstring text = Wide(Take().c_str());
      if (missing_) return 2;
      std::wstring seenCaption, seenText;
      HWND box = nullptr;
      const bool ok = WaitFor([&] {
        box = FindDialog([&](HWND hwnd) {
          if (FindControl(hwnd, 1148) != nullptr || FindControl(hwnd, 1152) != nullptr) return false;
          seenCaption = TextOf(hwnd);
          seenText.clear();
          for (HWND c = GetWindow(hwnd, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
            if (ClassOf(c) != L"Static") continue;
            const std::wstring t = TextOf(c);
            if (!t.empty()) seenText = t;
          }
          return (caption == L"*" || seenCaption == caption) && (text == L"*" || seenText == text);
        });
        return box != nullptr;
      });
      detail = "\"" + Utf8(seenCaption) + "\" \"" + Utf8(seenText) + "\"";
      if (!ok) return 1;
      HWND okButton = FindControl(box, IDOK);
      PostMessageW(box, WM_COMMAND, MAKEWPARAM(okButton != nullptr ? IDOK : IDCANCEL, BN_CLICKED),
                   reinterpret_cast<LPARAM>(okButton));
      return WaitFor([&] { return !IsWindow(box) || !IsWindowVisible(box); }) ? 0 : 1;
    }
    return 2;
  }

  std::vector<std::string> args_;
  size_t next_ = 0;
  bool missing_ = false;
  std::string step_;
  HWND wizard_ = nullptr;
};

}  // namespace

int wmain(int argc, wchar_t** argv) {
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.push_back(Utf8(argv[i]));
  return Driver(std::move(args)).Run();
}
