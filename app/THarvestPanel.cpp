/*
 * Builds the harvest controls (connections, kept connections, proxy, batch keywords, service
 * ticks, Continue) and turns them into search settings and batches. NewBatch records the batch's
 * keywords and site codes. Position notices then move resumeKeyword_, resumeSite_ and resumePage_
 * forward, and a Finished notice sets stopped_, which UpdateResume turns into the Continue
 * button's state; ResumeBatch rebuilds the batch from that recorded state. Result fills origins_,
 * the keyword and site code of each result address, which AddFields writes into the project table
 * and PutFields reads back along with any stopped batch. TTickList is a wrapping list whose height
 * follows its width, so that every service tick stays in view.
 */
#include "app/THarvestPanel.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QStringList>
#include <QStyle>
#include <algorithm>

#include "common/CodePageQt.h"
#include "common/UserSettings.h"
#include "project/PasswordVault.h"
#include "project/ProjectFile.h"
#include "search/CodePage.h"
#include "search/ProfileFile.h"
#include "search/SiteProfile.h"
#include "widgets/Accessibility.h"
#include "widgets/TElidedLabel.h"
#include "widgets/TResultTable.h"

#include <stdexcept>

namespace vantrel {

// The height-for-width flag makes the layout call heightForWidth instead of trusting a fixed
// height.
TTickList::TTickList(QWidget* parent) : QListWidget(parent) {
  QSizePolicy policy(QSizePolicy::Expanding, QSizePolicy::Preferred);
  policy.setHeightForWidth(true);
  setSizePolicy(policy);
}

// Width is the widest item text plus the indicator plus four label gaps; height is the taller of a
// text line and the indicator, plus 4. For example, text 60, indicator 13 and gap 4 give a cell 89
// wide.
QSize TTickList::Cell() const {
  int width = 0;
  for (int i = 0; i < count(); ++i) width = std::max(width, fontMetrics().horizontalAdvance(item(i)->text()));
  const int tick = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
  const int gap = style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, this);
  return {width + tick + 4 * gap, std::max(fontMetrics().height(), tick) + 4};
}

// Items per line are the inner width over the cell width, at least 1, and lines are rounded up.
// For example, 7 items with cell width 89 and inner width 300 give 3 per line and 3 lines.
int TTickList::heightForWidth(int width) const {
  const QSize cell = Cell();
  const int inner = std::max(width - 2 * frameWidth(), 1);
  const int perLine = std::max(inner / cell.width(), 1);
  const int lines = std::max((count() + perLine - 1) / perLine, 1);
  return lines * cell.height() + 2 * frameWidth() + 2;
}

QSize TTickList::sizeHint() const {
  // Room for a line of five; more services wrap, and never widen the window.
  const int width = Cell().width() * std::clamp(count(), 1, 5) + 2 * frameWidth();
  return {width, heightForWidth(width)};
}

// The smallest useful size is one cell wide and one line high, so the list can shrink to a single
// column.
QSize TTickList::minimumSizeHint() const {
  const int width = Cell().width() + 2 * frameWidth();
  return {width, Cell().height() + 2 * frameWidth() + 2};
}

// Cell depends on the item texts, so the grid is reset, and updateGeometry makes the layout ask
// for the new height.
void TTickList::ItemsChanged() {
  setGridSize(Cell());
  updateGeometry();
}

void TTickList::resizeEvent(QResizeEvent* event) {
  QListWidget::resizeEvent(event);
  // The grid is set again because the style or font can change the cell between item changes.
  setGridSize(Cell());
  // The height this width needs: the layout asks again.
  if (height() < heightForWidth(width())) updateGeometry();
}

// The widgets are created without a parent here; they get one when the window adds them to its
// layouts.
THarvestPanel::THarvestPanel()
    : spnConnections(new QSpinBox),
      chkKeepConnections(new QCheckBox(QStringLiteral("保持连接(&L)"))),
      statProgress(new TElidedLabel),
      barProgress(new QProgressBar),
      edtProxy(new QLineEdit),
      edtProxyPassword(new QLineEdit),
      mmoBatchKeys(new QPlainTextEdit),
      lstBatchSites(new TTickList),
      btnResume(new QPushButton(QStringLiteral("继续(&C)"))) {
  mmoBatchKeys->setObjectName(QStringLiteral("mmoBatchKeys"));
  mmoBatchKeys->setPlaceholderText(QStringLiteral("批量关键字, 每行一个"));
  mmoBatchKeys->setTabChangesFocus(true);
  lstBatchSites->setObjectName(QStringLiteral("lstBatchSites"));
  lstBatchSites->setAccessibleName(QStringLiteral("批量搜索的网站"));
  // Called with an empty set so the list starts cleared and its grid sized before the flow
  // settings apply; nothing is ticked yet.
  SetServices(TProfileSet());
  // Every service in view: the ticks wrap into as many lines as they need.
  lstBatchSites->setFlow(QListView::LeftToRight);
  lstBatchSites->setWrapping(true);
  lstBatchSites->setResizeMode(QListView::Adjust);
  lstBatchSites->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  lstBatchSites->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  btnResume->setObjectName(QStringLiteral("btnResume"));
  btnResume->setEnabled(false);
  btnResume->setToolTip(QStringLiteral("从停止的地方继续批量搜索"));
  // The memo shows at most about two text-box lines, so a long keyword list scrolls instead of
  // growing the window.
  mmoBatchKeys->setMaximumHeight(QLineEdit().sizeHint().height() * 2);
  spnConnections->setObjectName(QStringLiteral("spnConnections"));
  // PutFields accepts the same 1 to 16 range and falls back to 1 outside it.
  spnConnections->setRange(1, 16);
  spnConnections->setValue(1);
  // No taller than the row's text boxes, so the window keeps its size.
  spnConnections->setMaximumHeight(QLineEdit().sizeHint().height());
  spnConnections->setToolTip(QStringLiteral(
      "同时进行的请求数 (每个网站最多 4 个); 大于 1 时, 下一个结果列表页面在当前页面的链接仍在获取时即被请求"));
  chkKeepConnections->setObjectName(QStringLiteral("chkKeepConnections"));
  chkKeepConnections->setToolTip(QStringLiteral("整个搜索期间保持与各网站的连接和域名解析"));
  statProgress->setObjectName(QStringLiteral("statProgress"));
  barProgress->setObjectName(QStringLiteral("barProgress"));
  barProgress->setAccessibleName(QStringLiteral("搜索进度"));
  barProgress->setMaximumWidth(160);
  // Its room is kept while it is hidden, so that nothing moves when it shows.
  QSizePolicy keep = barProgress->sizePolicy();
  keep.setRetainSizeWhenHidden(true);
  barProgress->setSizePolicy(keep);
  // The bar stays hidden until Started shows it.
  barProgress->setVisible(false);
  edtProxy->setObjectName(QStringLiteral("edtProxy"));
  edtProxy->setPlaceholderText(QStringLiteral("socks5h://用户@主机:端口"));
  edtProxy->setToolTip(
      QStringLiteral("所有搜索和浏览窗口使用的代理服务器 (http://, https:// 或 socks5h://); "
                     "空: 今日网站按桌面的代理设置"));
  edtProxy->setAccessibleName(QStringLiteral("代理服务器"));
  edtProxyPassword->setObjectName(QStringLiteral("edtProxyPassword"));
  edtProxyPassword->setEchoMode(QLineEdit::Password);
  edtProxyPassword->setPlaceholderText(QStringLiteral("代理密码"));
  edtProxyPassword->setAccessibleName(QStringLiteral("代理密码"));
}

namespace {

// The keywords of the batch box as typed (UTF-8).
std::vector<std::string> KeywordLines(const QString& text) {
  // Lines are split on '\n' only; trimmed() also removes a trailing '\r'. For example, " a \r\n\n
  // b" gives {"a", "b"}.
  std::vector<std::string> out;
  for (const QString& line : text.split(QLatin1Char('\n'))) {
    const QString key = line.trimmed();
    if (!key.isEmpty()) out.push_back(key.toStdString());
  }
  return out;
}

// A batch's keywords as typed (UTF-8), and in code page 936.
void SetKeywords(TSearchBatch& batch, const std::vector<std::string>& typed) {
  // Keywords holds the same entries as KeywordsUtf8, in the same order, each converted by
  // UnicodeUtf8ToLocal.
  batch.KeywordsUtf8 = typed;
  batch.Keywords.clear();
  for (const std::string& key : typed) batch.Keywords.push_back(UnicodeUtf8ToLocal(key));
}

}  // namespace

void THarvestPanel::SetServices(const TProfileSet& profiles) {
  profiles_ = profiles;
  // The codes ticked before the reload are collected first, because clear() drops the items and
  // their check states.
  QList<int32_t> ticked;
  for (int i = 0; i < lstBatchSites->count(); ++i)
    if (lstBatchSites->item(i)->checkState() == Qt::Checked)
      ticked << lstBatchSites->item(i)->data(Qt::UserRole).toInt();
  lstBatchSites->clear();
  // The services of today's pages (the profile files') first, then the
  // built-in ones, most of which no longer answer.
  std::vector<const TSiteProfile*> order;
  // Two passes keep the profile-set order within each group: those with an Origin first, then
  // those without.
  for (const TSiteProfile& p : profiles_.Profiles())
    if (!p.Origin.empty()) order.push_back(&p);
  for (const TSiteProfile& p : profiles_.Profiles())
    if (p.Origin.empty()) order.push_back(&p);
  for (const TSiteProfile* p : order) {
    auto* item = new QListWidgetItem(QString::fromStdString(p->Name), lstBatchSites);
    // The site code in Qt::UserRole is what NewBatch, AddFields and PutFields read back from each
    // item.
    item->setData(Qt::UserRole, p->SiteCode);
    item->setToolTip(QString::fromStdString(AddressListEntry(*p)));
    item->setFlags(item->flags() | Qt::ItemIsUserCheckable);
    // A ticked code that is missing from the new set simply has no item, so its tick is gone.
    item->setCheckState(ticked.contains(p->SiteCode) ? Qt::Checked : Qt::Unchecked);
  }
  // The member is declared as a QListWidget, so the cast is needed to reach ItemsChanged.
  if (auto* list = dynamic_cast<TTickList*>(lstBatchSites)) list->ItemsChanged();
}

void THarvestPanel::AddProfiles(TSearchBatch& batch) const {
  // Codes not in the profile set add nothing, so Profiles can be shorter than SiteCodes.
  for (int32_t code : batch.SiteCodes)
    if (const TSiteProfile* p = profiles_.Find(code)) batch.Profiles.push_back(*p);
}

bool THarvestPanel::HasBatch() const { return !KeywordLines(mmoBatchKeys->toPlainText()).empty(); }

// Ticked codes are taken in list order. selectedSite is used only when nothing is ticked and it is
// in the profile set; with no site at all, the code-page keywords are emptied.
TSearchBatch THarvestPanel::NewBatch(int32_t selectedSite) {
  TSearchBatch batch;
  SetKeywords(batch, KeywordLines(mmoBatchKeys->toPlainText()));
  for (int i = 0; i < lstBatchSites->count(); ++i)
    if (lstBatchSites->item(i)->checkState() == Qt::Checked)
      batch.SiteCodes.push_back(lstBatchSites->item(i)->data(Qt::UserRole).toInt());
  if (batch.SiteCodes.empty() && profiles_.Find(selectedSite)) batch.SiteCodes.push_back(selectedSite);
  if (batch.SiteCodes.empty()) batch.Keywords.clear();
  // The resume state is reset and stopped_ is cleared, so Continue stays disabled until a Finished
  // notice for this batch.
  keywords_ = batch.KeywordsUtf8;
  sites_ = batch.SiteCodes;
  resumeKeyword_ = resumeSite_ = 0;
  resumePage_ = 0;
  stopped_ = false;
  origins_.clear();
  UpdateResume();
  AddProfiles(batch);
  return batch;
}

// Every table row with a non-empty address is added to Known and counted in Found; rows without an
// address are skipped.
TSearchBatch THarvestPanel::ResumeBatch(const TResultTable& table) const {
  TSearchBatch batch;
  SetKeywords(batch, keywords_);
  batch.SiteCodes = sites_;
  batch.ResumeKeyword = resumeKeyword_;
  batch.ResumeSite = resumeSite_;
  batch.ResumePage = resumePage_;
  for (const TResultRow& row : table.Rows()) {
    if (row[kAddressColumn].empty()) continue;
    batch.Known.insert(row[kAddressColumn]);
    ++batch.Found;
  }
  AddProfiles(batch);
  return batch;
}

void THarvestPanel::Result(const TSearchNotice& notice) {
  // Notices without a keyword (not from a batch) or with a number below 1 are ignored. A later
  // result with the same address replaces the earlier origin.
  if (notice.keyword.empty() || notice.number < 1) return;
  origins_[notice.text] = {notice.keyword, notice.siteCode};
}

void THarvestPanel::Position(const TSearchNotice& notice) {
  // Without a recorded batch, the notice changes nothing, and Progress owns the bar.
  if (keywords_.empty()) return;
  resumeKeyword_ = notice.resumeKeyword;
  resumeSite_ = notice.resumeSite;
  resumePage_ = notice.resumePage;
  // A batch paused by a verification goes on from the blocked page too.
  if (notice.kind == TSearchNotice::Kind::Finished) stopped_ = notice.stopped || !notice.blockedPage.empty();
  UpdateResume();
  // A batch counts its pairs of keyword and service.
  const int total = static_cast<int>(keywords_.size() * sites_.size());
  const int done = static_cast<int>(resumeKeyword_ * sites_.size() + resumeSite_);
  barProgress->setFormat(
      QStringLiteral("关键字 %1/%2").arg(std::min(resumeKeyword_ + 1, keywords_.size())).arg(keywords_.size()));
  barProgress->setRange(0, total);
  barProgress->setValue(std::min(done, total));
}

void THarvestPanel::PlaceSettings(QGridLayout& grid, int row) {
  // Columns 0 to 2 hold the connection setting and its tick; the proxy layout spans columns 3 to
  // 5.
  grid.addWidget(LabelFor(new QLabel(QStringLiteral("同时连接数(&J):")), spnConnections), row, 0);
  grid.addWidget(spnConnections, row, 1);
  grid.addWidget(chkKeepConnections, row, 2);
  // The proxy takes the rest of the line: an address with a user is long.
  auto* proxy = new QHBoxLayout;
  proxy->addWidget(LabelFor(new QLabel(QStringLiteral("代理(&X):")), edtProxy));
  // The stretch factors give the address three times the password box's share of the extra width.
  proxy->addWidget(edtProxy, 3);
  proxy->addWidget(edtProxyPassword, 1);
  grid.addLayout(proxy, row, 3, 1, 3);
}

void THarvestPanel::UpdateResume() {
  // A resume keyword index at or past the end, as from an out-of-range file value, leaves Continue
  // disabled.
  btnResume->setEnabled(stopped_ && !keywords_.empty() && resumeKeyword_ < keywords_.size());
}

void THarvestPanel::AddFields(TProjectFields& f) const {
  // Connections is written only when it differs from 1, and KeepConnections only when ticked, so
  // the defaults leave the fields as they came.
  if (spnConnections->value() != 1) f.Settings.Connections = QString::number(spnConnections->value());
  if (chkKeepConnections->isChecked()) f.Settings.KeepConnections = QStringLiteral("1");
  // Line breaks are stored as "\r\n"; PutFields turns them back into "\n".
  f.BatchKeys = mmoBatchKeys->toPlainText().replace(QLatin1Char('\n'), QStringLiteral("\r\n"));
  QStringList sites;
  for (int i = 0; i < lstBatchSites->count(); ++i)
    if (lstBatchSites->item(i)->checkState() == Qt::Checked)
      sites << QString::number(lstBatchSites->item(i)->data(Qt::UserRole).toInt());
  f.BatchSites = sites.join(QLatin1Char(','));
  // Each table row's keyword and service, when a batch found it.
  if (f.Table && !origins_.empty()) {
    TProjectTable& table = *f.Table;
    // Origins gets one default entry per row, then is filled by address lookup, so rows that no
    // batch found keep an empty origin.
    table.Origins.assign(table.Rows.size(), {});
    for (size_t r = 0; r < table.Rows.size(); ++r) {
      const auto found = origins_.find(std::string(table.Rows.Cell(r, kAddressColumn)));
      if (found != origins_.end()) table.Origins[r] = {found->second.first, found->second.second};
    }
  }
  // The Continue button's state decides whether a resumable batch is written, so a finished or
  // never-started batch leaves BatchRun empty.
  if (!btnResume->isEnabled()) return;
  // A stopped batch: the batch as started and where it goes on.
  for (const std::string& k : keywords_) f.BatchRun.Keys << QString::fromStdString(k);
  f.BatchRun.Sites = sites_;
  f.BatchRun.ResumeKeyword = static_cast<qint64>(resumeKeyword_);
  f.BatchRun.ResumeSite = static_cast<qint64>(resumeSite_);
  f.BatchRun.ResumePage = resumePage_;
}

void THarvestPanel::PutFields(const TProjectFields& f) {
  const int connections = f.Settings.Connections.toInt();
  // A value outside 1 to 16, or text that is not a number (toInt gives 0), sets 1.
  spnConnections->setValue(connections >= 1 && connections <= 16 ? connections : 1);
  chkKeepConnections->setChecked(f.Settings.KeepConnections == QStringLiteral("1"));
  mmoBatchKeys->setPlainText(QString(f.BatchKeys).replace(QStringLiteral("\r\n"), QStringLiteral("\n")));
  // Each item is ticked exactly when its code is in the file's list; codes in the file without an
  // item are ignored.
  const QStringList ticked = f.BatchSites.split(QLatin1Char(','), Qt::SkipEmptyParts);
  for (int i = 0; i < lstBatchSites->count(); ++i) {
    const QString code = QString::number(lstBatchSites->item(i)->data(Qt::UserRole).toInt());
    lstBatchSites->item(i)->setCheckState(ticked.contains(code) ? Qt::Checked : Qt::Unchecked);
  }
  // A file with a table replaced the table: its rows' origins come with it.
  if (f.Table) {
    origins_.clear();
    // The loop stops at the shorter of Origins and Rows; entries without a keyword or address are
    // skipped.
    for (size_t r = 0; r < f.Table->Origins.size() && r < f.Table->Rows.size(); ++r) {
      const TRowOrigin& origin = f.Table->Origins[r];
      const std::string_view address = f.Table->Rows.Cell(r, kAddressColumn);
      if (!origin.Keyword.empty() && !address.empty()) origins_[std::string(address)] = {origin.Keyword, origin.Site};
    }
  }
  keywords_.clear();
  sites_.clear();
  stopped_ = false;
  // A batch that cannot be continued leaves none.
  const TProjectBatchRun& run = f.BatchRun;
  // Codes missing from the current profile set are dropped first, so ResumeSite is checked against
  // the kept list.
  for (const int32_t code : run.Sites)
    if (profiles_.Find(code)) sites_.push_back(code);
  for (const QString& key : run.Keys) keywords_.push_back(key.toStdString());
  if (sites_.empty() || keywords_.empty() || run.ResumeSite >= static_cast<qint64>(sites_.size()) ||
      run.ResumePage < 0) {
    keywords_.clear();
    sites_.clear();
    UpdateResume();
    return;
  }
  // ResumeKeyword is not checked here; a negative value becomes a huge size_t, and UpdateResume
  // then leaves Continue disabled.
  resumeKeyword_ = static_cast<size_t>(run.ResumeKeyword);
  resumeSite_ = static_cast<size_t>(run.ResumeSite);
  resumePage_ = run.ResumePage;
  stopped_ = true;
  UpdateResume();
}

QString THarvestPanel::OriginText(const std::string& address) const {
  const auto found = origins_.find(address);
  // An unknown address or an entry with an empty keyword gives an empty tooltip.
  if (found == origins_.end() || found->second.first.empty()) return {};
  const auto& [keyword, site] = found->second;
  const TSiteProfile* profile = profiles_.Find(site);
  return QStringLiteral("关键字: %1  网站: %2")
      .arg(QString::fromStdString(keyword), profile ? QString::fromStdString(profile->Name) : QString::number(site));
}

TProxySetting THarvestPanel::Proxy() const {
  TProxySetting proxy;
  const QString text = edtProxy->text().trimmed();
  // Empty text returns a default-constructed setting.
  if (text.isEmpty()) return proxy;
  std::string error;
  // On failure, the thrown text holds the typed address and the parser's error.
  if (!ParseProxyAddress(text.toStdString(), proxy, error))
    throw std::invalid_argument(
        QStringLiteral("代理服务器地址无效 (%1): %2").arg(text, QString::fromStdString(error)).toStdString());
  // A non-empty password box sets proxy.password after parsing; an empty box leaves whatever the
  // parser set.
  if (!edtProxyPassword->text().isEmpty()) proxy.password = edtProxyPassword->text().toStdString();
  return proxy;
}

void THarvestPanel::SaveProxy() const {
  TUserSettings settings;
  // The address is trimmed before saving, as Proxy trims it before parsing.
  settings.setValue(QStringLiteral("proxy/address"), edtProxy->text().trimmed());
  // The password never goes to disk in the clear.
  settings.setValue(QStringLiteral("proxy/password"),
                    TPasswordVault(TPasswordVault::DefaultKeyFile()).Seal(edtProxyPassword->text()));
}

void THarvestPanel::LoadProxy() {
  TUserSettings settings;
  edtProxy->setText(settings.value(QStringLiteral("proxy/address")).toString());
  const std::optional<QString> password = TPasswordVault(TPasswordVault::DefaultKeyFile())
                                              .Open(settings.value(QStringLiteral("proxy/password")).toString());
  edtProxyPassword->setText(password.value_or(QString()));
}

THarvestSettings THarvestPanel::Settings() const {
  THarvestSettings settings;
  // Proxy can throw, so no settings come back when the address is invalid.
  settings.Proxy = Proxy();
  settings.Connections = spnConnections->value();
  settings.KeepConnections = chkKeepConnections->isChecked();
  return settings;
}

void THarvestPanel::Started() {
  stopping_ = false;
  statProgress->clear();
  // A range of 0 to 0 shows a busy bar until Position or Progress sets a real range.
  barProgress->setRange(0, 0);
  barProgress->setVisible(true);
}

void THarvestPanel::Clear() {
  stopping_ = false;
  statProgress->clear();
  barProgress->setVisible(false);
}

void THarvestPanel::StopPressed() {
  // stopping_ keeps Progress from overwriting this text until Started or Clear resets it.
  stopping_ = true;
  statProgress->setText(QStringLiteral("正在停止…"));
}

void THarvestPanel::Progress(const TSearchCounts& counts) {
  if (!stopping_) statProgress->setText(ProgressText(counts));
  // During a batch, Position owns the bar's keyword progress, so only the text is updated.
  if (!keywords_.empty()) return;
  // pagesPlanned is raised to at least 1 so the range never falls back to the busy 0 to 0; for
  // example, 0 planned gives a range of 0 to 1.
  const int planned = static_cast<int>(std::max<int64_t>(counts.pagesPlanned, 1));
  barProgress->setFormat(QStringLiteral("页面 %v/%m"));
  barProgress->setRange(0, planned);
  barProgress->setValue(static_cast<int>(std::min<int64_t>(counts.pagesDone, planned)));
}

void THarvestPanel::Finished(const TSearchCounts& counts) {
  // The summary replaces the text even after Stop was pressed.
  statProgress->setText(SummaryText(counts));
  barProgress->setVisible(false);
}

QString THarvestPanel::ProgressText(const TSearchCounts& c) {
  return QStringLiteral("已搜索页面 %1/%2, 已检查链接 %3").arg(c.pagesDone).arg(c.pagesPlanned).arg(c.linksChecked);
}

QString THarvestPanel::SummaryText(const TSearchCounts& c) {
  QString text = QStringLiteral("搜索页面 %1, 检查链接 %2, 找到页面 %3, 请求失败 %4")
                     .arg(c.pagesDone)
                     .arg(c.linksChecked)
                     .arg(c.found)
                     .arg(c.failed);
  // The duplicate count is added only when there is at least one.
  if (c.duplicates > 0) text += QStringLiteral(", 重复 %1").arg(c.duplicates);
  // Nothing answered: not a search that found nothing.
  if (c.pagesDone > 0 && c.pagesFailed == c.pagesDone)
    text += QStringLiteral(" — 没有一个结果页得到回答, 请检查网络和代理服务器设置");
  return text;
}

}  // namespace vantrel
