// The archive's entry list: one line per slot with the name, the folder inside the archive, the
// size and the type; sortable by any column, filtered by any part of the stored name.
#pragma once

#include <pak.h>

#include <QTreeWidget>

#include <functional>

class QMimeData;

namespace lodebox {

class FileList : public QTreeWidget {
  Q_OBJECT
 public:
  enum Column { kName, kFolder, kSize, kType, kColumns };

  explicit FileList(QWidget* parent = nullptr);

  // Makes the data for a drag of the selected lines (nullptr: no drag).
  std::function<QMimeData*()> DragData;
  // Files under this folder are our own drag-out copies: never added back.
  QString OwnFolder;

  int count() const { return topLevelItemCount(); }
  QTreeWidgetItem* item(int row) const { return topLevelItem(row); }
  void setCurrentRow(int row);  // -1: no current line and no selection
  // The line of a slot, or nullptr.
  QTreeWidgetItem* LineOf(int slot) const;
  // Adds or updates the line of a slot from the open archive (`isNew`: it has none yet).
  QTreeWidgetItem* ShowSlot(int slot, bool isNew = false);
  // Shows only the lines whose stored name holds `text`, letter case ignored (empty: all).
  void SetFilter(const QString& text);
  QString Filter() const { return filter_; }
  bool Matches(const QTreeWidgetItem* line) const;

 signals:
  void filesDropped(const QStringList& paths);
  // Letters typed on the list: they start the filter instead of jumping to a line.
  void typed(const QString& text);

 protected:
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dragMoveEvent(QDragMoveEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  void startDrag(Qt::DropActions supportedActions) override;
  void paintEvent(QPaintEvent* event) override;
  void keyboardSearch(const QString& search) override;

 private:
  QStringList Acceptable(const QMimeData* mime) const;
  QString filter_;
};

// The slot a line stands for: every action on a line acts on that slot, also when two entries
// share a name.
int LineSlot(const QTreeWidgetItem* line);
// Local files named by a drag, in order; anything that is not a local file is left out.
QStringList DroppedFiles(const QMimeData* mime);
// The classic dotted focus rectangle: black dots read on every colour of the window.
void DrawFocusMark(QWidget* on, const QRect& around);

}  // namespace lodebox
