#include "browse/engine/TContactPanel.h"

#include <QFuture>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPromise>
#include <QThreadPool>
#include <QToolButton>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <QVariant>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <map>
#include <memory>

#include "browse/contacts/ContactPage.h"
#include "widgets/TResultTable.h"

namespace vantrel {

namespace {

// Scrolls to link number %1 and selects it.
const QString kShowLink = QStringLiteral(
    "(function (i) {"
    "  var a = document.querySelectorAll('a[href], area[href]')[i];"
    "  if (!a) return false;"
    "  a.scrollIntoView({block: 'center'});"
    "  var range = document.createRange();"
    "  range.selectNodeContents(a);"
    "  var selection = getSelection();"
    "  selection.removeAllRanges();"
    "  selection.addRange(range);"
    "  return true;"
    "})(%1)");

// The caption of a column, as on its collect button.
QString ColumnCaption(int column) {
  if (column == contact_column::kWeChat) return QStringLiteral("微信");
  if (column < 0 || column >= kResultColumns || !kResultColumnTable[static_cast<size_t>(column)].collect)
    return QString::number(column);
  return QString::fromUtf8(kResultColumnTable[static_cast<size_t>(column)].collect);
}

QString FromUtf8(const std::string& text) {
  return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

QToolButton* NewToolButton(const char* name, const QString& caption) {
  auto* button = new QToolButton;
  button->setObjectName(QString::fromLatin1(name));
  button->setText(caption);
  button->setAutoRaise(true);
  // The element that has the focus inside the page keeps it.
  button->setFocusPolicy(Qt::NoFocus);
  return button;
}

// Finds `text` on the page, then again `more` times: the occurrence after
// `more` earlier ones ends up highlighted and scrolled to.
void FindOccurrence(QPointer<QWebEngineView> view, const QString& text, int more) {
  if (!view) return;
  view->page()->findText(text, {}, [view, text, more](const QWebEngineFindTextResult&) {
    if (more > 0) FindOccurrence(view, text, more - 1);
  });
}

}  // namespace

TContactPanel::TContactPanel(QWebEngineView* view, QWidget* parent) : QWidget(parent), view_(view) {
  setObjectName(QStringLiteral("pnlContacts"));
  setFixedWidth(220);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(2, 4, 2, 4);
  layout->setSpacing(2);
  lblContacts = new QLabel(QStringLiteral("联系方式"));
  lblContacts->setObjectName(QStringLiteral("lblContacts"));
  lblContacts->setAlignment(Qt::AlignCenter);
  lblContacts->setStyleSheet(QStringLiteral("color: blue;"));
  layout->addWidget(lblContacts);
  lstContacts = new QTreeWidget;
  lstContacts->setObjectName(QStringLiteral("lstContacts"));
  lstContacts->setColumnCount(2);
  lstContacts->setHeaderHidden(true);
  lstContacts->setRootIsDecorated(false);
  lstContacts->setIndentation(8);
  lstContacts->setFocusPolicy(Qt::NoFocus);
  lstContacts->header()->setStretchLastSection(false);
  lstContacts->header()->setSectionResizeMode(0, QHeaderView::Stretch);
  lstContacts->header()->setSectionResizeMode(1, QHeaderView::ResizeToContents);
  layout->addWidget(lstContacts, 1);
  btnCollectAll = NewToolButton("btnCollectAll", QStringLiteral("全部采集"));
  btnCollectAll->setToolTip(QStringLiteral("每一列的第一个建议写入该列仍为空的单元格"));
  layout->addWidget(btnCollectAll, 0, Qt::AlignHCenter);

  btnContacts = NewToolButton("btnContacts", QStringLiteral("联系方式"));
  btnContacts->setCheckable(true);
  btnContacts->setChecked(true);
  btnContacts->setToolTip(QStringLiteral("显示或隐藏本页找到的联系方式"));

  connect(btnContacts, &QToolButton::toggled, this, [this] { UpdateVisibility(); });
  connect(btnCollectAll, &QToolButton::clicked, this, [this] { CollectAll(); });
  connect(lstContacts, &QTreeWidget::currentItemChanged, this, [this](QTreeWidgetItem* item) {
    const QVariant index = item ? item->data(0, Qt::UserRole) : QVariant();
    if (index.isValid()) ShowWhere(index.toULongLong());
  });
  watcher_ = new QFutureWatcher<TResult>(this);
  connect(watcher_, &QFutureWatcher<TResult>::finished, this, [this] {
    const QFuture<TResult> future = watcher_->future();
    if (future.resultCount() > 0) List(future.result());
  });
  connect(view, &QWebEngineView::loadStarted, this, [this] { Clear(); });
  connect(view, &QWebEngineView::loadFinished, this, [this] { ReadPage(); });
  hide();
}

TContactPanel::~TContactPanel() { stop_.request_stop(); }

QTreeWidgetItem* TContactPanel::ItemOf(size_t index) const { return index < items_.size() ? items_[index] : nullptr; }

void TContactPanel::Clear() {
  ++loadId_;
  // The work on the page before ends, and its findings are not listed.
  stop_.request_stop();
  watcher_->setFuture(QFuture<TResult>());
  busy_ = false;
  page_ = {};
  findings_.clear();
  items_.clear();
  lstContacts->clear();
  UpdateVisibility();
}

void TContactPanel::ReadPage() {
  if (!view_) return;
  Clear();
  const int id = loadId_;
  QPointer<TContactPanel> guard(this);
  // The page as it stands now (its scripts have run), read by the same
  // reader as a saved page.
  view_->page()->toHtml([guard, id](const QString& html) {
    if (guard && id == guard->loadId_) guard->Start(html);
  });
}

void TContactPanel::Start(const QString& html) {
  busy_ = true;
  stop_ = std::stop_source();
  auto promise = std::make_shared<QPromise<TResult>>();
  promise->start();
  watcher_->setFuture(promise->future());
  QThreadPool::globalInstance()->start([promise, html, stop = stop_.get_token()] {
    const QByteArray utf8 = html.toUtf8();
    TResult result;
    result.page = PageFromHtml(std::string_view(utf8.constData(), static_cast<size_t>(utf8.size())), stop);
    result.findings = FindContacts(result.page, stop);
    if (!stop.stop_requested()) promise->addResult(std::move(result));
    promise->finish();
  });
}

void TContactPanel::List(TResult result) {
  busy_ = false;
  page_ = std::move(result.page);
  findings_ = std::move(result.findings);
  items_.clear();
  lstContacts->clear();
  std::map<int, QTreeWidgetItem*> groups;
  for (size_t i = 0; i < findings_.size(); ++i) {
    const TContactFinding& f = findings_[i];
    QTreeWidgetItem*& group = groups[f.column];
    if (!group) {
      group = new QTreeWidgetItem(lstContacts, QStringList{ColumnCaption(f.column)});
      QFont bold = group->font(0);
      bold.setBold(true);
      group->setFont(0, bold);
      group->setFlags(Qt::ItemIsEnabled);
      group->setExpanded(true);
    }
    auto* item = new QTreeWidgetItem(group, QStringList{FromUtf8(f.value)});
    item->setData(0, Qt::UserRole, QVariant::fromValue<qulonglong>(i));
    item->setData(0, Qt::UserRole + 1, f.column);
    QString where = FromUtf8(f.context);
    if (f.source == TContactFinding::TSource::Title) where = QStringLiteral("标题：") + where;
    if (f.source == TContactFinding::TSource::Link) where = QStringLiteral("链接：") + where;
    item->setToolTip(0, where);
    item->setStatusTip(0, where);
    auto* collect = NewToolButton("btnCollect", QStringLiteral("采集"));
    if (f.column == contact_column::kWeChat) {
      // No column of the table is for WeChat IDs: the user picks one.
      collect->setToolTip(QStringLiteral("写入所选的列"));
      collect->setAccessibleName(QStringLiteral("采集微信号到所选的列"));
      collect->setPopupMode(QToolButton::InstantPopup);
      auto* menu = new QMenu(collect);
      menu->setObjectName(QStringLiteral("mnuCollectColumn"));
      const QStringList& headers = TResultTable::HeaderTexts();
      // Every column with a collect button but the address.
      for (int column = 0; column < kResultColumns; ++column) {
        if (!kResultColumnTable[static_cast<size_t>(column)].collect || column == kAddressColumn) continue;
        QAction* action = menu->addAction(headers.value(column).trimmed());
        action->setData(column);
        connect(action, &QAction::triggered, this, [this, i, column] { CollectInto(i, column); });
      }
      collect->setMenu(menu);
    } else {
      collect->setToolTip(QStringLiteral("写入“%1”列").arg(ColumnCaption(f.column)));
      collect->setAccessibleName(QStringLiteral("采集%1").arg(ColumnCaption(f.column)));
      connect(collect, &QToolButton::clicked, this, [this, i] { Collect(i); });
    }
    lstContacts->setItemWidget(item, 1, collect);
    items_.push_back(item);
  }
  lblContacts->setText(QStringLiteral("联系方式 %1").arg(findings_.size()));
  UpdateVisibility();
  emit findingsListed();
}

void TContactPanel::UpdateVisibility() {
  const bool show = btnContacts->isChecked() && !findings_.empty();
  btnContacts->setText(findings_.empty() ? QStringLiteral("联系方式")
                                         : QStringLiteral("联系方式\n%1").arg(findings_.size()));
  setVisible(show);
}

void TContactPanel::Collect(size_t index) {
  if (index >= findings_.size() || findings_[index].column == contact_column::kWeChat) return;
  emit collectRequested(findings_[index].column, FromUtf8(findings_[index].value), false);
}

void TContactPanel::CollectInto(size_t index, int column) {
  if (index >= findings_.size()) return;
  emit collectRequested(column, FromUtf8(findings_[index].value), false);
}

void TContactPanel::CollectAll() {
  // Findings are grouped by column: the first of each group is its first.
  // WeChat IDs have no column of their own and are left out.
  int last = contact_column::kWeChat;
  for (const TContactFinding& f : findings_) {
    if (f.column == last) continue;
    last = f.column;
    emit collectRequested(f.column, FromUtf8(f.value), true);
  }
}

void TContactPanel::ShowWhere(size_t index) {
  if (!view_ || index >= findings_.size()) return;
  const TContactFinding& f = findings_[index];
  QWebEnginePage* page = view_->page();
  page->findText(QString());  // ends an earlier search and its highlight
  if (f.source == TContactFinding::TSource::Link) {
    page->runJavaScript(kShowLink.arg(f.link), QWebEngineScript::ApplicationWorld);
    return;
  }
  if (f.source != TContactFinding::TSource::Text) return;
  // The text as the page shows it; the browser's find goes to its first
  // occurrence, so it is asked again for each earlier one.
  const std::string written = page_.text.substr(f.offset, f.length);
  int earlier = 0;
  for (size_t at = page_.text.find(written); at < f.offset; at = page_.text.find(written, at + 1)) ++earlier;
  FindOccurrence(view_, FromUtf8(written), earlier);
}

}  // namespace vantrel
