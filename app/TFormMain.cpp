#include "app/TFormMain.h"

#include <QApplication>
#include <QCloseEvent>
#include <QComboBox>
#include <QEventLoop>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QVBoxLayout>
#include <QNetworkProxy>
#include <QUrl>
#include <QValidator>
#include <stdexcept>

#include "app/TMainBrowseSource.h"
#include "app/TMainWindowDesktop.h"
#include "base/Text.h"
#include "browse/TBrowseOpener.h"
#include "common/AppInfo.h"
#include "common/CodePageQt.h"
#include "project/ProjectFile.h"
#include "project/ResultListFile.h"
#include "project/gui/TProjectCommands.h"
#include "search/HarvestSteps.h"
#include "search/SiteProfile.h"
#include "tips/gui/TTipsStrip.h"

namespace vantrel {

namespace {

template <typename T>
T* Named(T* widget, const char* name) {
  widget->setObjectName(QString::fromLatin1(name));
  return widget;
}

QLineEdit* NewEdit(const char* name, const QString& text = QString()) {
  auto* edit = Named(new QLineEdit, name);
  edit->setText(text);
  return edit;
}

// Limits what the user types into a box to `limit` characters, like a
// maximum length, but leaves a longer text put in by the program (a value
// from a project file) whole.
class TTypingLimit : public QValidator {
 public:
  TTypingLimit(int limit, QObject* parent) : QValidator(parent), limit_(limit) {}
  State validate(QString& input, int&) const override { return input.size() <= limit_ ? Acceptable : Invalid; }

 private:
  int limit_;
};

// Digits the user may type into the page-count box.
constexpr int kPageCountTypingLimit = 3;

QPlainTextEdit* NewMemo(const char* name) {
  auto* memo = Named(new QPlainTextEdit, name);
  memo->setTabChangesFocus(true);
  return memo;
}

}  // namespace

int32_t StrToInt(const QString& text) {
  const std::optional<int32_t> value = ParseInt32(text.toStdString());
  if (!value) throw std::invalid_argument(QStringLiteral("'%1' is not a valid integer value").arg(text).toStdString());
  return *value;
}

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent),
      dialogs(this),
      channel_(std::make_shared<TNoticeChannel>()) {
  setObjectName(QStringLiteral("FormMain"));
  setWindowTitle(kAppTitle);
  resize(707, 517);

  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  auto* toolbar = Named(new QWidget, "pnl1");
  BuildToolbar(toolbar);
  layout->addWidget(toolbar);

  pgc1 = Named(new QTabWidget, "pgc1");
  ts1 = Named(new QWidget, "ts1");
  ts2 = Named(new QWidget, "ts2");
  pgc1->addTab(ts1, QStringLiteral("信息搜索"));
  pgc1->addTab(ts2, QStringLiteral("参数设置"));
  BuildSearchTab();
  BuildSettingsTab();
  layout->addWidget(pgc1, 1);

  pnl3 = Named(new QWidget, "pnl3");
  pnl3->setFixedHeight(20);
  auto* tipsLayout = new QHBoxLayout(pnl3);
  tipsLayout->setContentsMargins(4, 0, 4, 0);
  lblTips = Named(new QLabel, "lblTips");
  tipsLayout->addWidget(lblTips, 1);
  layout->addWidget(pnl3);
  setCentralWidget(central);

  stat1 = Named(new QStatusBar, "stat1");
  stat1->setSizeGripEnabled(false);
  statPanel0 = Named(new QLabel, "statPanel0");
  statPanel0->setFixedWidth(250);
  statPanel1 = Named(new QLabel, "statPanel1");
  // The last panel takes the rest of the status bar, so that the page
  // counter is always readable.
  statPanel1->setMinimumWidth(50);
  stat1->addWidget(statPanel0);
  stat1->addWidget(statPanel1, 1);
  harvest = std::make_unique<THarvestPanel>(*grp1Settings_, *stat1);
  harvest->AddBatchControls(*batchRow_, 2);
  harvest->SetServices(siteList->Profiles());
  harvest->LoadProxy();
  for (QLineEdit* box : {harvest->edtProxy, harvest->edtProxyPassword})
    connect(box, &QLineEdit::editingFinished, this, [this] { harvest->SaveProxy(); });
  connect(harvest->btnResume, &QPushButton::clicked, this, [this] { StartSearch(true); });
  setStatusBar(stat1);

  tmr1 = new QTimer(this);
  tmr1->setObjectName(QStringLiteral("tmr1"));
  tmr1->setInterval(15000);

  connect(btnStart, &QPushButton::clicked, this, [this] { btnStartClick(); });
  connect(btnStop, &QPushButton::clicked, this, [this] { btnStopClick(); });
  connect(btnClose, &QPushButton::clicked, this, [this] { btnCloseClick(); });
  connect(btnNew, &QPushButton::clicked, this, [this] { btnNewClick(); });
  connect(btnOpen, &QPushButton::clicked, this, [this] { btnOpenClick(); });
  connect(btnSave, &QPushButton::clicked, this, [this] { btnSaveClick(); });
  connect(btnResult, &QPushButton::clicked, this, [this] { btnResultClick(); });
  connect(btnImport, &QPushButton::clicked, this, [this] { btnImportClick(); });
  connect(btnReloadSites, &QPushButton::clicked, this,
          [this] {
            const QString report = siteList->Reload();
            harvest->SetServices(siteList->Profiles());
            dialogs.Message(report, kAppTitle, QMessageBox::Information);
          });
  connect(sgResult, &QAbstractItemView::doubleClicked, this, [this] { sgResultDblClick(); });
  connect(tmr1, &QTimer::timeout, this, [this] { tmr1Timer(); });
  connect(resultTable, &TResultTable::resultCountChanged, this,
          [this](int rows) { statPanel0->setText(QStringLiteral("当前搜索结果: ") + QString::number(rows)); });

  project = new TProjectCommands({cbbUrl, edtKeys, edtPage, edtFreq, edtWait, edtPageCount, edtVendor, edtUser,
                                  edtPass, edtTitle, mmoContent, edtWeb, edtMail, edtQQ, mmoDesc1, mmoDesc2},
                                 *resultTable, *statPanel0, dialogs, this);
  project->addFields = [this](TProjectFields& f) {
    harvest->AddFields(f);
    siteList->AddFields(f);
  };
  project->putFields = [this](const TProjectFields& f) {
    siteList->PutFields(f);
    harvest->PutFields(f);
  };
  resultTable->rowToolTip = [this](int row) { return harvest->OriginText(resultTable->Cell(kAddressColumn, row)); };
  tips = new TTipsStrip({lblTips, img1, img2, lbl4, lbl7}, dialogs, this);
  browse = new TBrowseOpener(this);
  browseSource_ = std::make_unique<TMainBrowseSource>(
      *resultTable,
      TPreparedTextControls{edtUser, edtPass, edtTitle, mmoContent, edtVendor, edtWeb, edtMail, edtQQ, mmoDesc1,
                            mmoDesc2},
      [this] { return tips->HomePageAddress; });

  // Worker notices arrive from the worker thread; each wake-up posts one
  // drain to this window's thread. The wake-up is detached in the destructor
  // under the channel's lock, so it never reaches a destroyed window.
  channel_->SetWake([this] { QMetaObject::invokeMethod(this, [this] { ApplyNotices(); }, Qt::QueuedConnection); });

  sgResult->setColumnWidth(0, 0);
  resultTable->SetRowCount(5);
  // Imports, opened projects and collected contacts make export possible.
  connect(resultTable, &QAbstractItemModel::modelReset, this, [this] { UpdateExportEnabled(); });
  connect(resultTable, &QAbstractItemModel::dataChanged, this, [this] {
    if (!searching_ && !btnResult->isEnabled()) UpdateExportEnabled();
  });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  desktop = new TMainWindowDesktop(this);
}

TFormMain::~TFormMain() {
  tmr1->stop();
  channel_->SetWake({});
}

void TFormMain::BuildToolbar(QWidget* toolbar) {
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(4, 4, 4, 0);
  btnNew = Named(new QPushButton(QStringLiteral("新建项目")), "btnNew");
  btnOpen = Named(new QPushButton(QStringLiteral("打开项目")), "btnOpen");
  btnSave = Named(new QPushButton(QStringLiteral("保存项目")), "btnSave");
  btnClose = Named(new QPushButton(QStringLiteral("关闭程序")), "btnClose");
  for (QPushButton* b : {btnNew, btnOpen, btnSave, btnClose}) row->addWidget(b);
  lblVersion = Named(new QLabel(kVersionText), "lblVersion");
  row->addSpacing(12);
  row->addWidget(lblVersion);
  row->addStretch(1);
  lbl7 = Named(new QLabel, "lbl7");
  row->addWidget(lbl7);
  img2 = Named(new QLabel, "img2");
  img2->setFixedSize(88, 29);
  row->addWidget(img2);
}

void TFormMain::BuildSearchTab() {
  auto* layout = new QVBoxLayout(ts1);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* bar = new QGridLayout;
  cbbUrl = Named(new QComboBox, "cbbUrl");
  cbbUrl->setEditable(false);
  siteList = std::make_unique<TSiteList>(cbbUrl);
  cbbUrl->setMinimumWidth(230);
  edtKeys = NewEdit("edtKeys");
  edtPage = NewEdit("edtPage", QStringLiteral("1"));
  edtFreq = NewEdit("edtFreq", QStringLiteral("3"));
  edtPage->setMaximumWidth(50);
  edtFreq->setMaximumWidth(50);
  btnStart = Named(new QPushButton(QStringLiteral("开始搜索(&S)")), "btnStart");
  btnStop = Named(new QPushButton(QStringLiteral("停止(T)")), "btnStop");
  btnResult = Named(new QPushButton(QStringLiteral("保存结果(&R)")), "btnResult");
  btnImport = Named(new QPushButton(QStringLiteral("导入(&I)")), "btnImport");
  btnStop->setEnabled(false);
  btnResult->setEnabled(false);

  bar->addWidget(new QLabel(QStringLiteral("搜索网址:")), 0, 0);
  bar->addWidget(cbbUrl, 0, 1);
  bar->addWidget(new QLabel(QStringLiteral("起始页:")), 0, 2);
  bar->addWidget(edtPage, 0, 3);
  bar->addWidget(btnStart, 0, 4);
  bar->addWidget(btnStop, 0, 5);
  bar->addWidget(new QLabel(QStringLiteral("搜索关键字:")), 1, 0);
  bar->addWidget(edtKeys, 1, 1);
  bar->addWidget(new QLabel(QStringLiteral("出现频率:")), 1, 2);
  bar->addWidget(edtFreq, 1, 3);
  bar->addWidget(btnResult, 1, 4);
  bar->addWidget(btnImport, 1, 5);
  batchRow_ = bar;
  layout->addLayout(bar);

  resultTable = new TResultTable(this);
  resultTable->setObjectName(QStringLiteral("resultTable"));
  sgResult = Named(new TResultGrid(resultTable), "sgResult");
  layout->addWidget(sgResult, 1);
}

void TFormMain::BuildSettingsTab() {
  auto* layout = new QVBoxLayout(ts2);
  layout->setContentsMargins(4, 4, 4, 4);

  grp1 = Named(new QGroupBox(QStringLiteral("设置")), "grp1");
  auto* settings = new QHBoxLayout(grp1);
  edtWait = NewEdit("edtWait", QStringLiteral("500"));
  edtPageCount = NewEdit("edtPageCount", QStringLiteral("50"));
  edtPageCount->setValidator(new TTypingLimit(kPageCountTypingLimit, edtPageCount));
  settings->addWidget(new QLabel(QStringLiteral("间隔(毫秒):")));
  settings->addWidget(edtWait);
  settings->addWidget(new QLabel(QStringLiteral("搜索截止页面数:")));
  settings->addWidget(edtPageCount);
  settings->addStretch(1);
  btnReloadSites = Named(new QPushButton(QStringLiteral("重新载入站点配置")), "btnReloadSites");
  // No taller than the boxes beside it, so that the window keeps its size.
  btnReloadSites->setMaximumHeight(edtWait->sizeHint().height());
  settings->addWidget(btnReloadSites);
  grp1Settings_ = settings;
  layout->addWidget(grp1);

  grp2 = Named(new QGroupBox(QStringLiteral("内容设置")), "grp2");
  auto* form = new QGridLayout(grp2);
  edtVendor = NewEdit("edtVendor");
  edtUser = NewEdit("edtUser");
  edtPass = NewEdit("edtPass");
  edtPass->setEchoMode(QLineEdit::Password);
  edtTitle = NewEdit("edtTitle");
  mmoContent = NewMemo("mmoContent");
  edtWeb = NewEdit("edtWeb");
  edtMail = NewEdit("edtMail");
  edtQQ = NewEdit("edtQQ");
  mmoDesc1 = NewMemo("mmoDesc1");
  mmoDesc2 = NewMemo("mmoDesc2");
  int r = 0;
  auto addRow = [&](const QString& label, QWidget* left, const QString& label2, QWidget* right) {
    form->addWidget(new QLabel(label), r, 0);
    form->addWidget(left, r, 1);
    form->addWidget(new QLabel(label2), r, 2);
    form->addWidget(right, r, 3);
    ++r;
  };
  addRow(QStringLiteral("供应商:"), edtVendor, QStringLiteral("网站:"), edtWeb);
  addRow(QStringLiteral("用户名:"), edtUser, QStringLiteral("邮箱:"), edtMail);
  addRow(QStringLiteral("登录口令:"), edtPass, QStringLiteral("QQ:"), edtQQ);
  addRow(QStringLiteral("标题:"), edtTitle, QString(), new QWidget);
  form->addWidget(new QLabel(QStringLiteral("内容:")), r, 0, Qt::AlignTop);
  form->addWidget(mmoContent, r, 1, 1, 3);
  ++r;
  form->addWidget(new QLabel(QStringLiteral("描述1:")), r, 0, Qt::AlignTop);
  form->addWidget(mmoDesc1, r, 1);
  form->addWidget(new QLabel(QStringLiteral("描述2:")), r, 2, Qt::AlignTop);
  form->addWidget(mmoDesc2, r, 3);
  layout->addWidget(grp2, 1);

  auto* links = new QHBoxLayout;
  img1 = Named(new QLabel, "img1");
  img1->setFixedSize(88, 29);
  lbl4 = Named(new QLabel, "lbl4");
  links->addWidget(img1);
  links->addWidget(lbl4);
  links->addStretch(1);
  layout->addLayout(links);
}

QString TFormMain::StatusPanelText(int panel) const { return (panel == 0 ? statPanel0 : statPanel1)->text(); }

void TFormMain::SetStatusPanelText(int panel, const QString& text) {
  if (panel == 0) statPanel0->setText(text);
  else if (panel == 1) statPanel1->setText(text);
}

void TFormMain::SetSearchingState(bool searching) {
  if (searching_ && !searching) searchEnded_ = true;
  searching_ = searching;
  btnStart->setEnabled(!searching);
  btnStop->setEnabled(searching);
  UpdateExportEnabled();
  btnImport->setEnabled(!searching);
}

void TFormMain::UpdateExportEnabled() {
  bool enabled = !searching_ && searchEnded_;
  if (!searching_ && !enabled) {
    const TResultRows& rows = resultTable->Rows();
    for (size_t r = 0; r < rows.size() && !enabled; ++r)
      for (int col = kFirstListColumn; col <= kLastListColumn && !enabled; ++col)
        enabled = !rows.Cell(r, col).empty();
  }
  btnResult->setEnabled(enabled);
}

void TFormMain::btnStartClick() { StartSearch(false); }

void TFormMain::StartSearch(bool resume) {
  // Start stays disabled while a worker exists; this also refuses a call
  // that bypasses the button.
  if (searchRunning_) return;
  const QString entry = cbbUrl->currentText();
  if (entry.isEmpty()) {
    dialogs.Message(QStringLiteral("请选择或输入搜索网址后再试!"), kAppTitle, QMessageBox::NoIcon);
    cbbUrl->setFocus();
    return;
  }
  if (edtKeys->text().isEmpty() && !harvest->HasBatch() && !resume) {
    dialogs.Message(QStringLiteral("请输入所要搜索的关键字后再试!"), kAppTitle, QMessageBox::NoIcon);
    edtKeys->setFocus();
    return;
  }
  channel_->SearchStopped.store(false);
  channel_->Abandoned.store(false);
  harvest->Started();
  SetSearchingState(true);
  // Continuing a batch keeps the rows it found so far; a new search empties
  // the table: what was imported or collected is gone, nothing is left to
  // export.
  if (!resume) {
    resultTable->MarkUnexported(false);
    resultTable->SetRowCount(3);
    resultTable->ClearRow(1);
    resultTable->ClearRow(2);
  }

  const int32_t siteCode = siteList->SiteCodeFor(cbbUrl->currentIndex(), entry);
  auto number = [](QLineEdit* box, int32_t fallback) { return box->text().isEmpty() ? fallback : StrToInt(box->text()); };
  int32_t startPage, keysCount, interval, pageCount;
  try {
    startPage = number(edtPage, 1);
    keysCount = number(edtFreq, 3);
    interval = number(edtWait, 1);
    pageCount = number(edtPageCount, 50);
  } catch (const std::invalid_argument& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    SetSearchingState(false);
    return;
  }
  if (const char* bad = BadSearchValue(startPage, keysCount, interval, pageCount)) {
    const std::string name = bad;
    dialogs.Error(name == "start"      ? QStringLiteral("起始页必须是 1 或更大的整数")
                  : name == "count"    ? QStringLiteral("关键字次数不能小于 0")
                  : name == "interval" ? QStringLiteral("搜索间隔必须在 0 到 %1 毫秒之间").arg(kMaxSearchIntervalMs)
                                       : QStringLiteral("搜索页数必须是 1 或更大的整数"));
    SetSearchingState(false);
    return;
  }
  THarvestSettings settings;
  try {
    settings = harvest->Settings();
  } catch (const std::invalid_argument& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    SetSearchingState(false);
    return;
  }
  ApplyBrowseProxy(settings.Proxy);
  settings.KeysUtf8 = edtKeys->text().toStdString();
  settings.Cookies = verifiedCookies_;

  THttpSearchThread::Start(channel_, siteCode, startPage, keysCount, interval, pageCount,
                           QStringToLocal(edtKeys->text()), settings,
                           resume ? harvest->ResumeBatch(*resultTable) : harvest->NewBatch(siteCode), searchTestHooks,
                           siteList->ProfileFor(cbbUrl->currentIndex(), entry));
  searchRunning_ = true;

  // Keep the window usable until the worker's end notice has been applied.
  QEventLoop wait;
  searchWait_ = &wait;
  if (searchRunning_) wait.exec();
  searchWait_ = nullptr;

  SetSearchingState(false);
  if (closeAfterSearch_) close();
}

void TFormMain::btnStopClick() {
  // The first Stop lets the page in progress finish; a second one abandons
  // the requests in flight.
  if (searchRunning_ && harvest->StopPressed()) channel_->Abandoned.store(true);
  channel_->SearchStopped.store(true);
}

void TFormMain::btnCloseClick() { close(); }

void TFormMain::ApplyNotices() {
  for (TSearchNotice& notice : channel_->TakeAll()) {
    switch (notice.kind) {
      case TSearchNotice::Kind::Result:
        harvest->Result(notice);
        resultTable->AppendRow();
        resultTable->SetCell(kAddressColumn, notice.number, std::move(notice.text));
        statPanel0->setText(QStringLiteral("当前搜索结果: ") + QString::number(notice.number));
        break;
      case TSearchNotice::Kind::Status:
        SetStatusPanelText(notice.number, LocalToQString(notice.text));
        if (notice.number == 1) {
          harvest->Progress(notice.counts);
          harvest->Position(notice);
        }
        break;
      case TSearchNotice::Kind::Finished:
        searchRunning_ = false;
        harvest->Finished(notice.counts);
        harvest->Position(notice);
        // After the search's own event loop has ended.
        if (!notice.blockedPage.empty()) QTimer::singleShot(0, this, [this, notice] { Blocked(notice); });
        if (searchWait_) searchWait_->quit();
        break;
    }
  }
}

void TFormMain::ApplyBrowseProxy(const TProxySetting& proxy) {
  // The browser engine takes the application's proxy when its profile is
  // made: the browse window then goes through the proxy the harvest uses,
  // and a verification cleared there holds for the harvest. Without a named
  // proxy both follow the desktop's proxy variables.
  if (proxy.kind != TProxySetting::Kind::Named) {
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::DefaultProxy));
    return;
  }
  const QUrl url(QString::fromStdString(proxy.address));
  const QNetworkProxy::ProxyType type =
      url.scheme() == QStringLiteral("socks5h") ? QNetworkProxy::Socks5Proxy : QNetworkProxy::HttpProxy;
  QNetworkProxy::setApplicationProxy(QNetworkProxy(type, url.host(), static_cast<quint16>(url.port()),
                                                   QString::fromStdString(proxy.user),
                                                   QString::fromStdString(proxy.password)));
}

void TFormMain::Blocked(const TSearchNotice& notice) {
  const QString page = QString::fromStdString(notice.blockedPage);
  harvest->statProgress->setText(QStringLiteral("服务要求验证: ") + page);
  // A single search goes on from the blocked page when started again; a
  // batch with 继续.
  const bool batch = harvest->btnResume->isEnabled();
  if (notice.resumePage > 0 && !batch) edtPage->setText(QString::number(notice.resumePage));
  const QString text =
      QStringLiteral("服务要求验证, 搜索已在此页暂停:\n%1\n\n现在打开验证页面吗? 完成验证并关闭验证窗口后, 按 \"%2\" 继续搜索。")
          .arg(page, batch ? QStringLiteral("继续") : QStringLiteral("开始"));
  if (dialogs.Message(text, kAppTitle, QMessageBox::Warning, QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
    return;
  QList<QPair<QString, QString>> cookies;
  try {
    ApplyBrowseProxy(harvest->Proxy());
    cookies = browse->Verify(this, QString::fromStdString(notice.verifyAddress));
  } catch (const std::exception& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    return;
  }
  // Each cookie goes to every service host of its domain: the harvest's
  // next requests to that host carry it.
  for (const auto& [domain, pair] : cookies)
    for (const TSiteProfile& p : siteList->Profiles().Profiles()) {
      const QString host = QString::fromStdString(p.Host).toLower();
      if (host != domain && !host.endsWith(QLatin1Char('.') + domain)) continue;
      std::vector<std::string>& jar = verifiedCookies_[p.Host];
      const std::string value = pair.toStdString();
      const std::string name = value.substr(0, value.find('='));
      std::erase_if(jar, [&](const std::string& c) { return c.substr(0, c.find('=')) == name; });
      jar.push_back(value);
    }
}

bool TFormMain::FormCloseQuery() { return project->MayClose(); }

void TFormMain::closeEvent(QCloseEvent* event) {
  if (closeAfterSearch_ && (!searchRunning_ || closeGraceOver_)) {
    event->accept();
    return;
  }
  if (closeAfterSearch_ || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  if (searchRunning_) {
    // Nothing of the search is needed any more: it is stopped and what is in
    // flight is cancelled, so that it ends at once and the program with it.
    // Should the worker still be busy after the grace time, the window
    // closes without waiting for it.
    closeAfterSearch_ = true;
    harvest->StopPressed();  // the status bar says that the search is stopping
    channel_->Abandoned.store(true);
    channel_->SearchStopped.store(true);
    QTimer::singleShot(kCloseGraceMs, this, [this] {
      closeGraceOver_ = true;
      close();
    });
    event->ignore();
    return;
  }
  event->accept();
}

void TFormMain::btnNewClick() { project->New(); }
void TFormMain::btnOpenClick() { project->Open(); }
void TFormMain::btnSaveClick() { project->Save(); }
void TFormMain::LoadProject(const QString& fileName) { project->Load(fileName); }
void TFormMain::SaveProject(const QString& fileName) { project->SaveTo(fileName); }
bool TFormMain::ProjectModified() const { return project->Modified(); }
void TFormMain::btnResultClick() { project->ExportList(); }
void TFormMain::btnImportClick() { project->ImportList(); }

void TFormMain::sgResultDblClick() {
  // Only the address column opens the browse window.
  if (sgResult->Col() != kAddressColumn || sgResult->Row() < 1) return;
  try {
    ApplyBrowseProxy(harvest->Proxy());
  } catch (const std::invalid_argument&) {
    // A proxy address that is not one: the search says so when started.
  }
  browse->Open(this, *browseSource_, sgResult->Row());
}

void TFormMain::tmr1Timer() { tips->Tick(); }
void TFormMain::DownloadTips() { tips->DownloadTips(); }
void TFormMain::lblTipsClick() { tips->lblTipsClick(); }
void TFormMain::img1Click() { tips->HomePageClick(); }
void TFormMain::lbl4Click() { tips->HomePageClick(); }

}  // namespace vantrel
