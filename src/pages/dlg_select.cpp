#include "pages/dlg_select.h"

#include <QAbstractButton>
#include <QCursor>
#include <QHeaderView>
#include <QMenu>
#include <QTreeWidget>
#include <algorithm>

#include "kit/pictures.h"
#include "kit/user_answers.h"
#include "pages/control_ids.h"
#include "image/image_walk.h"

namespace torvel::gui {

namespace {
constexpr int kListPicture = 136;
constexpr int kPopupMenu = 135;
constexpr int kColumnWidth = 330;  // pixels

QString ItemText(const ChunkInfo& row) { return QString::fromStdString(ShownText(row.name)); }
}  // namespace

CDlgSelect::CDlgSelect(QWidget* parent, Session& session, Frontend& ui)
    : QWidget(parent), m_controls(133, this), m_session(session), m_ui(ui) {
  // The members' starting values, as the page's data exchange puts them into the controls.
  m_controls.SetChecked(kIdUpdateAll, m_bUpdateAll != 0);
  m_controls.SetChecked(kIdIncludeBoot, m_bIncludeBoot != 0);
  m_controls.SetText(kIdImagePath, m_strImagePath);

  QTreeWidget* list = List();
  // One column, at least as wide as the list, growing with a long path so that it scrolls sideways
  // instead of being cut.
  list->header()->setStretchLastSection(false);
  list->header()->setMinimumSectionSize(std::max(kColumnWidth, list->contentsRect().width()));
  list->header()->setSectionResizeMode(0, QHeaderView::ResizeToContents);
  const QString strip = QString::number(kListPicture);
  m_imageList[0] = StripImage(strip, 0);
  m_imageList[1] = StripImage(strip, 1);
  list->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(list, &QWidget::customContextMenuRequested, this,
          [this, list](const QPoint& pos) { ShowListMenu(list->viewport()->mapToGlobal(pos)); });
  connect(list, &QTreeWidget::itemDoubleClicked, this, [this] { OnMenuCommand(kIdOpenFile); });

  connect(m_controls.Button(kIdUpdateAll), &QAbstractButton::clicked, this, [this] { OnUpdateAllClicked(); });
  connect(m_controls.Button(kIdImageButton), &QAbstractButton::clicked, this, [this] { OnChooseImageFile(); });
}

QTreeWidget* CDlgSelect::List() const { return m_controls.As<QTreeWidget>(kIdChunkList); }

bool CDlgSelect::FillChunkList(const std::vector<ChunkInfo>& rows, int count) {
  m_rows.clear();
  m_selection.clear();
  if (count < 1 || static_cast<size_t>(count) > rows.size()) return false;

  m_rows.assign(rows.begin(), rows.begin() + count);
  m_selection.assign(m_rows.size(), ChunkSelection{});

  if (m_session.transfer.includeBoot != 0) {
    m_controls.SetVisible(kIdIncludeBoot, true);
  } else {
    m_controls.SetVisible(kIdIncludeBoot, false);
    m_controls.SetChecked(kIdIncludeBoot, false);
  }

  QTreeWidget* list = List();
  list->clear();
  for (size_t j = 0; j < m_rows.size(); ++j) {
    if (m_session.transfer.IsMasked(m_rows[j].id)) continue;
    auto* item = new QTreeWidgetItem(list, QStringList{ItemText(m_rows[j])});
    item->setIcon(0, m_imageList[0]);
    item->setData(0, Qt::UserRole, static_cast<int>(j));
  }
  return true;
}

void CDlgSelect::OnUpdateAllClicked() {
  const bool all = m_controls.IsChecked(kIdUpdateAll);
  m_controls.SetEnabled(kIdChunkList, !all);
  m_controls.SetEnabled(kIdImageButton, all);
  m_controls.SetEnabled(kIdIncludeBoot, all);
}

bool CDlgSelect::ShowListMenu(const QPoint& screenPos) {
  if (GetSelectedItem() == -1) return false;
  const MenuTemplate& menu = Menu(kPopupMenu);
  QMenu popup(menu.title, this);
  for (const MenuItemTemplate& entry : menu.items) {
    const int command = entry.command;
    popup.addAction(entry.text, this, [this, command] { OnMenuCommand(command); });
  }
  popup.exec(screenPos);
  return true;
}

int CDlgSelect::GetSelectedItem() const {
  QTreeWidget* list = List();
  const QList<QTreeWidgetItem*> selected = list->selectedItems();
  if (selected.isEmpty()) return -1;
  const int index = list->indexOfTopLevelItem(selected.first());
  return index >= 0 && index < list->topLevelItemCount() ? index : -1;
}

int CDlgSelect::RowOfItem(int item) const {
  QTreeWidgetItem* it = List()->topLevelItem(item);
  if (it == nullptr) return -1;
  const int j = it->data(0, Qt::UserRole).toInt();
  // After a refill without rows the old items stay while their rows are gone.
  return j >= 0 && static_cast<size_t>(j) < m_rows.size() ? j : -1;
}

void CDlgSelect::OnMenuCommand(int command) {
  const int item = GetSelectedItem();
  if (item == -1) return;
  if (command == kIdOpenFile) {
    if (AssignChunkFile(item)) SetItemSelected(item, true);
  } else if (command == kIdCancelSelect) {
    SetItemSelected(item, false);
  }
}

void CDlgSelect::SetItemSelected(int item, bool selected) {
  const int j = RowOfItem(item);
  if (j < 0) return;
  const size_t row = static_cast<size_t>(j);
  QTreeWidgetItem* it = List()->topLevelItem(item);
  if (selected) {
    it->setText(0, QStringLiteral("%1:    %2").arg(ItemText(m_rows[row]), QString::fromStdString(m_selection[row].path)));
    it->setIcon(0, m_imageList[1]);
  } else {
    it->setText(0, ItemText(m_rows[row]));
    it->setIcon(0, m_imageList[0]);
    ClearChunkFile(m_selection[row]);
  }
}

bool CDlgSelect::AssignChunkFile(int item) {
  if (item < 0 || item >= List()->topLevelItemCount()) return false;
  const int j = RowOfItem(item);
  if (j < 0) return false;
  const QString path = Answers().OpenFileName(this, FileDialogFilter(QStringLiteral("All File(*.*) |*.*|")));
  if (path.isEmpty()) return false;
  const size_t row = static_cast<size_t>(j);
  const ChunkFileDecision decision =
      DecideChunkFile(path.toStdString(), m_rows[row], m_session.firstChunkVersion, m_selection[row]);
  for (const Message& message : decision.messages) m_ui.ShowMessage(message);
  if (!decision.Accepted()) return false;
  m_selection[row] = decision.row;
  return true;
}

void CDlgSelect::OnChooseImageFile() {
  const QString path =
      Answers().OpenFileName(this, FileDialogFilter(QStringLiteral("bin File(*.abs; *.bin) |*.abs; *.bin|")));
  if (!path.isEmpty()) m_controls.SetText(kIdImagePath, path);
}

bool CDlgSelect::CheckSelection() {
  m_bUpdateAll = m_controls.IsChecked(kIdUpdateAll) ? 1 : 0;
  m_bIncludeBoot = m_controls.IsChecked(kIdIncludeBoot) ? 1 : 0;
  m_strImagePath = m_controls.Text(kIdImagePath);

  bool good = false;
  if (m_bUpdateAll != 0) {
    good = !m_strImagePath.isEmpty();
  } else {
    for (const ChunkSelection& row : m_selection) good = good || row.Chosen();
  }
  if (!good) m_ui.ShowMessage(AppBox("Please Select chunk to Upgrade.", Icon::Exclamation));
  return good;
}

DownloadChoice CDlgSelect::Choice() const {
  DownloadChoice choice;
  choice.updateAll = m_bUpdateAll;
  choice.includeBoot = m_bIncludeBoot;
  choice.imagePath = m_strImagePath.toStdString();
  choice.selection = m_selection;
  return choice;
}

}  // namespace torvel::gui
