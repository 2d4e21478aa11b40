/*
 * Shows the slots of the archive index as a list that can be sorted and filtered, and passes files
 * in and out by drag and drop. ShowSlot copies an entry from Pak().PakIndex into a line and stores
 * the slot number there; sorting moves lines, so that number, not the row, ties a line to its
 * entry. ShowSlot and SetFilter both hide lines through Matches, so new and changed lines obey the
 * current filter. Drops and typed characters leave as signals and drag data comes from the
 * DragData callback, so nothing here changes the archive itself.
 */
#include "entrylist.h"

#include "modpak.h"
#include <QLocale>

#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QHeaderView>
#include <QMimeData>
#include <QPainter>
#include <QUrl>

namespace lodebox {
namespace {

// Raw values kept beside the displayed text: slot and stored name on the name column, byte count
// on the size column.
constexpr int kSlotRole = Qt::UserRole;
constexpr int kStoredRole = Qt::UserRole + 1;
constexpr int kSizeRole = Qt::UserRole + 2;

// Sorts by the clicked column, then by name, so equal folders or types stay in name order.
class EntryLine final : public QTreeWidgetItem {
 public:
  using QTreeWidgetItem::QTreeWidgetItem;
  bool operator<(const QTreeWidgetItem& other) const override {
    const int column = treeWidget() ? treeWidget()->sortColumn() : 0;
    // Equal names fall back to the slot, so the order is fully determined: "A.png" in slot 3 comes
    // before "a.png" in slot 7.
    const auto byName = [&] {
      const int c = text(FileList::kName).compare(other.text(FileList::kName), Qt::CaseInsensitive);
      return c != 0 ? c < 0 : LineSlot(this) < LineSlot(&other);
    };
    // Compares the byte counts, not the formatted text, in which "1,000" would come before "999".
    if (column == FileList::kSize) {
      const qulonglong a = data(FileList::kSize, kSizeRole).toULongLong();
      const qulonglong b = other.data(FileList::kSize, kSizeRole).toULongLong();
      return a != b ? a < b : byName();
    }
    if (column == FileList::kFolder || column == FileList::kType) {
      const int c = text(column).compare(other.text(column), Qt::CaseInsensitive);
      if (c != 0) return c < 0;
    }
    return byName();
  }
};

}  // namespace

// Gives -1 for no line. A line whose slot was never set would read as 0, so the slot must be
// stored before anyone asks for it.
int LineSlot(const QTreeWidgetItem* line) { return line ? line->data(FileList::kName, kSlotRole).toInt() : -1; }

// Keeps local files only; web links are dropped, and missing or other data gives an empty list.
QStringList DroppedFiles(const QMimeData* mime) {
  QStringList files;
  if (!mime || !mime->hasUrls()) return files;
  for (const QUrl& url : mime->urls())
    if (url.isLocalFile()) files << url.toLocalFile();
  return files;
}

void DrawFocusMark(QWidget* on, const QRect& around) {
  QPainter painter(on);
  painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
  // drawRect with a one-pixel pen covers one pixel more than the rectangle's width and height, so
  // without this the right and bottom edges would fall outside.
  painter.drawRect(around.adjusted(0, 0, -1, -1));
}

FileList::FileList(QWidget* parent) : QTreeWidget(parent) {
  setColumnCount(kColumns);
  setHeaderLabels({QStringLiteral("Name"), QStringLiteral("Folder"), QStringLiteral("Size"), QStringLiteral("Type")});
  setRootIsDecorated(false);
  setUniformRowHeights(true);  // quick with thousands of lines
  setAllColumnsShowFocus(true);
  setSelectionMode(QAbstractItemView::ExtendedSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  // The type takes what is left of the width; a long name or folder loses its middle, so the
  // extension and the innermost folder stay in view.
  header()->setStretchLastSection(true);
  setTextElideMode(Qt::ElideMiddle);
  header()->setSectionResizeMode(QHeaderView::Interactive);
  header()->setSortIndicatorClearable(true);  // a third click gives the archive's order back
  // Cleared before sorting is switched on, because switching it on sorts at once by whatever
  // column the indicator shows.
  header()->setSortIndicator(-1, Qt::AscendingOrder);
  setSortingEnabled(true);
  // Widths are counted in letters M, so the columns grow with the font.
  const int em = fontMetrics().horizontalAdvance(u'M');
  setColumnWidth(kName, em * 9);
  setColumnWidth(kFolder, em * 7);
  setColumnWidth(kSize, em * 5);
  setColumnWidth(kType, em * 4);
}

// The row is a place in the current sort order, not a slot. Any row out of range, such as -1,
// leaves nothing selected and no current line.
void FileList::setCurrentRow(int row) {
  if (row < 0 || row >= count()) {
    clearSelection();
    setCurrentItem(nullptr);
    return;
  }
  setCurrentItem(item(row), 0, QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
}

// Searches line by line because sorting breaks any fixed link between row and slot; hidden lines
// are found too.
QTreeWidgetItem* FileList::LineOf(int slot) const {
  for (int i = 0; i < count(); ++i)
    if (LineSlot(item(i)) == slot) return item(i);
  return nullptr;
}

QTreeWidgetItem* FileList::ShowSlot(int slot, bool isNew) {
  // A caller that knows the slot is new skips the search, which would otherwise run through the
  // whole list for each line added. If the search finds nothing, a line is made anyway. The slot
  // must be a valid index, as it is not checked here.
  QTreeWidgetItem* line = isNew ? nullptr : LineOf(slot);
  isNew = !line;
  if (isNew) line = new EntryLine;
  const pak::PakEntry& e = Pak().PakIndex[size_t(slot)];
  line->setData(kName, kSlotRole, slot);
  line->setText(kName, e.IsFree() ? QString() : ShownName(e));
  // A name no lookup finds is set apart: it is the stored name, or no name at all.
  QFont font = line->font(kName);
  font.setItalic(!e.IsFree() && e.LookupName.empty());
  line->setFont(kName, font);
  line->setData(kName, kStoredRole, BytesToText(e.StoredName));
  line->setText(kFolder, BytesToText(FolderOfStored(e.StoredName)));
  line->setText(kSize, e.IsFree() ? QString() : QLocale().toString(static_cast<qulonglong>(e.Length)));
  line->setData(kSize, kSizeRole, static_cast<qulonglong>(e.Length));
  line->setTextAlignment(kSize, Qt::AlignRight | Qt::AlignVCenter);
  line->setText(kType, BytesToText(e.Extension).toUpper());
  line->setToolTip(kName, BytesToText(e.StoredName));
  // Added once its texts and slot are set, so that sorting compares finished values.
  if (isNew) addTopLevelItem(line);
  // Has to follow the adding: hiding has no effect on an item that is not yet in a tree.
  line->setHidden(!Matches(line));
  return line;
}

// Free slots show only while there is no filter. The text is sought in the whole stored name, so a
// folder name finds the entries in it. The range test covers lines whose slot the index no longer
// has.
bool FileList::Matches(const QTreeWidgetItem* line) const {
  if (filter_.isEmpty()) return true;
  const int slot = LineSlot(line);
  if (slot < 0 || size_t(slot) >= Pak().PakIndex.size() || Pak().PakIndex[size_t(slot)].IsFree()) return false;
  return line->data(kName, kStoredRole).toString().contains(filter_, Qt::CaseInsensitive);
}

void FileList::SetFilter(const QString& text) {
  filter_ = text;
  for (int i = 0; i < count(); ++i) item(i)->setHidden(!Matches(item(i)));
  // A hidden line stays out of the selection: actions act on what is seen.
  for (QTreeWidgetItem* line : selectedItems())
    if (line->isHidden()) line->setSelected(false);
}

// Replaces the built-in jump to a matching line: printable input goes out as a signal and the
// current line stays put.
void FileList::keyboardSearch(const QString& search) {
  if (!search.isEmpty() && search.at(0).isPrint()) emit typed(search);
}

QStringList FileList::Acceptable(const QMimeData* mime) const {
  QStringList files = DroppedFiles(mime);
  // Our own drag-out copies coming back would add the entry to itself.
  if (!OwnFolder.isEmpty())
    files.removeIf([this](const QString& f) { return f.startsWith(OwnFolder + u'/'); });
  return files;
}

void FileList::dragEnterEvent(QDragEnterEvent* event) {
  if (isEnabled() && acceptDrops() && event->source() != this && !Acceptable(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

// Repeats the test of dragEnterEvent because Qt asks again as the pointer moves, and the latest
// answer counts.
void FileList::dragMoveEvent(QDragMoveEvent* event) {
  if (isEnabled() && acceptDrops() && event->source() != this && !Acceptable(event->mimeData()).isEmpty())
    event->acceptProposedAction();
  else event->ignore();
}

// The base class is not called, so Qt does not move or insert lines itself; the list changes only
// when the receiver of the signal acts.
void FileList::dropEvent(QDropEvent* event) {
  QStringList files = Acceptable(event->mimeData());
  if (!isEnabled() || !acceptDrops() || event->source() == this || files.isEmpty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  emit filesDropped(files);
}

void FileList::paintEvent(QPaintEvent* event) {
  // The base class paints first, or the lines would cover the mark.
  QTreeWidget::paintEvent(event);
  if (!hasFocus()) return;
  // Around the current line, or around the list when it has none.
  const QTreeWidgetItem* line = currentItem();
  QRect around = viewport()->rect().adjusted(1, 1, -1, -1);
  if (line && !line->isHidden()) {
    around = visualItemRect(line);
    // Widened to the full viewport, so the mark surrounds the whole row and not just the item's
    // own rectangle.
    around.setLeft(0);
    around.setRight(viewport()->width() - 1);
  }
  DrawFocusMark(viewport(), around);
}

void FileList::startDrag(Qt::DropActions) {
  // With no callback set, or none of its data to give, no drag begins. Otherwise the QDrag takes
  // ownership of the data.
  QMimeData* mime = DragData ? DragData() : nullptr;
  if (!mime) return;
  auto* drag = new QDrag(this);
  drag->setMimeData(mime);
  // Offers copying only, so a drop target cannot ask for a move and the entry stays in the
  // archive.
  drag->exec(Qt::CopyAction);
}

}  // namespace lodebox
