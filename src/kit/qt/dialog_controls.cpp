/*
 * Builds each dialog of the table on Qt widgets. Impl makes either a KitWindow or a plain panel
 * widget, turns the template's dialog units into pixels from the font's letter size, and builds
 * one widget per control. For each control it keeps the kind, the seed text and the place it was
 * built at, all at the same index. DialogControls forwards to Impl and finds a control through
 * byId_, which maps an id to that index. Captions are always stored as seeds and shown through
 * Shown, so ShowLanguage can put every control back in its built place and fit texts again for the
 * new language. System-menu entries are QActions shown in a right-click menu, with their seeds
 * kept so they can be translated again.
 */
#include "kit/dialog_controls.h"

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QContextMenuEvent>
#include <QDialog>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "kit/dialog_ids.h"
#include "kit/language.h"
#include "kit/qt/pictures.h"
#include "kit/qt/qt_dialog.h"
#include "kit/text_fit.h"

namespace torvel::gui {

namespace {

// The list's one column is at least this wide, or as wide as the list when that is wider.
constexpr int kListColumnWidth = 330;  // pixels
// Item roles on column 0: the caller's number and the strip image index, read back by ItemData and
// ItemImage.
constexpr int kDataRole = Qt::UserRole;
constexpr int kImageRole = Qt::UserRole + 1;

// Rounds a * b / c to the nearest integer, as dialog-unit conversion does.
int MulDiv(int a, int b, int c) { return (a * b * 2 + c) / (2 * c); }

QString Q(const std::string& s) { return QString::fromStdString(s); }

// Puts a caption on a control whose text is the program's (a label, a button, a check box, a group) and says
// whether it was one; an edit's or a combo's text is the user's and is set elsewhere.
bool SetCaption(ControlKind kind, QWidget* w, const QString& text) {
  switch (kind) {
    case ControlKind::Static:
      static_cast<QLabel*>(w)->setText(text);
      return true;
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
      static_cast<QAbstractButton*>(w)->setText(text);
      return true;
    case ControlKind::Group:
      static_cast<QGroupBox*>(w)->setTitle(text);
      return true;
    // Pictures, icons, edits, combos, lists and bars are left as they are.
    default:
      return false;
  }
}

// A window of the kit: Enter clicks only the template's default button, closing goes through the dialog's
// close handler, and a right click opens the system menu's stand-in.
class KitWindow : public QDialog {
 public:
  KitWindow(DialogControls::Impl& impl, QWidget* parent) : QDialog(parent), impl_(impl) {
    // Only a title, a system menu and a close button; no minimize or maximize hint is set.
    setWindowFlags(Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint | Qt::WindowCloseButtonHint);
    setWindowIcon(AppIcon());
  }
  DialogControls::Impl& Impl() const { return impl_; }

  // Left empty, so accept closes nothing; the dialog ends only through EndModal or the close path.
  void accept() override {}
  // Escape and the title bar's close both end here and go to the dialog's close handler. If the
  // handler leaves the window shown, it stays open.
  void reject() override { impl_.Close(); }

 protected:
  // A right click on the window's own area, or one its controls pass up, opens the close entry and
  // the system-menu entries.
  void contextMenuEvent(QContextMenuEvent* event) override { impl_.ShowContextMenu(event->globalPos()); }

 private:
  DialogControls::Impl& impl_;
};

QLabel* MakeLabel(const ControlTemplate& c, QWidget* parent) {
  // The label shows the seed in the current language; ShowLanguage replaces it later from seeds_.
  auto* label = new QLabel(Q(Shown(c.text)), parent);
  label->setTextFormat(Qt::PlainText);
  // Flush left as the template lays it out, Arabic texts too: Qt would otherwise right-align a line whose
  // text runs right to left.
  label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  label->setWordWrap(false);
  return label;
}

QLabel* MakePicture(const ControlTemplate& c, const QRect& px, QWidget* parent) {
  auto* label = new QLabel(parent);
  const QPixmap picture = Picture(Q(c.picture));
  // Scaled in device pixels and tagged with the ratio, so the picture keeps full resolution on
  // high-density screens.
  const qreal ratio = parent->devicePixelRatioF();
  // Fitted into the control's box with its proportions kept, from the top-left corner like the controls
  // beside it, and a few pixels short of the box's right edge, where the next control may begin.
  constexpr int kGap = 4;
  // At least one pixel wide: a 3-pixel box minus the 4-pixel gap gives 1 rather than -1.
  const QSize box(std::max(1, px.width() - kGap), px.height());
  QPixmap scaled = picture.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  label->setPixmap(scaled);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QTreeWidget* MakeList(const QRect& px, QWidget* parent) {
  auto* list = new QTreeWidget(parent);
  list->setColumnCount(1);
  list->setHeaderHidden(true);
  list->setRootIsDecorated(false);
  list->setItemsExpandable(false);
  list->setSelectionMode(QAbstractItemView::SingleSelection);
  list->setSelectionBehavior(QAbstractItemView::SelectRows);
  list->setUniformRowHeights(true);
  list->setIconSize(QSize(16, 16));
  list->setFrameShape(QFrame::StyledPanel);
  // One column, at least as wide as the list, growing with a long text so that it scrolls sideways instead
  // of being cut.
  list->header()->setStretchLastSection(false);
  list->header()->setMinimumSectionSize(std::max(kListColumnWidth, px.width()));
  // With the minimum section size, the column is never narrower than that minimum and grows when
  // an item's text needs more.
  list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  return list;
}

QPushButton* MakeButton(const ControlTemplate& c, QWidget* parent) {
  auto* button = new QPushButton(Q(Shown(c.text)), parent);
  // Enter clicks no button by itself: only the template's default button takes it.
  button->setAutoDefault(c.kind == ControlKind::DefButton);
  button->setDefault(c.kind == ControlKind::DefButton);
  return button;
}

}  // namespace

// --- Impl

DialogControls::Impl::Impl(DialogControls& owner, int templateId, DialogControls* parent, Role role)
    : owner_(owner), template_(Dialog(templateId)), role_(role) {
  // A panel needs its parent's widget; a window may have none and is then top-level.
  QWidget* parentWidget = parent != nullptr ? parent->Native().Widget() : nullptr;
  if (role == Role::Window) {
    // The window keeps a reference to this Impl, so reject and right clicks reach the close
    // handler and the menu.
    host_ = new KitWindow(*this, parentWidget);
  } else {
    host_ = new QWidget(parentWidget);
    host_->move(0, 0);
    host_->setAutoFillBackground(true);  // a panel lying over another must hide it
  }

  font_ = QApplication::font();
  font_.setPointSize(template_.fontPoints);
  const QFontMetrics metrics(font_);
  // Dialog base units from the font. baseX_ is half the average width of the 52 letters, rounded
  // up, and baseY_ is the line height. For example, an alphabet 312 pixels wide gives (312/26+1)/2
  // = 6, and a 40-unit width then becomes MulDiv(40,6,4) = 60 pixels.
  const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  // At least 1, so that a degenerate font cannot turn every size into 0 pixels.
  baseX_ = std::max(1, (alphabet / 26 + 1) / 2);
  baseY_ = std::max(1, metrics.height());

  host_->setFont(font_);
  // The size comes from the template, and the user cannot resize the dialog.
  host_->setFixedSize(SizeInPixels());
  // The untranslated caption is kept, so ShowLanguage and SetTitle can show it in any language.
  titleSeed_ = template_.caption;
  if (!template_.caption.empty()) host_->setWindowTitle(Q(Shown(template_.caption)));
  if (template_.sunken) {
    // The client edge: a sunken border round the whole dialog, below every control and deaf to the mouse,
    // so that clicks and the context menu still reach the dialog itself.
    auto* edge = new QFrame(host_);
    edge->setObjectName(QStringLiteral("clientEdge"));
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // two pixels wide, like the system's client edge
    edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    edge->setGeometry(QRect(QPoint(0, 0), host_->size()));
  }
  // A control's index in controls_, seeds_ and builtPlaces_ is its place in the template. Controls
  // with id -1 get no byId_ entry and no signal connections.
  for (const ControlTemplate& c : template_.controls) {
    QWidget* w = Build(c);
    if (c.id >= 0) {
      byId_.insert(c.id, controls_.size());
      Connect(c, w);
    }
    controls_.emplace_back(c.kind, w);
    seeds_.push_back(c.text);
    // The place before any FitText moves it; ShowLanguage resets every control to this before
    // fitting again.
    builtPlaces_.push_back(w->geometry());
  }
  // Once all are placed: a control widens only into room its neighbours leave.
  for (std::size_t i = 0; i < controls_.size(); ++i) FitText(i);
}

// Every control goes back to its built place before any is fitted again. That way a text that
// became shorter gives back the room its longer form took.
void DialogControls::Impl::ShowLanguage() {
  if (!titleSeed_.empty()) host_->setWindowTitle(Q(Shown(titleSeed_)));
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    QWidget* w = controls_[i].second;
    // SetCaption ignores the user's kinds, so an edit's or combo's stored text is not applied
    // here.
    SetCaption(controls_[i].first, w, Q(Shown(seeds_[i])));
    w->setGeometry(builtPlaces_[i]);
  }
  for (std::size_t i = 0; i < controls_.size(); ++i) FitText(i);
  for (auto& [action, seed] : actionSeeds_) action->setText(Q(Shown(seed)));
  // The close entry takes the Cancel button's caption in the new language when the dialog has that
  // button. Without one it keeps its text. The Control check makes the byId_ lookup below valid.
  if (closeAction_ != nullptr && Control(kIdCancel) != nullptr)
    closeAction_->setText(Q(Shown(seeds_[byId_.value(kIdCancel)])));
}

DialogControls::Impl::~Impl() {
  // A panel's widget may already have gone with its parent's.
  delete host_.data();
}

// Each widget is a child of host_, placed at the template's rectangle in pixels. The kind picks
// the widget, and for an icon or a combo it also overrides the size.
QWidget* DialogControls::Impl::Build(const ControlTemplate& c) {
  QRect px = ToPixels(c.rect.x, c.rect.y, c.rect.width, c.rect.height);
  QWidget* w = nullptr;
  switch (c.kind) {
    case ControlKind::Static:
      w = MakeLabel(c, host_);
      break;
    case ControlKind::Bitmap:
      w = MakePicture(c, px, host_);
      break;
    case ControlKind::Icon: {
      // An icon control takes the icon's own size, whatever the template says.
      auto* label = new QLabel(host_);
      label->setPixmap(AppIcon().pixmap(32, 32));
      px.setSize(QSize(32, 32));
      w = label;
      break;
    }
    case ControlKind::Button:
    case ControlKind::DefButton:
      w = MakeButton(c, host_);
      break;
    case ControlKind::CheckBox:
      w = new QCheckBox(Q(Shown(c.text)), host_);
      break;
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(Q(c.text), host_);
      edit->setReadOnly(c.readOnly);
      w = edit;
      break;
    }
    case ControlKind::Combo: {
      auto* combo = new QComboBox(host_);
      combo->setEditable(c.editable);
      for (const std::string& item : c.items) combo->addItem(Q(item));
      combo->setCurrentIndex(-1);  // as in every kit: no item is current until the program or the user picks one
      // The template's height is in eighths of a line, so height/8 rows show at once, at least
      // one: a height of 60 shows 7.
      combo->setMaxVisibleItems(std::max(1, c.rect.height / 8));
      // Device paths are longer than the field: the dropped list is as wide as its longest entry.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
      combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
      // The template's height is the dropped list's; the field is as high as the style draws it.
      px.setHeight(combo->sizeHint().height());
      w = combo;
      break;
    }
    case ControlKind::Group:
      w = new QGroupBox(Q(Shown(c.text)), host_);
      break;
    case ControlKind::ListView:
      w = MakeList(px, host_);
      break;
    case ControlKind::Progress: {
      auto* bar = new QProgressBar(host_);
      bar->setRange(0, 100);
      bar->setValue(0);
      bar->setTextVisible(false);
      w = bar;
      break;
    }
  }
  w->setGeometry(px);
  if (c.id >= 0) w->setObjectName(QString::number(c.id));
  w->setEnabled(!c.disabled);
  w->setVisible(!c.hidden);
  return w;
}

// Only controls with an id come here, and only buttons, check boxes, combos and the list get a
// signal; other kinds report nothing.
void DialogControls::Impl::Connect(const ControlTemplate& c, QWidget* w) {
  const int id = c.id;
  // The handler is looked up when the signal fires, so OnCommand may set or replace it after the
  // dialog is built. An id with no handler does nothing.
  auto run = [this, id] {
    const auto it = commands.find(id);
    if (it != commands.end() && it->second) it->second();
  };
  // Only what the user does: a combo's choice is `activated`, which the program's own setCurrentIndex or
  // addItem never sends.
  switch (c.kind) {
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
      // host_ is the context object, so the connection ends when the dialog's widget is deleted.
      QObject::connect(static_cast<QAbstractButton*>(w), &QAbstractButton::clicked, host_, run);
      break;
    case ControlKind::Combo:
      QObject::connect(static_cast<QComboBox*>(w), &QComboBox::activated, host_, run);
      break;
    case ControlKind::ListView:
      QObject::connect(static_cast<QTreeWidget*>(w), &QTreeWidget::itemDoubleClicked, host_, run);
      break;
    default:
      break;
  }
}

// Null for an id the dialog lacks, without reporting it. Has relies on this; Addressed reports the
// miss.
QWidget* DialogControls::Impl::Control(int id) const {
  const auto it = byId_.constFind(id);
  return it != byId_.constEnd() ? controls_[*it].second : nullptr;
}

QWidget* DialogControls::Impl::Addressed(int id) const {
  QWidget* w = Control(id);
  if (w == nullptr) MissingControl(template_.id, id);
  return w;
}

// An unknown id reads as Static. SetText, Text and ShownText check the id through Addressed before
// this matters.
ControlKind DialogControls::Impl::KindOf(int id) const {
  const auto it = byId_.constFind(id);
  return it != byId_.constEnd() ? controls_[*it].first : ControlKind::Static;
}

// Works out the width the current text needs. For a button that is the text's advance plus 10; for
// a label or check box it is the style's size hint. It then hands every control's current
// rectangle to FitTextWidth, whose result may move or resize any of them within the dialog. Other
// kinds return at once.
void DialogControls::Impl::FitText(std::size_t index) const {
  // Labels and check boxes also grow in height to the style's, keeping their text's vertical centre.
  QWidget* w = controls_[index].second;
  QRect r = w->geometry();
  int needed = 0;
  switch (controls_[index].first) {
    case ControlKind::Button:
    case ControlKind::DefButton: {
      const auto* button = static_cast<QPushButton*>(w);
      needed = button->fontMetrics().horizontalAdvance(button->text()) + 10;
      break;
    }
    case ControlKind::Static:
    case ControlKind::CheckBox: {
      const QSize hint = w->sizeHint();
      needed = hint.width();
      // Grown evenly above and below. A hint 6 pixels taller moves the top up 3 and the bottom
      // down 3; one 5 taller moves them up 2 and down 3.
      if (hint.height() > r.height()) r.adjust(0, -(hint.height() - r.height()) / 2, 0, (hint.height() - r.height() + 1) / 2);
      break;
    }
    default:
      return;
  }
  std::vector<PlacedControl> placed;
  for (std::size_t i = 0; i < controls_.size(); ++i) {
    // The control being fitted goes in with its grown height; the others go in as they stand now.
    const QRect g = i == index ? r : controls_[i].second->geometry();
    // PixelRect holds right and bottom edges, so left plus width and top plus height.
    placed.push_back({controls_[i].first, {g.left(), g.top(), g.left() + g.width(), g.top() + g.height()}});
  }
  const std::vector<PixelRect> places = FitTextWidth(placed, index, needed, {0, 0, host_->width(), host_->height()});
  // The result has one rectangle per control, in controls_ order, and each is applied back by
  // index.
  for (std::size_t i = 0; i < places.size(); ++i) {
    const PixelRect& p = places[i];
    controls_[i].second->setGeometry(p.left, p.top, p.right - p.left, p.bottom - p.top);
  }
}

// Null for any kind but a button or check box, so SetChecked on a label does nothing quietly. In
// that branch Addressed still reports an id the dialog lacks.
QAbstractButton* DialogControls::Impl::Button(int id) const {
  switch (KindOf(id)) {
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
      return static_cast<QAbstractButton*>(Addressed(id));
    default:
      Addressed(id);
      return nullptr;
  }
}

// Empty until a system-menu entry is added, so such a dialog shows no right-click menu. Otherwise
// the menu holds the close entry, a separator, then the entries in the order they were added.
QList<QAction*> DialogControls::Impl::ContextActions() const {
  if (systemActions_.isEmpty()) return {};
  QList<QAction*> actions{closeAction_, nullptr};  // nullptr: the separator
  actions << systemActions_;
  return actions;
}

void DialogControls::Impl::ShowContextMenu(const QPoint& globalPos) {
  const QList<QAction*> actions = ContextActions();
  if (actions.isEmpty()) return;
  QMenu menu(host_);
  menu.setSeparatorsCollapsible(false);
  for (QAction* action : actions) {
    if (action != nullptr) {
      menu.addAction(action);
    } else {
      menu.addSeparator();
    }
  }
  // Blocks until the user picks or dismisses; a picked action runs through its own triggered
  // connection.
  menu.exec(globalPos);
}

// The common close path for Escape, the title bar and the close entry. The OnClose handler runs
// when one is set; otherwise the dialog ends with kIdCancel.
void DialogControls::Impl::Close() {
  if (onClose) {
    onClose();
  } else {
    owner_.EndModal(kIdCancel);
  }
}

// x and width scale by baseX_/4, and y and height by baseY_/8, each rounded to the nearest pixel.
// With baseY_ 16, a y of 14 gives MulDiv(14,16,8) = (448+8)/16 = 28.
QRect DialogControls::Impl::ToPixels(int x, int y, int width, int height) const {
  return QRect(MulDiv(x, baseX_, 4), MulDiv(y, baseY_, 8), MulDiv(width, baseX_, 4), MulDiv(height, baseY_, 8));
}

QSize DialogControls::Impl::SizeInPixels() const { return ToPixels(0, 0, template_.width, template_.height).size(); }

// Only a KitWindow, a dialog of Role::Window, maps back to its DialogControls; panels and other
// widgets give null.
DialogControls* DialogOf(QWidget* w) {
  auto* window = dynamic_cast<KitWindow*>(w);
  return window != nullptr ? &window->Impl().Owner() : nullptr;
}

QWidget* WidgetOf(const DialogControls* dialog) { return dialog != nullptr ? dialog->Native().Widget() : nullptr; }

// --- DialogControls

DialogControls::DialogControls(int templateId, DialogControls* parent, Role role)
    : impl_(std::make_unique<Impl>(*this, templateId, parent, role)) {
  // Registered for the dialog's whole life. The destructor's body removes it before impl_ is
  // destroyed, so SetLanguage never reaches a half-destroyed dialog.
  AddLanguageListener(this);
}

DialogControls::~DialogControls() { RemoveLanguageListener(this); }

const DialogTemplate& DialogControls::Template() const { return impl_->Template(); }

bool DialogControls::Has(int id) const { return impl_->Control(id) != nullptr; }

// Showing also raises the dialog, so a panel shown over its siblings lies on top of them.
void DialogControls::Show(bool shown) {
  QWidget* w = impl_->Widget();
  w->setVisible(shown);
  if (shown) w->raise();
}

bool DialogControls::IsVisible() const { return impl_->Widget()->isVisible(); }

void DialogControls::Raise() { impl_->Widget()->raise(); }

// The seed is kept, so ShowLanguage shows the title again in the next language.
void DialogControls::SetTitle(const std::string& title) {
  impl_->titleSeed_ = title;
  impl_->Widget()->setWindowTitle(Q(Shown(title)));
}

// The translated title as shown, not the seed.
std::string DialogControls::Title() const { return impl_->Widget()->windowTitle().toStdString(); }

// Only a window is a QDialog. A panel returns -1 at once, and EndModal on it does nothing.
int DialogControls::RunModal() {
  auto* window = qobject_cast<QDialog*>(impl_->Widget());
  return window != nullptr ? window->exec() : -1;
}

void DialogControls::EndModal(int code) {
  if (auto* window = qobject_cast<QDialog*>(impl_->Widget())) window->done(code);
}

void DialogControls::OnClose(std::function<void()> handler) { impl_->onClose = std::move(handler); }

// The command number is not used here; the entry is reached only through its action. The first
// entry also creates the close entry, captioned with the Cancel button's shown text when there is
// one, else "Close".
void DialogControls::AddSystemMenuItem(int /*command*/, const std::string& text, std::function<void()> handler) {
  QWidget* host = impl_->Widget();
  if (impl_->closeAction_ == nullptr) {
    const std::string close = Has(kIdCancel) ? ShownText(kIdCancel) : std::string();
    impl_->closeAction_ = new QAction(close.empty() ? QStringLiteral("Close") : Q(close), host);
    QObject::connect(impl_->closeAction_, &QAction::triggered, host, [this] { impl_->Close(); });
  }
  auto* action = new QAction(Q(Shown(text)), host);
  // The key is the seed's: it stays the same whichever language the entry is read in.
  const QString label = Q(text);
  const int amp = label.indexOf('&');
  // Only the first '&' is looked at, and it counts unless it is last or doubled. "&About" gives
  // Alt+A; "R&&D" gives no key.
  if (amp >= 0 && amp + 1 < label.size() && label[amp + 1] != '&') {
    action->setShortcut(QKeySequence(QStringLiteral("Alt+") + label[amp + 1].toUpper()));
    // Window-wide, so Alt plus the key works whichever control has focus.
    action->setShortcutContext(Qt::WindowShortcut);
  }
  QObject::connect(action, &QAction::triggered, host, std::move(handler));
  // Added to the host widget, so its shortcut works while no menu is open.
  host->addAction(action);
  impl_->systemActions_ << action;
  impl_->actionSeeds_.emplace_back(action, text);
}

// The entries are checkable and carry their command as data, which is how CheckSystemMenuItem and
// IsSystemMenuItemChecked find them. The submenu's own action is kept only so its title can be
// translated again.
void DialogControls::AddSystemSubmenu(const std::string& text, const std::vector<MenuChoice>& choices) {
  QWidget* host = impl_->Widget();
  auto* submenu = new QMenu(Q(Shown(text)), host);
  for (const MenuChoice& choice : choices) {
    QAction* action = submenu->addAction(Q(Shown(choice.text)));
    action->setData(choice.command);
    action->setCheckable(true);
    QObject::connect(action, &QAction::triggered, host, choice.handler);
    impl_->actionSeeds_.emplace_back(action, choice.text);
  }
  impl_->systemActions_ << submenu->menuAction();
  impl_->actionSeeds_.emplace_back(submenu->menuAction(), text);
}

// Sets every checkable action with that command. An unknown command changes nothing.
void DialogControls::CheckSystemMenuItem(int command, bool checked) {
  for (auto& [action, seed] : impl_->actionSeeds_)
    if (action->isCheckable() && action->data().toInt() == command) action->setChecked(checked);
}

// The first checkable action with the command decides; an unknown command reads false.
bool DialogControls::IsSystemMenuItemChecked(int command) const {
  for (const auto& [action, seed] : impl_->actionSeeds_)
    if (action->isCheckable() && action->data().toInt() == command) return action->isChecked();
  return false;
}

void DialogControls::ShowLanguage() { impl_->ShowLanguage(); }

void DialogControls::SetText(int id, const std::string& text) {
  QWidget* w = impl_->Addressed(id);
  if (w == nullptr) return;
  // Only labels, buttons, check boxes and groups read it again (ShowLanguage); an edit's or combo's text is
  // the user's and is shown as it is.
  impl_->seeds_[impl_->byId_.value(id)] = text;
  const ControlKind kind = impl_->KindOf(id);
  // A caption is shown in the current language and fitted again at once, taking room from its
  // neighbours as at build time.
  if (SetCaption(kind, w, Q(Shown(text)))) {
    impl_->FitText(impl_->byId_.value(id));
    return;
  }
  const QString typed = Q(text);
  if (kind == ControlKind::Edit) {
    static_cast<QLineEdit*>(w)->setText(typed);
  } else if (kind == ControlKind::Combo) {
    auto* combo = static_cast<QComboBox*>(w);
    if (combo->isEditable()) {
      combo->setEditText(typed);
    } else if (const int index = combo->findText(typed); index >= 0) {
      combo->setCurrentIndex(index);
    }
  }
}

// Captions return the seed as last set, whatever language is on screen. Edits and combos return
// what is shown; pictures, lists and bars give empty through ShownText.
std::string DialogControls::Text(int id) const {
  if (impl_->Addressed(id) == nullptr) return std::string();
  switch (impl_->KindOf(id)) {
    case ControlKind::Static:
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
    case ControlKind::Group:
      return impl_->seeds_[impl_->byId_.value(id)];
    default:
      return ShownText(id);
  }
}

// For captions this is the translated text, unlike Text, which returns the seed.
std::string DialogControls::ShownText(int id) const {
  QWidget* w = impl_->Addressed(id);
  if (w == nullptr) return std::string();
  switch (impl_->KindOf(id)) {
    case ControlKind::Static:
      return static_cast<QLabel*>(w)->text().toStdString();
    case ControlKind::Button:
    case ControlKind::DefButton:
    case ControlKind::CheckBox:
      return static_cast<QAbstractButton*>(w)->text().toStdString();
    case ControlKind::Edit:
      return static_cast<QLineEdit*>(w)->text().toStdString();
    case ControlKind::Combo:
      return static_cast<QComboBox*>(w)->currentText().toStdString();
    case ControlKind::Group:
      return static_cast<QGroupBox*>(w)->title().toStdString();
    case ControlKind::Bitmap:
    case ControlKind::Icon:
    case ControlKind::ListView:
    case ControlKind::Progress:
      break;
  }
  return std::string();
}

void DialogControls::SetVisible(int id, bool visible) {
  if (QWidget* w = impl_->Addressed(id)) w->setVisible(visible);
}

// Uses isHidden, not isVisible, so a control the dialog shows reads true even while the dialog
// itself is off screen.
bool DialogControls::IsShown(int id) const {
  QWidget* w = impl_->Addressed(id);
  return w != nullptr && !w->isHidden();
}

void DialogControls::SetEnabled(int id, bool enabled) {
  if (QWidget* w = impl_->Addressed(id)) w->setEnabled(enabled);
}

bool DialogControls::IsEnabled(int id) const {
  QWidget* w = impl_->Addressed(id);
  return w != nullptr && w->isEnabled();
}

void DialogControls::SetProgress(int id, int percent) {
  // Clamped to the bar's range, which Build sets to 0..100: 150 shows 100, and -5 shows 0.
  if (auto* bar = impl_->As<QProgressBar>(id)) bar->setValue(std::clamp(percent, bar->minimum(), bar->maximum()));
}

int DialogControls::Progress(int id) const {
  auto* bar = impl_->As<QProgressBar>(id);
  return bar != nullptr ? bar->value() : -1;
}

void DialogControls::SetChecked(int id, bool checked) {
  if (auto* button = impl_->Button(id)) button->setChecked(checked);
}

bool DialogControls::IsChecked(int id) const {
  auto* button = impl_->Button(id);
  return button != nullptr && button->isChecked();
}

void DialogControls::OnCommand(int id, std::function<void()> handler) {
  // Replaces any earlier handler for the id; a missing id stores nothing.
  if (impl_->Addressed(id) != nullptr) impl_->commands[id] = std::move(handler);
}

void DialogControls::OnContextMenu(int id, std::function<void(ScreenPoint)> handler) {
  QWidget* w = impl_->Addressed(id);
  if (w == nullptr) return;
  // With a custom policy Qt sends the signal instead of a context-menu event, so the click does
  // not also open the window's own menu.
  w->setContextMenuPolicy(Qt::CustomContextMenu);
  QWidget* area = w;
  // A list reports the position in its viewport's coordinates, so it is mapped to the screen from
  // there; other controls map from themselves.
  if (auto* view = qobject_cast<QAbstractItemView*>(w)) area = view->viewport();
  QObject::connect(w, &QWidget::customContextMenuRequested, w, [area, handler](const QPoint& pos) {
    const QPoint global = area->mapToGlobal(pos);
    handler(ScreenPoint{global.x(), global.y()});
  });
}

// A new menu on each call, built from the template in the current language. Each entry carries its
// command as data, so the chosen entry returns that number and a dismissal returns 0.
int DialogControls::TrackPopupMenu(const MenuTemplate& menu, ScreenPoint at) {
  QMenu popup(Q(Shown(menu.title)), impl_->Widget());
  for (const MenuItemTemplate& entry : menu.items) popup.addAction(Q(Shown(entry.text)))->setData(entry.command);
  QAction* chosen = popup.exec(QPoint(at.x, at.y));
  return chosen != nullptr ? chosen->data().toInt() : 0;
}

// Counts a combo's or the list's items; any other control reads 0.
int DialogControls::ItemCount(int id) const {
  if (auto* combo = impl_->As<QComboBox>(id)) return combo->count();
  if (auto* list = impl_->As<QTreeWidget>(id)) return list->topLevelItemCount();
  return 0;
}

void DialogControls::AddItem(int id, const std::string& text) {
  if (auto* combo = impl_->As<QComboBox>(id)) {
    // Qt makes the first item of an empty combo current, replacing what was typed: here an item added
    // changes neither, as in every kit.
    const int current = combo->currentIndex();
    const QString typed = combo->currentText();
    combo->addItem(Q(text));
    // Only a combo with no current item is restored; one with an item keeps it as Qt leaves it.
    if (current < 0) {
      combo->setCurrentIndex(-1);
      if (combo->isEditable()) combo->setEditText(typed);
    }
    // The dropped list widens again when the new item is the widest.
    combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
  }
}

int DialogControls::CurrentIndex(int id) const {
  auto* combo = impl_->As<QComboBox>(id);
  return combo != nullptr ? combo->currentIndex() : -1;
}

void DialogControls::SetCurrentIndex(int id, int index) {
  if (auto* combo = impl_->As<QComboBox>(id)) combo->setCurrentIndex(index);
}

namespace {
// Null for an id that is no list, or for an item out of range, including -1.
QTreeWidgetItem* ItemOf(const DialogControls::Impl& impl, int id, int item) {
  auto* list = impl.As<QTreeWidget>(id);
  return list != nullptr ? list->topLevelItem(item) : nullptr;
}

// Keeps both the picture from the strip and its index, so ItemImage can return the index later.
void Decorate(QTreeWidgetItem* it, const std::string& picture, int image) {
  it->setIcon(0, StripImage(Q(picture), image));
  it->setData(0, kImageRole, image);
}
}  // namespace

void DialogControls::ClearItems(int id) {
  if (auto* list = impl_->As<QTreeWidget>(id)) list->clear();
}

void DialogControls::AppendItem(int id, const std::string& text, int image, int data) {
  auto* list = impl_->As<QTreeWidget>(id);
  if (list == nullptr) return;
  auto* it = new QTreeWidgetItem(list, QStringList{Q(text)});
  // The picture comes from the strip named by this control's template; the caller's number goes
  // under kDataRole.
  Decorate(it, TemplateOf(id)->picture, image);
  it->setData(0, kDataRole, data);
}

void DialogControls::SetItem(int id, int item, const std::string& text, int image) {
  if (QTreeWidgetItem* it = ItemOf(*impl_, id, item)) {
    it->setText(0, Q(text));
    Decorate(it, TemplateOf(id)->picture, image);
  }
}

// Reads a combo's item as well as the list's; an item out of range gives empty.
std::string DialogControls::ItemText(int id, int item) const {
  if (auto* combo = impl_->As<QComboBox>(id)) return combo->itemText(item).toStdString();
  QTreeWidgetItem* it = ItemOf(*impl_, id, item);
  return it != nullptr ? it->text(0).toStdString() : std::string();
}

int DialogControls::ItemImage(int id, int item) const {
  QTreeWidgetItem* it = ItemOf(*impl_, id, item);
  return it != nullptr ? it->data(0, kImageRole).toInt() : -1;
}

int DialogControls::ItemData(int id, int item) const {
  QTreeWidgetItem* it = ItemOf(*impl_, id, item);
  return it != nullptr ? it->data(0, kDataRole).toInt() : -1;
}

// Any index that is no item, -1 included, clears the selection.
void DialogControls::SelectItem(int id, int item) {
  if (auto* list = impl_->As<QTreeWidget>(id)) {
    QTreeWidgetItem* it = list->topLevelItem(item);
    if (it != nullptr) {
      list->setCurrentItem(it);
    } else {
      list->clearSelection();
    }
  }
}

int DialogControls::SelectedItem(int id) const {
  auto* list = impl_->As<QTreeWidget>(id);
  if (list == nullptr) return -1;
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return -1;
  // The list allows a single selection, so the first selected item is the only one; the range
  // check turns anything else into -1.
  const int index = list->indexOfTopLevelItem(selected.first());
  return index >= 0 && index < list->topLevelItemCount() ? index : -1;
}

}  // namespace torvel::gui
