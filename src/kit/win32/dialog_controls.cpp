/*
 * Builds each dialog from its table template as an in-memory dialog template, creates it
 * modelessly and wraps it in DialogControls, whose methods address controls by id. Impl owns the
 * window, the id map, the handlers and, per control, its seed (the text before Shown) and its
 * built pixel place; ShowLanguage uses both to show the texts again and refit them. Fitting
 * measures each text as drawn and applies FitTextWidth's places with SetWindowPos. Messages reach
 * Impl through Proc, which finds it in DWLP_USER, and run the stored handlers. RunModal pumps its
 * own loop until EndModal sets the done flag.
 */
#include "kit/dialog_controls.h"

#include <windows.h>
// windows.h first: commctrl.h needs its types.
#include <commctrl.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <utility>
#include <vector>

#include "kit/dialog_ids.h"
#include "kit/language.h"
#include "kit/text_fit.h"
#include "kit/win32/pictures.h"
#include "kit/win32/text_width.h"
#include "kit/win32/win32_app.h"
#include "kit/win32/win32_dialog.h"
#include "kit/win32/win32_text.h"

namespace torvel::gui {

namespace {

// Also the width of the column SetUp inserts before FitListColumn first resizes it.
constexpr int kListColumnWidth = 330;  // pixels, at least; wider with a long text
// Size of ItemText's buffer; the list view cuts a longer item text to fit it, terminator included.
constexpr int kPathBufferChars = 32768;  // the longest text an item may hold: a chunk's name and a path
// Subtracted from a bitmap control's pixel width in SetUp, leaving at least 1 pixel.
constexpr int kPictureGap = 4;         // pixels left free at a picture's right edge, where the next control may begin

// The dialog template in memory, as the dialog manager reads it: WORD-aligned parts, each item DWORD-aligned.
class TemplateWriter {
 public:
  void Word(WORD w) { data_.push_back(w); }
  // Low word first, the little-endian order in which the template's DWORD fields are read.
  void Dword(DWORD d) {
    Word(LOWORD(d));
    Word(HIWORD(d));
  }
  // Zero-terminated UTF-16, one WORD per wchar_t, which is 16 bits on Windows.
  void Text(const std::wstring& s) {
    for (wchar_t c : s) Word(static_cast<WORD>(c));
    Word(0);
  }
  // data_ counts WORDs from the template's start, so an odd count means the next word is only
  // WORD-aligned; one zero word pads it to a DWORD boundary.
  void AlignDword() {
    if (data_.size() % 2 != 0) Word(0);
  }
  // Moves the buffer out, leaving the writer in a valid but unspecified state, so it is taken
  // once.
  std::vector<WORD> Take() { return std::move(data_); }

 private:
  std::vector<WORD> data_;
};

// A predefined class by its atom, or a registered class by name.
struct ControlClass {
  WORD atom = 0;  // 0x0080 button, 0x0081 edit, 0x0082 static, 0x0085 combo box
  // Used only when atom is 0, and then written as a zero-terminated class name.
  const wchar_t* name = nullptr;
};

// A control's class and styles; MakeTemplate adds WS_CHILD and the visible and disabled bits.
struct ControlStyle {
  ControlClass cls;
  DWORD style = 0;
  DWORD exStyle = 0;
};

// Labels get SS_NOPREFIX so an ampersand shows as itself, and SS_LEFTNOWORDWRAP so the text stays
// on one line that FitText can widen for. An editable combo has an edit field; otherwise the combo
// only offers its list.
ControlStyle StyleOf(const ControlTemplate& c) {
  switch (c.kind) {
    case ControlKind::Static:
      return {{0x0082}, SS_LEFTNOWORDWRAP | SS_NOPREFIX};
    case ControlKind::Bitmap:
      return {{0x0082}, SS_BITMAP};
    case ControlKind::Icon:
      return {{0x0082}, SS_ICON};
    case ControlKind::Button:
      return {{0x0080}, BS_PUSHBUTTON | WS_TABSTOP};
    case ControlKind::DefButton:
      return {{0x0080}, BS_DEFPUSHBUTTON | WS_TABSTOP};
    case ControlKind::CheckBox:
      return {{0x0080}, BS_AUTOCHECKBOX | WS_TABSTOP};
    case ControlKind::Edit:
      return {{0x0081}, static_cast<DWORD>(ES_LEFT | ES_AUTOHSCROLL | WS_TABSTOP | (c.readOnly ? ES_READONLY : 0)),
              WS_EX_CLIENTEDGE};
    case ControlKind::Combo:
      return {{0x0085}, static_cast<DWORD>((c.editable ? CBS_DROPDOWN | CBS_AUTOHSCROLL : CBS_DROPDOWNLIST) | WS_VSCROLL | WS_TABSTOP)};
    case ControlKind::Group:
      return {{0x0080}, BS_GROUPBOX};
    case ControlKind::ListView:
      return {{0, WC_LISTVIEWW},
              LVS_REPORT | LVS_NOCOLUMNHEADER | LVS_SINGLESEL | LVS_SHOWSELALWAYS | WS_TABSTOP | WS_BORDER};
    case ControlKind::Progress:
      return {{0, PROGRESS_CLASSW}, 0};
  }
  // Reached only for a kind value outside the enum's cases: a plain left-aligned static.
  return {{0x0082}, SS_LEFT};
}

// Writes the header and one item per control in the template's order, the order SetUp later walks
// the children in. window picks a captioned, centred popup; otherwise a child panel with
// DS_CONTROL, so the parent's tab navigation goes into it. Sizes are dialog units, which the
// dialog manager turns into pixels with the DS_SETFONT font.
std::vector<WORD> MakeTemplate(const DialogTemplate& d, bool window) {
  TemplateWriter t;
  const DWORD style = DS_SETFONT | (window ? WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER
                                          : WS_CHILD | DS_CONTROL);
  const DWORD exStyle = (window ? WS_EX_DLGMODALFRAME : WS_EX_CONTROLPARENT) | (d.sunken ? WS_EX_CLIENTEDGE : 0);
  t.Dword(style);
  t.Dword(exStyle);
  // Must equal the number of items written below, since the dialog manager reads that many.
  t.Word(static_cast<WORD>(d.controls.size()));
  t.Word(0);  // x, y: the dialog manager centres a window, a panel lies at its parent's corner
  t.Word(0);
  t.Word(static_cast<WORD>(d.width));
  t.Word(static_cast<WORD>(d.height));
  t.Word(0);  // no menu
  t.Word(0);  // the dialog class
  t.Text(Wide(Shown(d.caption)));
  // With DS_SETFONT the point size and face name follow the title; the system maps MS Shell Dlg to
  // its dialog font.
  t.Word(static_cast<WORD>(d.fontPoints));
  t.Text(L"MS Shell Dlg");
  for (const ControlTemplate& c : d.controls) {
    // Each item begins on a DWORD boundary.
    t.AlignDword();
    const ControlStyle s = StyleOf(c);
    t.Dword(WS_CHILD | s.style | (c.hidden ? 0 : WS_VISIBLE) | (c.disabled ? WS_DISABLED : 0));
    t.Dword(s.exStyle);
    t.Word(static_cast<WORD>(c.rect.x));
    t.Word(static_cast<WORD>(c.rect.y));
    t.Word(static_cast<WORD>(c.rect.width));
    t.Word(static_cast<WORD>(c.rect.height));
    t.Word(static_cast<WORD>(c.id));  // -1 becomes 0xFFFF, the id of a control nobody addresses
    // A predefined class is written as 0xFFFF then its atom; the list view and progress classes go
    // by name.
    if (s.cls.atom != 0) {
      t.Word(0xFFFF);
      t.Word(s.cls.atom);
    } else {
      t.Text(s.cls.name);
    }
    // Pictures get no text because SetUp gives them their image afterwards; combos get none
    // because their text is their selection, set through SetText. Kinds for which ShowsCaption
    // holds go through Shown; others, such as an edit's first value, are written as given.
    const bool picture = c.kind == ControlKind::Bitmap || c.kind == ControlKind::Icon;
    t.Text(picture || c.kind == ControlKind::Combo ? std::wstring() : Wide(ShowsCaption(c.kind) ? Shown(c.text) : c.text));
    t.Word(0);  // no creation data
  }
  return t.Take();
}

// The list view control may draw a disabled list as it draws an enabled one: a disabled list is given the grey
// face and text of the system's other disabled controls, and its own colours back when enabled.
void ColourListAsEnabled(HWND list, bool enabled) {
  const COLORREF back = GetSysColor(enabled ? COLOR_WINDOW : COLOR_BTNFACE);
  SendMessageW(list, LVM_SETBKCOLOR, 0, static_cast<LPARAM>(back));
  SendMessageW(list, LVM_SETTEXTBKCOLOR, 0, static_cast<LPARAM>(back));
  SendMessageW(list, LVM_SETTEXTCOLOR, 0, static_cast<LPARAM>(GetSysColor(enabled ? COLOR_WINDOWTEXT : COLOR_GRAYTEXT)));
  // Repaints with the new colours, erasing the background first.
  InvalidateRect(list, nullptr, TRUE);
}

// Device paths are longer than the port field: a combo's dropped list is as wide as its longest entry.
void AddComboItem(HWND combo, const std::wstring& item) {
  SendMessageW(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(item.c_str()));
  // The item's drawn width plus a vertical scroll bar and 8 pixels, e.g. 240 + 17 + 8 = 265; the
  // dropped width only grows, so the widest item so far sets it.
  const int wanted = DrawnTextWidth(combo, item, false) + GetSystemMetrics(SM_CXVSCROLL) + 8;
  if (wanted > static_cast<int>(SendMessageW(combo, CB_GETDROPPEDWIDTH, 0, 0)))
    SendMessageW(combo, CB_SETDROPPEDWIDTH, static_cast<WPARAM>(wanted), 0);
}

// Dialog units to client pixels by the dialog's font; built as left, top, right, bottom so the far
// corner is mapped too.
RECT ToPixels(HWND dialog, const UnitRect& r) {
  RECT px{r.x, r.y, r.x + r.width, r.y + r.height};
  MapDialogRect(dialog, &px);
  return px;
}

// The kinds whose window text the user sees as the control's text.
bool HasText(ControlKind kind) {
  switch (kind) {
    case ControlKind::Bitmap:
    case ControlKind::Icon:
    case ControlKind::ListView:
    case ControlKind::Progress:
      return false;
    default:
      return true;
  }
}

// The buffer leaves room for the terminator; resizing to what GetWindowTextW copied gives an empty
// string when it copies nothing or fails.
std::wstring WindowText(HWND hwnd) {
  const int n = GetWindowTextLengthW(hwnd);
  std::wstring text(static_cast<size_t>(std::max(0, n)) + 1, L'\0');
  const int got = GetWindowTextW(hwnd, text.data(), n + 1);
  text.resize(static_cast<size_t>(std::max(0, got)));
  return text;
}

}  // namespace

// --- Impl

class DialogControls::Impl {
 public:
  // this goes to the dialog procedure as its init parameter, and Proc stores it at WM_INITDIALOG
  // during creation. template_ refers to what Dialog returns, so that must outlive this Impl; the
  // built buffer only has to live through the create call.
  Impl(DialogControls& owner, int templateId, DialogControls* parent, Role role)
      : owner_(owner), template_(Dialog(templateId)), role_(role) {
    const std::vector<WORD> tmpl = MakeTemplate(template_, role == Role::Window);
    HWND parentHwnd = parent != nullptr ? parent->Native().Hwnd() : nullptr;
    hwnd_ = CreateDialogIndirectParamW(GetModuleHandleW(nullptr), reinterpret_cast<LPCDLGTEMPLATEW>(tmpl.data()),
                                       parentHwnd, Proc, reinterpret_cast<LPARAM>(this));
    if (hwnd_ == nullptr) {
      // The template is built from the table: failing here is a build fault, as a missing template is.
      OutputDebugStringW(L"Torvel: a dialog could not be created\n");
      std::abort();
    }
    SetUp();
  }

  // DWLP_USER is cleared first so messages sent during DestroyWindow find no Impl and get default
  // handling; the bitmaps are deleted once the controls showing them are gone.
  ~Impl() {
    if (hwnd_ != nullptr && IsWindow(hwnd_)) {
      SetWindowLongPtrW(hwnd_, DWLP_USER, 0);
      DestroyWindow(hwnd_);
    }
    for (HBITMAP b : bitmaps_) DeleteObject(b);
  }

  HWND Hwnd() const { return hwnd_; }
  // nullptr for an id with no window; controls with a negative id are never in byId_.
  HWND Control(int id) const {
    const auto it = byId_.find(id);
    return it != byId_.end() ? it->second : nullptr;
  }
  // The control a caller addresses: one the dialog lacks is a programming error (MissingControl).
  HWND Addressed(int id) const {
    HWND control = Control(id);
    if (control == nullptr) MissingControl(template_.id, id);
    return control;
  }
  // The template is looked at only after Addressed found the control, since && stops at the first
  // false.
  bool Is(int id, ControlKind kind) const {
    const ControlTemplate* c = owner_.TemplateOf(id);
    return Addressed(id) != nullptr && c->kind == kind;
  }

  // Autosizes the one column to its widest item, then raises it to the larger of kListColumnWidth
  // and the list's client width: client 300 with items of 200 gives 330; items of 500 stay at 500
  // and the list scrolls sideways.
  void FitListColumn(HWND list) const {
    RECT client;
    GetClientRect(list, &client);
    SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, LVSCW_AUTOSIZE);
    const int width = static_cast<int>(SendMessageW(list, LVM_GETCOLUMNWIDTH, 0, 0));
    const int least = std::max<int>(kListColumnWidth, client.right - client.left);
    if (width < least) SendMessageW(list, LVM_SETCOLUMNWIDTH, 0, least);
  }

  // The control's text measured as it is drawn, and room made for it by FitTextWidth's rules.
  void FitText(HWND control, ControlKind kind) const {
    // Only labels, check boxes and push buttons are fitted; other kinds keep their template size.
    const bool button = kind == ControlKind::Button || kind == ControlKind::DefButton;
    if (!button && kind != ControlKind::Static && kind != ControlKind::CheckBox) return;
    // A button adds 10 pixels for its edges, a check box the check mark's width plus 6, e.g. text
    // 80 with a 13-pixel mark needs 80 + 13 + 6 = 99.
    int needed = DrawnTextWidth(control, WindowText(control), button) + (button ? 10 : 0);
    if (kind == ControlKind::CheckBox) needed += GetSystemMetrics(SM_CXMENUCHECK) + 6;
    std::vector<PlacedControl> placed;
    // index stays kinds_.size() when control is none of the known children; every control's
    // current place, hidden ones too, goes to FitTextWidth in template order.
    std::size_t index = kinds_.size();
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      if (kinds_[i].first == control) index = i;
      placed.push_back({kinds_[i].second, PlaceOf(kinds_[i].first)});
    }
    RECT client;
    GetClientRect(hwnd_, &client);
    const std::vector<PixelRect> places =
        FitTextWidth(placed, index, needed, {client.left, client.top, client.right, client.bottom});
    for (std::size_t i = 0; i < places.size(); ++i) {
      const PixelRect& was = placed[i].rect;
      const PixelRect& now = places[i];
      // Only left and right are compared, since FitTextWidth moves nothing up or down.
      if (now.left == was.left && now.right == was.right) continue;
      // Only the fitted control changes size: the others move (a combo's window height is not its list's).
      const UINT size = i == index ? 0 : SWP_NOSIZE;
      SetWindowPos(kinds_[i].first, nullptr, now.left, now.top, now.right - now.left, now.bottom - now.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | size);
    }
  }

  // The index of a child in kinds_; kinds_.size() when it is none of them.
  std::size_t IndexOf(HWND control) const {
    for (std::size_t i = 0; i < kinds_.size(); ++i)
      if (kinds_[i].first == control) return i;
    return kinds_.size();
  }

  // Every text in the current language, every control back where it was built, then room made as when built.
  void ShowLanguage() {
    // An empty seed leaves the title the window already has.
    if (!titleSeed_.empty()) SetWindowTextW(hwnd_, Wide(Shown(titleSeed_)).c_str());
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      const ControlKind kind = kinds_[i].second;
      HWND control = kinds_[i].first;
      // Only caption kinds get their text again; the other kinds keep what they hold now.
      if (ShowsCaption(kind)) SetWindowTextW(control, Wide(Shown(seeds_[i])).c_str());
      // Only a text's own control ever changes size: the others only move (a combo's window height is not
      // its list's).
      const PixelRect& p = builtPlaces_[i];
      SetWindowPos(control, nullptr, p.left, p.top, p.right - p.left, p.bottom - p.top,
                   SWP_NOZORDER | SWP_NOACTIVATE | (ShowsCaption(kind) ? 0 : SWP_NOSIZE));
    }
    // Fitting runs only after every control is back at its built place, so each one's room is
    // judged against the unwidened layout, as when the dialog was built.
    for (std::size_t i = 0; i < kinds_.size(); ++i) FitText(kinds_[i].first, kinds_[i].second);
    HMENU menu = GetSystemMenu(hwnd_, FALSE);
    if (menu == nullptr) return;
    // Entries are found by command id; submenus have none, so each is found by its position,
    // searching from the end.
    for (const auto& [command, seed] : systemSeeds_) SetMenuText(menu, static_cast<UINT>(command), FALSE, seed);
    for (const auto& [submenu, seed] : submenuSeeds_) {
      for (int i = GetMenuItemCount(menu) - 1; i >= 0; --i)
        if (GetSubMenu(menu, i) == submenu) SetMenuText(menu, static_cast<UINT>(i), TRUE, seed);
    }
    DrawMenuBar(hwnd_);
  }

  // MIIM_STRING alone: the item's type, state and id stay as they are. With byPosition FALSE, item
  // is a command id.
  static void SetMenuText(HMENU menu, UINT item, BOOL byPosition, const std::string& seed) {
    std::wstring text = Wide(Shown(seed));
    MENUITEMINFOW info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_STRING;
    info.dwTypeData = text.data();
    SetMenuItemInfoW(menu, item, byPosition, &info);
  }

  // A child's place in the dialog's client pixels.
  PixelRect PlaceOf(HWND child) const {
    RECT r;
    GetWindowRect(child, &r);
    // The screen rectangle's two corners are mapped as two POINTs into the dialog's client
    // coordinates.
    MapWindowPoints(nullptr, hwnd_, reinterpret_cast<POINT*>(&r), 2);
    return {r.left, r.top, r.right, r.bottom};
  }

  // A panel shown over a page's controls (the backup dialog over page 1) is their sibling, and a control
  // without WS_CLIPSIBLINGS paints over the siblings above it whenever it repaints. They clip while it lies
  // over them and not otherwise, as a page's own controls may overlap one another (a label under a button).
  void CoverParentControls(bool covered) {
    HWND parent = GetParent(hwnd_);
    // Only a panel whose parent is itself a child window, such as a page, does this.
    if (role_ != Role::Panel || parent == nullptr || (GetWindowLongPtrW(parent, GWL_STYLE) & WS_CHILD) == 0) return;
    if (covered) {
      for (HWND c = GetWindow(parent, GW_CHILD); c != nullptr; c = GetWindow(c, GW_HWNDNEXT)) {
        const LONG_PTR style = GetWindowLongPtrW(c, GWL_STYLE);
        // Controls that already clip are not recorded, so uncovering never takes away a style they
        // had before.
        if (c == hwnd_ || (style & WS_CLIPSIBLINGS) != 0) continue;
        SetWindowLongPtrW(c, GWL_STYLE, style | WS_CLIPSIBLINGS);
        covering_.push_back(c);
      }
    } else {
      for (HWND c : covering_)
        if (IsWindow(c)) SetWindowLongPtrW(c, GWL_STYLE, GetWindowLongPtrW(c, GWL_STYLE) & ~WS_CLIPSIBLINGS);
      covering_.clear();
    }
  }

  // An OnClose handler replaces the default, which ends a modal run with kIdCancel.
  void Close() {
    if (onClose_) {
      onClose_();
    } else {
      owner_.EndModal(kIdCancel);
    }
  }

  DialogControls& owner_;
  // The table's template itself, not a copy.
  const DialogTemplate& template_;
  Role role_;
  HWND hwnd_ = nullptr;
  // Only controls with an id of 0 or more that the dialog created.
  std::map<int, HWND> byId_;
  // Handlers by control id, run for clicks, combo selection changes, list double clicks and Enter
  // or Escape.
  std::map<int, std::function<void()>> commands_;
  std::map<int, std::function<void(ScreenPoint)>> contextMenus_;
  // Keyed by command with its low four bits cleared, as Handle looks commands up.
  std::map<int, std::function<void()>> systemItems_;
  std::function<void()> onClose_;
  std::vector<HBITMAP> bitmaps_;
  std::vector<std::pair<HWND, ControlKind>> kinds_;  // every control, in the template's order
  std::vector<HWND> covering_;  // the parent's controls given WS_CLIPSIBLINGS while this panel lies over them
  std::vector<std::string> seeds_;         // each control's text as the template or the program gave it
  std::vector<PixelRect> builtPlaces_;     // each control's place before any text made room for itself
  std::string titleSeed_;
  // Keyed by the full command, since ShowLanguage finds each menu entry by its exact id.
  std::map<int, std::string> systemSeeds_;                    // the system menu's entries, by command
  std::vector<std::pair<HMENU, std::string>> submenuSeeds_;  // its submenus
  // Set once the separator before the program's own system menu entries is added.
  bool systemSeparator_ = false;
  // Set by EndModal; RunModal loops until it is true and returns modalCode_.
  bool modalDone_ = false;
  int modalCode_ = 0;

 private:
  // Runs once after creation: icons or z-order, the per-id setup, then kinds_, seeds_ and
  // builtPlaces_, and only then pictures and fitting.
  void SetUp() {
    if (role_ == Role::Window) {
      SendMessageW(hwnd_, WM_SETICON, ICON_BIG, reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXICON))));
      SendMessageW(hwnd_, WM_SETICON, ICON_SMALL, reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXSMICON))));
    } else {
      // A panel goes above its sibling controls so that it covers them.
      SetWindowPos(hwnd_, HWND_TOP, 0, 0, 0, 0, SWP_NOSIZE | SWP_NOACTIVATE);
    }
    const COLORREF face = GetSysColor(COLOR_BTNFACE);
    for (const ControlTemplate& c : template_.controls) {
      // Controls with a negative id share 0xFFFF, which GetDlgItem cannot tell apart; they are
      // reached only by their order below.
      HWND control = c.id >= 0 ? GetDlgItem(hwnd_, c.id) : nullptr;
      if (control == nullptr) continue;
      byId_[c.id] = control;
      if (c.kind == ControlKind::Combo) {
        // Items are added as given, not through Shown.
        for (const std::string& item : c.items) AddComboItem(control, Wide(item));
      } else if (c.kind == ControlKind::ListView) {
        // One column without a header: each row shows one text, selected across its whole width.
        SendMessageW(control, LVM_SETEXTENDEDLISTVIEWSTYLE, LVS_EX_FULLROWSELECT, LVS_EX_FULLROWSELECT);
        LVCOLUMNW column{};
        column.mask = LVCF_WIDTH;
        column.cx = kListColumnWidth;
        SendMessageW(control, LVM_INSERTCOLUMNW, 0, reinterpret_cast<LPARAM>(&column));
        if (HIMAGELIST images = StripImages(c.picture))  // the list destroys it with itself
          SendMessageW(control, LVM_SETIMAGELIST, LVSIL_SMALL, reinterpret_cast<LPARAM>(images));
        FitListColumn(control);
        // The colours follow the template's disabled flag from the start.
        ColourListAsEnabled(control, !c.disabled);
      } else if (c.kind == ControlKind::Progress) {
        // A range of 0 to 100 makes positions percents, as SetProgress clamps them.
        SendMessageW(control, PBM_SETRANGE32, 0, 100);
      }
    }
    // Pictures and most labels have no id of their own: they are found by their place among the dialog's
    // children, which the dialog manager creates in the template's order.
    HWND child = GetWindow(hwnd_, GW_CHILD);
    for (const ControlTemplate& c : template_.controls) {
      // If the children run out first, kinds_ holds fewer entries than the template has controls.
      if (child == nullptr) break;
      kinds_.emplace_back(child, c.kind);
      seeds_.push_back(c.text);
      // Recorded before any fitting, so ShowLanguage can put each control back here.
      builtPlaces_.push_back(PlaceOf(child));
      child = GetWindow(child, GW_HWNDNEXT);
    }
    titleSeed_ = template_.caption;
    // Once all are known: a control widens only into room its neighbours leave.
    for (std::size_t i = 0; i < kinds_.size(); ++i) {
      // Index i matches the template because kinds_ was filled in its order.
      const ControlTemplate& c = template_.controls[i];
      HWND control = kinds_[i].first;
      if (c.kind == ControlKind::Bitmap) {
        const RECT px = ToPixels(hwnd_, c.rect);
        // Scaled to the control's pixels less the gap, on the button face colour: 100 pixels wide
        // gives 96.
        HBITMAP picture = FittedPicture(c.picture, std::max<int>(1, px.right - px.left - kPictureGap), px.bottom - px.top, face);
        if (picture != nullptr) {
          // Kept so the destructor deletes it.
          bitmaps_.push_back(picture);
          SendMessageW(control, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(picture));
        }
      } else if (c.kind == ControlKind::Icon) {
        // ProgramIcon loads with LR_SHARED, so this icon is never destroyed here.
        SendMessageW(control, STM_SETIMAGE, IMAGE_ICON, reinterpret_cast<LPARAM>(ProgramIcon(GetSystemMetrics(SM_CXICON))));
      } else {
        FitText(control, c.kind);
      }
    }
  }

  // WM_INITDIALOG arrives inside the create call with the Impl in lParam, stored in DWLP_USER for
  // every later message. Messages before it, or after the destructor clears DWLP_USER, get FALSE:
  // the dialog manager's default.
  static INT_PTR CALLBACK Proc(HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_INITDIALOG) {
      SetWindowLongPtrW(hwnd, DWLP_USER, lParam);
      reinterpret_cast<Impl*>(lParam)->hwnd_ = hwnd;
      return FALSE;  // the focus stays where the dialog manager puts it
    }
    auto* self = reinterpret_cast<Impl*>(GetWindowLongPtrW(hwnd, DWLP_USER));
    return self != nullptr ? self->Handle(message, wParam, lParam) : FALSE;
  }

  // false when id has no handler or an empty one; for WM_NOTIFY this becomes the message's result.
  bool Run(std::map<int, std::function<void()>>& handlers, int id) {
    const auto it = handlers.find(id);
    if (it == handlers.end() || !it->second) return false;
    // A copy: the handler may replace itself.
    const std::function<void()> handler = it->second;
    handler();
    return true;
  }

  // TRUE means handled; FALSE lets the dialog manager do its default.
  INT_PTR Handle(UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
      case WM_COMMAND: {
        const int id = LOWORD(wParam);
        const int code = HIWORD(wParam);
        HWND from = reinterpret_cast<HWND>(lParam);
        if (from == nullptr) {
          // Enter or Escape from the dialog manager: the button with that id when the dialog has one.
          if (id == kIdCancel && Control(id) == nullptr && role_ == Role::Window) Close();
          // A hidden or disabled control with that id runs nothing, so Enter cannot reach a button
          // the user cannot use.
          if (Control(id) != nullptr && IsWindowEnabled(Control(id)) && IsWindowVisible(Control(id)))
            Run(commands_, id);
          return TRUE;
        }
        // Notifications from a control not in the template get the default.
        const ControlTemplate* c = owner_.TemplateOf(id);
        if (c == nullptr) return FALSE;
        const bool button = c->kind == ControlKind::Button || c->kind == ControlKind::DefButton ||
                            c->kind == ControlKind::CheckBox;
        // Only clicks and combo selection changes run handlers; other notifications, such as an
        // edit's changes, go to the default.
        if ((button && code == BN_CLICKED) || (c->kind == ControlKind::Combo && code == CBN_SELCHANGE)) {
          Run(commands_, id);
          return TRUE;
        }
        return FALSE;
      }
      case WM_NOTIFY: {
        const auto* header = reinterpret_cast<const NMHDR*>(lParam);
        // A double click runs the handler stored under that control's id in commands_.
        if (header->code == NM_DBLCLK) return Run(commands_, static_cast<int>(header->idFrom));
        return FALSE;
      }
      case WM_CONTEXTMENU: {
        HWND from = reinterpret_cast<HWND>(wParam);
        const int id = GetDlgCtrlID(from);
        const auto it = contextMenus_.find(id);
        // The dialog itself and controls without a handler get the default.
        if (from == hwnd_ || it == contextMenus_.end() || !it->second) return FALSE;
        // The coordinates are signed screen pixels: on a monitor left of the primary, x is
        // negative.
        POINT at{static_cast<short>(LOWORD(lParam)), static_cast<short>(HIWORD(lParam))};
        if (lParam == -1) GetCursorPos(&at);  // from the keyboard
        // A copy, as in Run, in case the handler replaces itself.
        const std::function<void(ScreenPoint)> handler = it->second;
        handler(ScreenPoint{at.x, at.y});
        return TRUE;
      }
      case WM_SYSCOMMAND: {
        // Low four bits cleared, matching how systemItems_ is keyed.
        const int command = static_cast<int>(wParam & 0xFFF0);
        if (systemItems_.count(command) != 0) {
          Run(systemItems_, command);
          // A handled WM_SYSCOMMAND returns 0 through DWLP_MSGRESULT.
          SetWindowLongPtrW(hwnd_, DWLP_MSGRESULT, 0);
          return TRUE;
        }
        return FALSE;
      }
      // The close box, Alt+F4 or a WM_CLOSE sent to the dialog.
      case WM_CLOSE:
        Close();
        return TRUE;
      default:
        return FALSE;
    }
  }
};

// A null dialog gives a null handle, for a box that lies on no dialog.
HWND HandleOf(const DialogControls* dialog) { return dialog != nullptr ? dialog->Native().Hwnd() : nullptr; }

// --- DialogControls

DialogControls::DialogControls(int templateId, DialogControls* parent, Role role)
    : impl_(std::make_unique<Impl>(*this, templateId, parent, role)) {
  // Registered for its whole life; the destructor body removes it before impl_ is destroyed.
  AddLanguageListener(this);
}

DialogControls::~DialogControls() { RemoveLanguageListener(this); }

const DialogTemplate& DialogControls::Template() const { return impl_->template_; }

bool DialogControls::Has(int id) const { return impl_->Control(id) != nullptr; }

// Siblings start clipping before the panel shows, so its first paint is not drawn over, and stop
// when it hides; a shown panel is raised above the page's controls.
void DialogControls::Show(bool shown) {
  impl_->CoverParentControls(shown);
  ShowWindow(impl_->Hwnd(), shown ? SW_SHOW : SW_HIDE);
  if (shown) Raise();
}

// True only if this window and all its parents are visible.
bool DialogControls::IsVisible() const { return IsWindowVisible(impl_->Hwnd()) != FALSE; }

void DialogControls::Raise() {
  SetWindowPos(impl_->Hwnd(), HWND_TOP, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE | SWP_NOACTIVATE);
}

void DialogControls::SetTitle(const std::string& title) {
  // The seed is kept so ShowLanguage shows the title again in another language.
  impl_->titleSeed_ = title;
  SetWindowTextW(impl_->Hwnd(), Wide(Shown(title)).c_str());
}

// What the window shows, after Shown, not the seed.
std::string DialogControls::Title() const { return Utf8(WindowText(impl_->Hwnd())); }

// Disables the owner, shows the dialog and pumps all the thread's messages until EndModal. Each
// message goes to IsDialogMessageW of its own root window, so keyboard navigation works in every
// dialog of the thread. The owner is enabled again before this dialog hides, so activation returns
// to it. Returns 0 when the loop ends without EndModal.
int DialogControls::RunModal() {
  HWND hwnd = impl_->Hwnd();
  HWND owner = GetWindow(hwnd, GW_OWNER);
  const bool ownerWasEnabled = owner != nullptr && IsWindowEnabled(owner);
  if (ownerWasEnabled) EnableWindow(owner, FALSE);
  // Reset so the same dialog can run modally more than once.
  impl_->modalDone_ = false;
  impl_->modalCode_ = 0;
  ShowWindow(hwnd, SW_SHOW);
  SetForegroundWindow(hwnd);
  MSG msg;
  bool quit = false;
  while (!impl_->modalDone_) {
    const BOOL got = GetMessageW(&msg, nullptr, 0, 0);
    if (got <= 0) {
      // WM_QUIT (0) ends the loop and is posted again below for the outer loop; an error (-1) ends
      // it too but posts nothing.
      quit = got == 0;
      break;
    }
    HWND root = msg.hwnd != nullptr ? GetAncestor(msg.hwnd, GA_ROOT) : nullptr;
    if (root != nullptr && IsDialogMessageW(root, &msg)) continue;
    TranslateMessage(&msg);
    DispatchMessageW(&msg);
  }
  if (quit) PostQuitMessage(static_cast<int>(msg.wParam));
  if (ownerWasEnabled) {
    EnableWindow(owner, TRUE);
    SetActiveWindow(owner);
  }
  ShowWindow(hwnd, SW_HIDE);
  return impl_->modalCode_;
}

// Called from a handler inside RunModal's loop; code is what RunModal returns.
void DialogControls::EndModal(int code) {
  impl_->modalCode_ = code;
  impl_->modalDone_ = true;
  PostMessageW(impl_->Hwnd(), WM_NULL, 0, 0);  // wakes the modal loop
}

void DialogControls::OnClose(std::function<void()> handler) { impl_->onClose_ = std::move(handler); }

void DialogControls::AddSystemMenuItem(int command, const std::string& text, std::function<void()> handler) {
  HMENU menu = GetSystemMenu(impl_->Hwnd(), FALSE);
  if (menu == nullptr) return;
  // One separator before the first entry or submenu the program adds.
  if (!impl_->systemSeparator_) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    impl_->systemSeparator_ = true;
  }
  AppendMenuW(menu, MF_STRING, static_cast<UINT_PTR>(command), Wide(Shown(text)).c_str());
  // Two commands that differ only in their low four bits share one handler slot; the later one
  // replaces the earlier.
  impl_->systemItems_[command & 0xFFF0] = std::move(handler);
  impl_->systemSeeds_[command] = text;
}

void DialogControls::AddSystemSubmenu(const std::string& text, const std::vector<MenuChoice>& choices) {
  HMENU menu = GetSystemMenu(impl_->Hwnd(), FALSE);
  HMENU submenu = CreatePopupMenu();  // the system menu destroys it with itself
  if (menu == nullptr || submenu == nullptr) return;
  if (!impl_->systemSeparator_) {
    AppendMenuW(menu, MF_SEPARATOR, 0, nullptr);
    impl_->systemSeparator_ = true;
  }
  for (const MenuChoice& choice : choices) {
    AppendMenuW(submenu, MF_STRING, static_cast<UINT_PTR>(choice.command), Wide(Shown(choice.text)).c_str());
    // Each choice's handler is copied and keyed like AddSystemMenuItem's.
    impl_->systemItems_[choice.command & 0xFFF0] = choice.handler;
    impl_->systemSeeds_[choice.command] = choice.text;
  }
  AppendMenuW(menu, MF_POPUP, reinterpret_cast<UINT_PTR>(submenu), Wide(Shown(text)).c_str());
  impl_->submenuSeeds_.emplace_back(submenu, text);
}

void DialogControls::CheckSystemMenuItem(int command, bool checked) {
  // By command: the search goes into the system menu's submenus.
  if (HMENU menu = GetSystemMenu(impl_->Hwnd(), FALSE))
    CheckMenuItem(menu, static_cast<UINT>(command), MF_BYCOMMAND | (checked ? MF_CHECKED : MF_UNCHECKED));
}

bool DialogControls::IsSystemMenuItemChecked(int command) const {
  HMENU menu = GetSystemMenu(impl_->Hwnd(), FALSE);
  if (menu == nullptr) return false;
  const UINT state = GetMenuState(menu, static_cast<UINT>(command), MF_BYCOMMAND);
  // GetMenuState returns -1 when no item has that command.
  return state != static_cast<UINT>(-1) && (state & MF_CHECKED) != 0;
}

void DialogControls::ShowLanguage() { impl_->ShowLanguage(); }

// A new seed is recorded, then shown through Shown for caption kinds. A drop-down list only
// selects an entry matching exactly, keeping its selection when none does; other kinds get the
// text and are refitted.
void DialogControls::SetText(int id, const std::string& text) {
  HWND control = impl_->Addressed(id);
  if (control == nullptr) return;
  const ControlTemplate* c = TemplateOf(id);
  if (!HasText(c->kind)) return;
  const std::size_t index = impl_->IndexOf(control);
  if (index < impl_->seeds_.size()) impl_->seeds_[index] = text;
  const std::wstring wide = Wide(ShowsCaption(c->kind) ? Shown(text) : text);
  if (c->kind == ControlKind::Combo && !c->editable) {
    // Searches the whole list from its start; the match ignores case.
    const LRESULT index = SendMessageW(control, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(wide.c_str()));
    if (index != CB_ERR) SendMessageW(control, CB_SETCURSEL, static_cast<WPARAM>(index), 0);
    return;
  }
  SetWindowTextW(control, wide.c_str());
  // FitText changes only labels, buttons and check boxes.
  impl_->FitText(control, c->kind);
}

// Caption kinds return their seed, the text before Shown; other kinds return what the control
// holds now, such as what the user typed.
std::string DialogControls::Text(int id) const {
  HWND control = impl_->Addressed(id);
  if (control == nullptr || !HasText(TemplateOf(id)->kind)) return std::string();
  const std::size_t index = impl_->IndexOf(control);
  if (ShowsCaption(TemplateOf(id)->kind) && index < impl_->seeds_.size()) return impl_->seeds_[index];
  return Utf8(WindowText(control));
}

// The text as the control shows it.
std::string DialogControls::ShownText(int id) const {
  HWND control = impl_->Addressed(id);
  if (control == nullptr || !HasText(TemplateOf(id)->kind)) return std::string();
  return Utf8(WindowText(control));
}

void DialogControls::SetVisible(int id, bool visible) {
  if (HWND control = impl_->Addressed(id)) ShowWindow(control, visible ? SW_SHOW : SW_HIDE);
}

bool DialogControls::IsShown(int id) const {
  HWND control = impl_->Addressed(id);
  // Only the control's own WS_VISIBLE bit: true even while its dialog is hidden, unlike IsVisible.
  return control != nullptr && (GetWindowLongPtrW(control, GWL_STYLE) & WS_VISIBLE) != 0;
}

void DialogControls::SetEnabled(int id, bool enabled) {
  HWND control = impl_->Addressed(id);
  if (control == nullptr) return;
  EnableWindow(control, enabled ? TRUE : FALSE);
  // A list also takes the colours of an enabled or disabled list.
  if (impl_->Is(id, ControlKind::ListView)) ColourListAsEnabled(control, enabled);
}

bool DialogControls::IsEnabled(int id) const {
  HWND control = impl_->Addressed(id);
  return control != nullptr && IsWindowEnabled(control) != FALSE;
}

void DialogControls::SetProgress(int id, int percent) {
  if (impl_->Is(id, ControlKind::Progress))
    SendMessageW(impl_->Control(id), PBM_SETPOS, static_cast<WPARAM>(std::clamp(percent, 0, 100)), 0);
}

int DialogControls::Progress(int id) const {
  // -1 when the id is not a progress bar.
  if (!impl_->Is(id, ControlKind::Progress)) return -1;
  return static_cast<int>(SendMessageW(impl_->Control(id), PBM_GETPOS, 0, 0));
}

void DialogControls::SetChecked(int id, bool checked) {
  if (impl_->Is(id, ControlKind::CheckBox))
    SendMessageW(impl_->Control(id), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

bool DialogControls::IsChecked(int id) const {
  return impl_->Is(id, ControlKind::CheckBox) &&
         SendMessageW(impl_->Control(id), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void DialogControls::OnCommand(int id, std::function<void()> handler) {
  if (impl_->Addressed(id) != nullptr) impl_->commands_[id] = std::move(handler);
}

void DialogControls::OnContextMenu(int id, std::function<void(ScreenPoint)> handler) {
  if (impl_->Addressed(id) != nullptr) impl_->contextMenus_[id] = std::move(handler);
}

// With TPM_RETURNCMD the chosen command is returned rather than posted, 0 when the menu is
// dismissed; TPM_NONOTIFY sends the dialog no menu notifications. Blocks until the menu closes.
int DialogControls::TrackPopupMenu(const MenuTemplate& menu, ScreenPoint at) {
  HMENU popup = CreatePopupMenu();
  if (popup == nullptr) return 0;
  for (const MenuItemTemplate& entry : menu.items)
    AppendMenuW(popup, MF_STRING, static_cast<UINT_PTR>(entry.command), Wide(Shown(entry.text)).c_str());
  const int command = static_cast<int>(::TrackPopupMenu(popup, TPM_RETURNCMD | TPM_RIGHTBUTTON | TPM_NONOTIFY,
                                                        at.x, at.y, 0, impl_->Hwnd(), nullptr));
  DestroyMenu(popup);
  return command;
}

int DialogControls::ItemCount(int id) const {
  // 0 for any other kind.
  if (impl_->Is(id, ControlKind::Combo)) return static_cast<int>(SendMessageW(impl_->Control(id), CB_GETCOUNT, 0, 0));
  if (impl_->Is(id, ControlKind::ListView))
    return static_cast<int>(SendMessageW(impl_->Control(id), LVM_GETITEMCOUNT, 0, 0));
  return 0;
}

void DialogControls::AddItem(int id, const std::string& text) {
  // Combos only; the text is added as given, not through Shown.
  if (impl_->Is(id, ControlKind::Combo)) AddComboItem(impl_->Control(id), Wide(text));
}

int DialogControls::CurrentIndex(int id) const {
  if (!impl_->Is(id, ControlKind::Combo)) return -1;
  const LRESULT index = SendMessageW(impl_->Control(id), CB_GETCURSEL, 0, 0);
  // CB_ERR, when nothing is selected, becomes -1.
  return index == CB_ERR ? -1 : static_cast<int>(index);
}

void DialogControls::SetCurrentIndex(int id, int index) {
  // An index of -1 clears the selection.
  if (impl_->Is(id, ControlKind::Combo)) SendMessageW(impl_->Control(id), CB_SETCURSEL, static_cast<WPARAM>(index), 0);
}

void DialogControls::ClearItems(int id) {
  // Lists only; a combo's entries are not cleared.
  if (impl_->Is(id, ControlKind::ListView)) SendMessageW(impl_->Control(id), LVM_DELETEALLITEMS, 0, 0);
}

void DialogControls::AppendItem(int id, const std::string& text, int image, int data) {
  if (!impl_->Is(id, ControlKind::ListView)) return;
  HWND list = impl_->Control(id);
  std::wstring wide = Wide(text);
  LVITEMW item{};
  item.mask = LVIF_TEXT | LVIF_IMAGE | LVIF_PARAM;
  // Inserted after the last item.
  item.iItem = ItemCount(id);
  item.pszText = wide.data();
  item.iImage = image;
  item.lParam = data;
  SendMessageW(list, LVM_INSERTITEMW, 0, reinterpret_cast<LPARAM>(&item));
  // The column is refitted so a longer text widens it.
  impl_->FitListColumn(list);
}

void DialogControls::SetItem(int id, int item, const std::string& text, int image) {
  // An item outside the list is ignored.
  if (!impl_->Is(id, ControlKind::ListView) || item < 0 || item >= ItemCount(id)) return;
  HWND list = impl_->Control(id);
  std::wstring wide = Wide(text);
  LVITEMW it{};
  it.mask = LVIF_TEXT | LVIF_IMAGE;
  it.iItem = item;
  it.pszText = wide.data();
  it.iImage = image;
  SendMessageW(list, LVM_SETITEMW, 0, reinterpret_cast<LPARAM>(&it));
  impl_->FitListColumn(list);
}

namespace {
// it.mask chooses which fields the list fills in.
bool GetListItem(HWND list, int item, LVITEMW& it) {
  it.iItem = item;
  return SendMessageW(list, LVM_GETITEMW, 0, reinterpret_cast<LPARAM>(&it)) != FALSE;
}
}  // namespace

std::string DialogControls::ItemText(int id, int item) const {
  if (impl_->Is(id, ControlKind::Combo)) {
    HWND combo = impl_->Control(id);
    const LRESULT n = SendMessageW(combo, CB_GETLBTEXTLEN, static_cast<WPARAM>(item), 0);
    // CB_ERR for an index outside the list gives an empty string.
    if (n == CB_ERR) return std::string();
    std::wstring text(static_cast<size_t>(n) + 1, L'\0');
    SendMessageW(combo, CB_GETLBTEXT, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(text.data()));
    text.resize(static_cast<size_t>(n));
    return Utf8(text);
  }
  if (!impl_->Is(id, ControlKind::ListView)) return std::string();
  std::wstring text(kPathBufferChars, L'\0');
  LVITEMW it{};
  it.mask = LVIF_TEXT;
  it.pszText = text.data();
  it.cchTextMax = static_cast<int>(text.size());
  if (!GetListItem(impl_->Control(id), item, it)) return std::string();
  // Building from c_str stops at the terminator, dropping the unused buffer.
  return Utf8(std::wstring(text.c_str()));
}

int DialogControls::ItemImage(int id, int item) const {
  if (!impl_->Is(id, ControlKind::ListView)) return -1;
  LVITEMW it{};
  it.mask = LVIF_IMAGE;
  return GetListItem(impl_->Control(id), item, it) ? it.iImage : -1;
}

int DialogControls::ItemData(int id, int item) const {
  if (!impl_->Is(id, ControlKind::ListView)) return -1;
  LVITEMW it{};
  it.mask = LVIF_PARAM;
  // AppendItem stored an int in lParam, so narrowing back gives the same value.
  return GetListItem(impl_->Control(id), item, it) ? static_cast<int>(it.lParam) : -1;
}

// Clears selection and focus from every item (-1), then sets both on item; a negative item leaves
// none selected.
void DialogControls::SelectItem(int id, int item) {
  if (!impl_->Is(id, ControlKind::ListView)) return;
  HWND list = impl_->Control(id);
  LVITEMW state{};
  state.stateMask = LVIS_SELECTED | LVIS_FOCUSED;
  state.state = 0;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(-1), reinterpret_cast<LPARAM>(&state));
  if (item < 0) return;
  state.state = LVIS_SELECTED | LVIS_FOCUSED;
  SendMessageW(list, LVM_SETITEMSTATE, static_cast<WPARAM>(item), reinterpret_cast<LPARAM>(&state));
}

int DialogControls::SelectedItem(int id) const {
  if (!impl_->Is(id, ControlKind::ListView)) return -1;
  // The first selected item from the start, or -1 when none is; the list allows one selection.
  return static_cast<int>(SendMessageW(impl_->Control(id), LVM_GETNEXTITEM, static_cast<WPARAM>(-1), LVNI_SELECTED));
}

}  // namespace torvel::gui
