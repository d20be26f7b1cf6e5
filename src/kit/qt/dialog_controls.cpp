#include "kit/dialog_controls.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCheckBox>
#include <QAbstractItemView>
#include <QComboBox>
#include <QFontMetrics>
#include <QFrame>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTreeWidget>
#include <algorithm>

#include "kit/pictures.h"

namespace torvel::gui {

namespace {

// Rounds a * b / c to the nearest integer, as dialog-unit conversion does.
int MulDiv(int a, int b, int c) { return (a * b * 2 + c) / (2 * c); }

QLabel* MakeLabel(const ControlTemplate& c, QWidget* parent) {
  auto* label = new QLabel(c.text, parent);
  label->setTextFormat(Qt::PlainText);
  // Flush left as the template lays it out, Arabic texts too: Qt would otherwise right-align a line whose
  // text runs right to left.
  label->setAlignment(Qt::AlignLeft | Qt::AlignAbsolute | Qt::AlignVCenter);
  label->setWordWrap(false);
  return label;
}

QLabel* MakePicture(const ControlTemplate& c, const QRect& px, QWidget* parent) {
  auto* label = new QLabel(parent);
  const QPixmap picture = Picture(c.picture);
  const qreal ratio = parent->devicePixelRatioF();
  // Fitted into the control's box with its proportions kept, from the top-left corner like the controls
  // beside it, and a few pixels short of the box's right edge, where the next control may begin.
  constexpr int kGap = 4;
  const QSize box(std::max(1, px.width() - kGap), px.height());
  QPixmap scaled = picture.scaled(box * ratio, Qt::KeepAspectRatio, Qt::SmoothTransformation);
  scaled.setDevicePixelRatio(ratio);
  label->setPixmap(scaled);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

QTreeWidget* MakeList(QWidget* parent) {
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
  return list;
}

QPushButton* MakeButton(const ControlTemplate& c, QWidget* parent) {
  auto* button = new QPushButton(c.text, parent);
  // Enter clicks no button by itself: only the template's default button takes it.
  button->setAutoDefault(c.kind == ControlKind::DefButton);
  button->setDefault(c.kind == ControlKind::DefButton);
  return button;
}

}  // namespace

DialogControls::DialogControls(int templateId, QWidget* host) : template_(Dialog(templateId)), host_(host) {
  font_ = QApplication::font();
  font_.setPointSize(template_.fontPoints);
  const QFontMetrics metrics(font_);
  const int alphabet = metrics.horizontalAdvance(QStringLiteral("ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz"));
  baseX_ = std::max(1, (alphabet / 26 + 1) / 2);
  baseY_ = std::max(1, metrics.height());

  host_->setFont(font_);
  host_->setFixedSize(SizeInPixels());
  if (!template_.caption.isEmpty()) host_->setWindowTitle(template_.caption);
  if (template_.sunken) {
    // The client edge: a sunken border round the whole dialog, below every control and deaf to the mouse,
    // so that clicks and the context menu still reach the dialog itself.
    auto* edge = new QFrame(host_);
    edge->setObjectName(QStringLiteral("clientEdge"));
    edge->setFrameStyle(QFrame::WinPanel | QFrame::Sunken);  // two pixels wide, like the system's client edge
    edge->setAttribute(Qt::WA_TransparentForMouseEvents);
    edge->setGeometry(QRect(QPoint(0, 0), host_->size()));
  }
  for (const ControlTemplate& c : template_.controls) {
    QWidget* w = Build(c);
    if (c.id >= 0) byId_.insert(c.id, w);
  }
}

QWidget* DialogControls::Build(const ControlTemplate& c) {
  QRect px = ToPixels(c.rect);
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
      w = new QCheckBox(c.text, host_);
      break;
    case ControlKind::Edit: {
      auto* edit = new QLineEdit(c.text, host_);
      edit->setReadOnly(c.readOnly);
      w = edit;
      break;
    }
    case ControlKind::Combo: {
      auto* combo = new QComboBox(host_);
      combo->setEditable(c.editable);
      combo->addItems(c.items);
      combo->setMaxVisibleItems(std::max(1, c.rect.height() / 8));
      // Device paths are longer than the field: the dropped list is as wide as its longest entry.
      combo->setSizeAdjustPolicy(QComboBox::AdjustToContentsOnFirstShow);
      combo->view()->setMinimumWidth(combo->view()->sizeHintForColumn(0) + 24);
      // The template's height is the dropped list's; the field is as high as the style draws it.
      px.setHeight(combo->sizeHint().height());
      w = combo;
      break;
    }
    case ControlKind::Group:
      w = new QGroupBox(c.text, host_);
      break;
    case ControlKind::ListView:
      w = MakeList(host_);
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
  FitText(w);
  if (c.id >= 0) w->setObjectName(QString::number(c.id));
  w->setEnabled(!c.disabled);
  w->setVisible(!c.hidden);
  return w;
}

void DialogControls::FitText(QWidget* w) const {
  // A font wider than the one the template was laid out with must not cut a text: labels and check boxes
  // grow to the right (never past the dialog's edge), buttons on both sides, texts keep their vertical
  // centre. Nothing ever shrinks.
  QRect r = w->geometry();
  const int right = host_->width() - 2;
  if (auto* button = qobject_cast<QPushButton*>(w)) {
    const int needed = button->fontMetrics().horizontalAdvance(button->text()) + 10;
    if (needed > r.width()) r.adjust(-(needed - r.width()) / 2, 0, (needed - r.width() + 1) / 2, 0);
    w->setGeometry(r);
    return;
  }
  auto* label = qobject_cast<QLabel*>(w);
  if ((label != nullptr && label->pixmap().isNull()) || qobject_cast<QCheckBox*>(w) != nullptr) {
    const QSize hint = w->sizeHint();
    if (hint.width() > r.width()) r.setWidth(std::min(hint.width(), right - r.x()));
    if (hint.height() > r.height()) r.adjust(0, -(hint.height() - r.height()) / 2, 0, (hint.height() - r.height() + 1) / 2);
  }
  w->setGeometry(r);
}

const ControlTemplate* DialogControls::TemplateOf(int id) const {
  for (const ControlTemplate& c : template_.controls)
    if (c.id == id) return &c;
  return nullptr;
}

QAbstractButton* DialogControls::Button(int id) const { return As<QAbstractButton>(id); }

void DialogControls::SetText(int id, const QString& text) {
  QWidget* w = Control(id);
  if (auto* label = qobject_cast<QLabel*>(w)) {
    label->setText(text);
    FitText(label);
  } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
    button->setText(text);
  } else if (auto* edit = qobject_cast<QLineEdit*>(w)) {
    edit->setText(text);
  } else if (auto* combo = qobject_cast<QComboBox*>(w)) {
    if (combo->isEditable()) {
      combo->setEditText(text);
    } else {
      const int index = combo->findText(text);
      if (index >= 0) combo->setCurrentIndex(index);
    }
  } else if (auto* group = qobject_cast<QGroupBox*>(w)) {
    group->setTitle(text);
  }
}

QString DialogControls::Text(int id) const {
  QWidget* w = Control(id);
  if (auto* label = qobject_cast<QLabel*>(w)) return label->text();
  if (auto* button = qobject_cast<QAbstractButton*>(w)) return button->text();
  if (auto* edit = qobject_cast<QLineEdit*>(w)) return edit->text();
  if (auto* combo = qobject_cast<QComboBox*>(w)) return combo->currentText();
  if (auto* group = qobject_cast<QGroupBox*>(w)) return group->title();
  return QString();
}

void DialogControls::SetVisible(int id, bool visible) {
  if (QWidget* w = Control(id)) w->setVisible(visible);
}

bool DialogControls::IsShown(int id) const {
  QWidget* w = Control(id);
  return w != nullptr && !w->isHidden();
}

void DialogControls::SetEnabled(int id, bool enabled) {
  if (QWidget* w = Control(id)) w->setEnabled(enabled);
}

bool DialogControls::IsEnabled(int id) const {
  QWidget* w = Control(id);
  return w != nullptr && w->isEnabled();
}

void DialogControls::SetProgress(int id, int percent) {
  if (auto* bar = As<QProgressBar>(id)) bar->setValue(std::clamp(percent, bar->minimum(), bar->maximum()));
}

int DialogControls::Progress(int id) const {
  auto* bar = As<QProgressBar>(id);
  return bar != nullptr ? bar->value() : -1;
}

void DialogControls::SetChecked(int id, bool checked) {
  if (auto* button = Button(id)) button->setChecked(checked);
}

bool DialogControls::IsChecked(int id) const {
  auto* button = Button(id);
  return button != nullptr && button->isChecked();
}

QRect DialogControls::ToPixels(const QRect& du) const {
  return QRect(MulDiv(du.x(), baseX_, 4), MulDiv(du.y(), baseY_, 8), MulDiv(du.width(), baseX_, 4),
               MulDiv(du.height(), baseY_, 8));
}

QSize DialogControls::SizeInPixels() const {
  return ToPixels(QRect(0, 0, template_.width, template_.height)).size();
}

}  // namespace torvel::gui
