// The contact suggestions of a browse window: after each page has loaded,
// its text and links are read (in the program's own script world) and the
// contact finder's findings listed by column, each with the text around it.
// Selecting one shows it on the page; its "采集" button, or "全部采集" for the
// first finding of every column, asks the window to write it into the table.
#pragma once

#include <QPointer>
#include <QString>
#include <QWidget>
#include <vector>

#include "browse/contacts/ContactFinder.h"

class QLabel;
class QToolButton;
class QTreeWidget;
class QTreeWidgetItem;
class QWebEngineView;

namespace vantrel {

class TContactPanel : public QWidget {
  Q_OBJECT
 public:
  // Reads the pages that `view` loads. The panel shows itself when a page has
  // findings and `toggle` is on.
  TContactPanel(QWebEngineView* view, QWidget* parent);

  // --- controls (object names equal these member names) ---------------------
  // "联系方式", for the window's collect column: opens and closes the panel.
  QToolButton* btnContacts;
  QLabel* lblContacts;
  // One item per column of the table, the findings below it.
  QTreeWidget* lstContacts;
  QToolButton* btnCollectAll;  // 全部采集

  const std::vector<TContactFinding>& Findings() const { return findings_; }
  // The item of finding `index` in the list.
  QTreeWidgetItem* ItemOf(size_t index) const;

  // Reads the page on display anew and lists its findings.
  void ReadPage();
  // Asks for finding `index` to be written into its column.
  void Collect(size_t index);
  // Asks for the first finding of every column, for cells still empty.
  void CollectAll();
  // Scrolls the page to finding `index` and highlights it there.
  void ShowWhere(size_t index);

 signals:
  // Write `value` into `column` of the window's row (only into an empty
  // cell when `onlyIfEmpty`).
  void collectRequested(int column, const QString& value, bool onlyIfEmpty);
  // A page's findings are on the list (also when there are none).
  void findingsListed();

 private:
  void Clear();
  void List(TPageContent page);
  void UpdateVisibility();

  QPointer<QWebEngineView> view_;
  // Counts the loads: a page's text that arrives after the next load began
  // is dropped.
  int loadId_ = 0;
  TPageContent page_;
  std::vector<TContactFinding> findings_;
  std::vector<QTreeWidgetItem*> items_;
};

}  // namespace vantrel
