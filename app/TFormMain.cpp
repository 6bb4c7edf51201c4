#include "app/TFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCloseEvent>
#include <QCheckBox>
#include <QComboBox>
#include <QFileInfo>
#include <QListWidget>
#include <QSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QScreen>
#include <QStatusBar>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>
#include <QNetworkProxy>
#include <QUrl>
#include <QValidator>
#include <stdexcept>

#include "app/TMainBrowseSource.h"
#include "app/TMainWindowDesktop.h"
#include "base/Text.h"
#include "browse/TBrowseOpener.h"
#include "app/TRecentProjects.h"
#include "search/SearchDefaults.h"
#include "widgets/Accessibility.h"
#include "widgets/TCommandButton.h"
#include "widgets/TElidedLabel.h"
#include "widgets/TDesktopNotifier.h"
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
  // One line at least, rather than the height of a scroll bar, so that the
  // settings fit a low screen; the memos grow with the window.
  memo->setMinimumHeight(memo->fontMetrics().lineSpacing() + 2 * memo->frameWidth() + 8);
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
      session_(new TSearchSession(this)),
      notifier_(new TDesktopNotifier(this)) {
  setObjectName(QStringLiteral("FormMain"));
  resize(707, 517);

  harvest = std::make_unique<THarvestPanel>();
  MakeCommands();
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  auto* toolbar = Named(new QWidget, "pnl1");
  BuildToolbar(toolbar);
  layout->addWidget(toolbar);

  pgc1 = Named(new QTabWidget, "pgc1");
  pgc1->setAccessibleName(QStringLiteral("信息搜索和参数设置"));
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
  statPanel1 = Named(new TElidedLabel, "statPanel1");
  // The last panel takes the rest of the status bar, so that the page
  // counter is always readable.
  statPanel1->setMinimumWidth(50);
  stat1->addWidget(statPanel0);
  stat1->addWidget(statPanel1, 1);
  stat1->addWidget(harvest->statProgress, 1);
  stat1->addPermanentWidget(harvest->barProgress);
  // One line high whether a panel holds text or not, so that the status bar
  // keeps its height when a search starts.
  const int line = QLabel(QStringLiteral("0")).sizeHint().height();
  for (QWidget* panel : std::initializer_list<QWidget*>{statPanel0, statPanel1, harvest->statProgress, harvest->barProgress})
    panel->setFixedHeight(line);
  harvest->SetServices(siteList->Profiles());
  harvest->LoadProxy();
  for (QLineEdit* box : {harvest->edtProxy, harvest->edtProxyPassword})
    connect(box, &QLineEdit::editingFinished, this, [this] { harvest->SaveProxy(); });
  connect(harvest->btnResume, &QPushButton::clicked, this, [this] { StartSearch(true); });
  setStatusBar(stat1);

  tmr1 = new QTimer(this);
  tmr1->setObjectName(QStringLiteral("tmr1"));
  tmr1->setInterval(15000);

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
  connect(harvest->spnConnections, &QSpinBox::valueChanged, project, &TProjectCommands::NoteChange);
  connect(harvest->chkKeepConnections, &QCheckBox::toggled, project, &TProjectCommands::NoteChange);
  connect(harvest->mmoBatchKeys, &QPlainTextEdit::textChanged, project, &TProjectCommands::NoteChange);
  connect(harvest->lstBatchSites, &QListWidget::itemChanged, project, &TProjectCommands::NoteChange);
  connect(project, &TProjectCommands::StateChanged, this, &TFormMain::UpdateTitle);
  connect(project, &TProjectCommands::ProjectReplaced, this, &TFormMain::ClearCounters);
  project->MarkSaved();
  UpdateTitle();
  resultTable->rowToolTip = [this](int row) { return harvest->OriginText(resultTable->Cell(kAddressColumn, row)); };
  tips = new TTipsStrip({lblTips, img1, img2, lbl4, lbl7}, dialogs, this);
  browse = new TBrowseOpener(this);
  browseSource_ = std::make_unique<TMainBrowseSource>(
      *resultTable,
      TPreparedTextControls{edtUser, edtPass, edtTitle, mmoContent, edtVendor, edtWeb, edtMail, edtQQ, mmoDesc1,
                            mmoDesc2},
      [this] { return tips->HomePageAddress; });

  connect(session_, &TSearchSession::Result, this, &TFormMain::OnResult);
  connect(session_, &TSearchSession::Status, this, &TFormMain::OnStatus);
  connect(session_, &TSearchSession::Finished, this, &TFormMain::OnFinished);

  sgResult->setColumnWidth(0, 0);
  resultTable->SetRowCount(5);
  // Imports, opened projects and collected contacts make export possible.
  connect(resultTable, &QAbstractItemModel::modelReset, this, [this] { UpdateExportEnabled(); });
  connect(resultTable, &QAbstractItemModel::dataChanged, this, [this] {
    if (!searching_ && !actExport_->isEnabled()) UpdateExportEnabled();
  });

  if (QScreen* screen = QGuiApplication::primaryScreen()) {
    QRect frame(QPoint(), size());
    frame.moveCenter(screen->availableGeometry().center());
    move(frame.topLeft());
  }
  desktop = new TMainWindowDesktop(this);
}

TFormMain::~TFormMain() { tmr1->stop(); }

void TFormMain::MakeCommands() {
  const struct {
    QAction** action;
    const char* name;
    QString text;
    QKeySequence key;
    QString tip;
    void (TFormMain::*run)();
  } commands[] = {
      {&actNew_, "actNew", QStringLiteral("新建项目"), QKeySequence(Qt::CTRL | Qt::Key_N), QStringLiteral("新建项目"),
       &TFormMain::btnNewClick},
      {&actOpen_, "actOpen", QStringLiteral("打开项目"), QKeySequence(Qt::CTRL | Qt::Key_O), QStringLiteral("打开项目"),
       &TFormMain::btnOpenClick},
      {&actSave_, "actSave", QStringLiteral("保存项目"), QKeySequence(Qt::CTRL | Qt::Key_S), QStringLiteral("保存项目"),
       &TFormMain::btnSaveClick},
      {&actClose_, "actClose", QStringLiteral("关闭程序"), QKeySequence(Qt::CTRL | Qt::Key_Q),
       QStringLiteral("关闭程序"), &TFormMain::btnCloseClick},
      {&actStart_, "actStart", QStringLiteral("开始搜索(&S)"), QKeySequence(), QStringLiteral("开始搜索"),
       &TFormMain::btnStartClick},
      // "停止(&T)": Alt+T stops instead of typing a "t" into the box that
      // has the focus.
      {&actStop_, "actStop", QStringLiteral("停止(&T)"), QKeySequence(Qt::Key_Escape), QStringLiteral("停止搜索"),
       &TFormMain::btnStopClick},
      {&actExport_, "actExport", QStringLiteral("保存结果(&R)"), QKeySequence(Qt::CTRL | Qt::Key_E),
       QStringLiteral("导出搜索结果"), &TFormMain::btnResultClick},
      {&actImport_, "actImport", QStringLiteral("导入(&I)"), QKeySequence(Qt::CTRL | Qt::Key_I),
       QStringLiteral("导入搜索结果"), &TFormMain::btnImportClick},
  };
  for (const auto& c : commands) {
    auto* action = new QAction(c.text, this);
    action->setObjectName(QString::fromLatin1(c.name));
    action->setShortcut(c.key);
    action->setShortcutContext(Qt::WindowShortcut);
    action->setToolTip(c.key.isEmpty() ? c.tip
                                       : c.tip + QStringLiteral(" (") + c.key.toString(QKeySequence::NativeText) +
                                             QLatin1Char(')'));
    // The name a screen reader says: the text without its mnemonic.
    action->setIconText(PlainLabelText(c.text));
    connect(action, &QAction::triggered, this, [this, run = c.run] { (this->*run)(); });
    addAction(action);
    *c.action = action;
  }
  actStop_->setEnabled(false);
  actExport_->setEnabled(false);
}

TCommandButton* TFormMain::CommandButton(QAction* action, const char* name) {
  return Named(new TCommandButton(action), name);
}

void TFormMain::BuildToolbar(QWidget* toolbar) {
  auto* row = new QHBoxLayout(toolbar);
  row->setContentsMargins(4, 4, 4, 0);
  btnNew = CommandButton(actNew_, "btnNew");
  btnOpen = CommandButton(actOpen_, "btnOpen");
  btnSave = CommandButton(actSave_, "btnSave");
  btnClose = CommandButton(actClose_, "btnClose");
  recent = new TRecentProjects(this);
  for (QWidget* b : std::initializer_list<QWidget*>{btnNew, btnOpen, recent->Button(), btnSave, btnClose}) row->addWidget(b);
  lblVersion = Named(new QLabel(kVersionText), "lblVersion");
  row->addSpacing(12);
  row->addWidget(lblVersion);
  row->addStretch(1);
  // The home-page address gives way on a narrow screen (cut, whole in its
  // tooltip).
  lbl7 = Named(new TElidedLabel, "lbl7");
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
  edtPage = NewEdit("edtPage", QString::number(kNewSearch.StartPage));
  edtFreq = NewEdit("edtFreq", QString::number(kNewSearch.KeysCount));
  edtPage->setMaximumWidth(50);
  edtFreq->setMaximumWidth(50);
  btnStart = CommandButton(actStart_, "btnStart");
  btnStop = CommandButton(actStop_, "btnStop");
  btnResult = CommandButton(actExport_, "btnResult");
  btnImport = CommandButton(actImport_, "btnImport");

  bar->addWidget(LabelFor(new QLabel(QStringLiteral("搜索网址(&U):")), cbbUrl), 0, 0);
  bar->addWidget(cbbUrl, 0, 1);
  bar->addWidget(LabelFor(new QLabel(QStringLiteral("起始页(&P):")), edtPage), 0, 2);
  bar->addWidget(edtPage, 0, 3);
  bar->addWidget(btnStart, 0, 4);
  bar->addWidget(btnStop, 0, 5);
  bar->addWidget(LabelFor(new QLabel(QStringLiteral("搜索关键字(&K):")), edtKeys), 1, 0);
  bar->addWidget(edtKeys, 1, 1);
  bar->addWidget(LabelFor(new QLabel(QStringLiteral("出现频率(&F):")), edtFreq), 1, 2);
  bar->addWidget(edtFreq, 1, 3);
  bar->addWidget(btnResult, 1, 4);
  bar->addWidget(btnImport, 1, 5);
  bar->addWidget(LabelFor(new QLabel(QStringLiteral("批量关键字(&B):")), harvest->mmoBatchKeys), 2, 0);
  bar->addWidget(harvest->mmoBatchKeys, 2, 1, 1, 4);
  bar->addWidget(harvest->btnResume, 2, 5);
  // The services on a line of their own, as wide as the window: the list
  // grows with the profiles, and wraps into as few lines as it can.
  bar->addWidget(harvest->lstBatchSites, 3, 1, 1, 5);
  layout->addLayout(bar);

  resultTable = new TResultTable(this);
  resultTable->setObjectName(QStringLiteral("resultTable"));
  sgResult = Named(new TResultGrid(resultTable), "sgResult");
  sgResult->setAccessibleName(QStringLiteral("搜索结果"));
  layout->addWidget(sgResult, 1);
}

void TFormMain::BuildSettingsTab() {
  auto* layout = new QVBoxLayout(ts2);
  layout->setContentsMargins(4, 4, 4, 4);

  grp1 = Named(new QGroupBox(QStringLiteral("设置")), "grp1");
  // Two lines, so that the tab fits a narrow screen.
  auto* settings = new QGridLayout(grp1);
  edtWait = NewEdit("edtWait", QString::number(kNewSearch.IntervalMs));
  edtPageCount = NewEdit("edtPageCount", QString::number(kNewSearch.PageCount));
  edtPageCount->setValidator(new TTypingLimit(kPageCountTypingLimit, edtPageCount));
  settings->addWidget(LabelFor(new QLabel(QStringLiteral("间隔(毫秒)(&W):")), edtWait), 0, 0);
  settings->addWidget(edtWait, 0, 1);
  settings->addWidget(LabelFor(new QLabel(QStringLiteral("搜索截止页面数(&G):")), edtPageCount), 0, 2);
  settings->addWidget(edtPageCount, 0, 3);
  btnReloadSites = Named(new QPushButton(QStringLiteral("重新载入站点配置(&D)")), "btnReloadSites");
  settings->addWidget(btnReloadSites, 0, 5);
  settings->addWidget(LabelFor(new QLabel(QStringLiteral("同时连接数(&J):")), harvest->spnConnections), 1, 0);
  settings->addWidget(harvest->spnConnections, 1, 1);
  settings->addWidget(harvest->chkKeepConnections, 1, 2, 1, 2);
  auto* proxy = new QHBoxLayout;
  proxy->addWidget(LabelFor(new QLabel(QStringLiteral("代理(&X):")), harvest->edtProxy));
  proxy->addWidget(harvest->edtProxy, 2);
  proxy->addWidget(harvest->edtProxyPassword, 1);
  settings->addLayout(proxy, 1, 4, 1, 2);
  settings->setColumnStretch(4, 1);
  settings->setVerticalSpacing(3);
  settings->setContentsMargins(6, 3, 6, 3);
  layout->addWidget(grp1);

  grp2 = Named(new QGroupBox(QStringLiteral("内容设置")), "grp2");
  auto* form = new QGridLayout(grp2);
  form->setVerticalSpacing(3);
  form->setContentsMargins(6, 3, 6, 3);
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
  // Each field beside its label; the memos' labels at their top.
  const struct {
    const char* label;
    QWidget* field;
    int row, column, span;
  } fields[] = {{"供应商(&V):", edtVendor, 0, 0, 1},   {"网站(&E):", edtWeb, 0, 2, 1},
                {"用户名(&U):", edtUser, 1, 0, 1},     {"邮箱(&M):", edtMail, 1, 2, 1},
                {"登录口令(&O):", edtPass, 2, 0, 1},   {"QQ(&Q):", edtQQ, 2, 2, 1},
                {"标题(&H):", edtTitle, 3, 0, 1},      {"内容(&N):", mmoContent, 4, 0, 3},
                {"描述1(&1):", mmoDesc1, 5, 0, 1},     {"描述2(&2):", mmoDesc2, 5, 2, 1}};
  for (const auto& f : fields) {
    const bool memo = qobject_cast<QPlainTextEdit*>(f.field) != nullptr;
    form->addWidget(LabelFor(new QLabel(QString::fromUtf8(f.label)), f.field), f.row, f.column,
                    memo ? Qt::AlignTop : Qt::Alignment());
    form->addWidget(f.field, f.row, f.column + 1, 1, f.span);
  }
  // The home-page links beside the title, where the row has room.
  auto* links = new QHBoxLayout;
  img1 = Named(new QLabel, "img1");
  img1->setFixedSize(88, 29);
  lbl4 = Named(new QLabel, "lbl4");
  links->addWidget(img1);
  links->addWidget(lbl4);
  links->addStretch(1);
  form->addLayout(links, 3, 2, 1, 2);
  layout->addWidget(grp2, 1);
}

void TFormMain::UpdateTitle() {
  const QString file = project->FileName();
  setWindowTitle(file.isEmpty() ? kAppTitle + QStringLiteral("[*]")
                                : QFileInfo(file).fileName() + QStringLiteral("[*] - ") + kAppTitle);
  setWindowModified(project->Changed());
}

void TFormMain::ClearCounters() {
  statPanel0->clear();
  statPanel1->clear();
  harvest->Clear();
}

QString TFormMain::StatusPanelText(int panel) const { return (panel == 0 ? statPanel0 : statPanel1)->text(); }

void TFormMain::SetStatusPanelText(int panel, const QString& text) {
  if (panel == 0) statPanel0->setText(text);
  else if (panel == 1) statPanel1->setText(text);
}

void TFormMain::SetSearchingState(bool searching) {
  if (searching_ && !searching) searchEnded_ = true;
  searching_ = searching;
  actStart_->setEnabled(!searching);
  actStop_->setEnabled(searching);
  UpdateExportEnabled();
  actImport_->setEnabled(!searching);
}

void TFormMain::UpdateExportEnabled() {
  bool enabled = !searching_ && searchEnded_;
  if (!searching_ && !enabled) {
    const TResultRows& rows = resultTable->Rows();
    for (size_t r = 0; r < rows.size() && !enabled; ++r)
      for (int col = kFirstListColumn; col <= kLastListColumn && !enabled; ++col)
        enabled = !rows.Cell(r, col).empty();
  }
  actExport_->setEnabled(enabled);
}

void TFormMain::btnStartClick() { StartSearch(false); }

void TFormMain::StartSearch(bool resume) {
  // Start stays disabled while a worker exists; this also refuses a call
  // that bypasses the button.
  if (session_->Running()) return;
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

  TSearchRequest request;
  request.SiteCode = siteList->SiteCodeFor(cbbUrl->currentIndex(), entry);
  // An empty box means its default.
  auto number = [](QLineEdit* box, int32_t fallback) { return box->text().isEmpty() ? fallback : StrToInt(box->text()); };
  try {
    request.StartPage = number(edtPage, kEmptyBoxSearch.StartPage);
    request.KeysCount = number(edtFreq, kEmptyBoxSearch.KeysCount);
    request.SearchInterval = number(edtWait, kEmptyBoxSearch.IntervalMs);
    request.SearchPageCount = number(edtPageCount, kEmptyBoxSearch.PageCount);
  } catch (const std::invalid_argument& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    SetSearchingState(false);
    return;
  }
  request.SearchKeys = QStringToLocal(edtKeys->text());
  if (const char* bad = BadSearchValue(request.StartPage, request.KeysCount, request.SearchInterval,
                                       request.SearchPageCount)) {
    const std::string name = bad;
    dialogs.Error(name == "start"      ? QStringLiteral("起始页必须是 1 或更大的整数")
                  : name == "count"    ? QStringLiteral("关键字次数不能小于 0")
                  : name == "interval" ? QStringLiteral("搜索间隔必须在 0 到 %1 毫秒之间").arg(kMaxSearchIntervalMs)
                                       : QStringLiteral("搜索页数必须是 1 或更大的整数"));
    SetSearchingState(false);
    return;
  }
  try {
    request.Settings = harvest->Settings();
  } catch (const std::invalid_argument& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    SetSearchingState(false);
    return;
  }
  ApplyBrowseProxy(request.Settings.Proxy);
  request.Settings.KeysUtf8 = edtKeys->text().toStdString();
  request.Settings.Cookies = verifiedCookies_;
  request.Batch = resume ? harvest->ResumeBatch(*resultTable) : harvest->NewBatch(request.SiteCode);
  request.Profile = siteList->ProfileFor(cbbUrl->currentIndex(), entry);
  session_->Start(std::move(request));
}

void TFormMain::btnStopClick() {
  // The first Stop lets the page in progress finish; a second one abandons
  // the requests in flight.
  if (session_->Running()) harvest->StopPressed();
  session_->Stop();
}

void TFormMain::btnCloseClick() { close(); }

void TFormMain::ApplyNotices() { session_->ApplyNotices(); }

void TFormMain::OnResult(const TSearchNotice& notice) {
  harvest->Result(notice);
  resultTable->AppendRow();
  resultTable->SetCell(kAddressColumn, notice.number, notice.text);
  statPanel0->setText(QStringLiteral("当前搜索结果: ") + QString::number(notice.number));
}

void TFormMain::OnStatus(const TSearchNotice& notice) {
  SetStatusPanelText(notice.number, LocalToQString(notice.text));
  if (notice.number == 1) {
    harvest->Progress(notice.counts);
    harvest->Position(notice);
  }
}

void TFormMain::OnFinished(const TSearchNotice& notice) {
  harvest->Finished(notice.counts);
  harvest->Position(notice);
  SetSearchingState(false);
  // Long work that ended on its own is worth a word to a user who works
  // elsewhere; a Stop was the user's own doing.
  // A verification asked for pauses the search: worth a word too, and the
  // offer to open it comes after the search's end has been applied.
  const bool blocked = !notice.blockedPage.empty();
  if ((!notice.stopped || blocked) && closeState_ == TCloseState::Open)
    notifier_->Notify(blocked ? QStringLiteral("服务要求验证") : QStringLiteral("搜索完成"),
                      blocked ? QString::fromStdString(notice.blockedPage) : THarvestPanel::SummaryText(notice.counts));
  if (blocked) QTimer::singleShot(0, this, [this, notice] { Blocked(notice); });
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

bool TFormMain::BrowseMayUseProxy() {
  TProxySetting proxy;
  try {
    proxy = harvest->Proxy();
  } catch (const std::invalid_argument&) {
    // A proxy address that is not one: the search says so when started.
    return true;
  }
  if (proxy.kind != TProxySetting::Kind::Named || proxy.address.rfind("https://", 0) != 0) return true;
  dialogs.Error(QStringLiteral("浏览窗口无法通过 https:// 代理服务器 (%1) 连接: 浏览器引擎只能经 http:// 或 socks5h:// "
                               "代理上网。\n浏览窗口未打开, 以免它不经代理、从另一个地址访问网站。请在设置中改用 "
                               "http:// 或 socks5h:// 代理; 搜索本身可以使用 https:// 代理。")
                    .arg(QString::fromStdString(proxy.address)));
  return false;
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
  if (!BrowseMayUseProxy()) return;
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
  if (closeState_ == TCloseState::Closing) {
    event->accept();
    return;
  }
  if (closeState_ == TCloseState::WaitingForSearch || !FormCloseQuery()) {
    event->ignore();
    return;
  }
  if (session_->Running()) {
    // Nothing of the search is needed any more: it is stopped and what is in
    // flight is cancelled, so that it ends at once and the program with it.
    // Should the worker still be busy after the grace time, the window
    // closes without waiting for it.
    closeState_ = TCloseState::WaitingForSearch;
    harvest->StopPressed();  // the status bar says that the search is stopping
    session_->Abandon();
    auto closeNow = [this] {
      if (closeState_ == TCloseState::Closing) return;
      closeState_ = TCloseState::Closing;
      close();
    };
    connect(session_, &TSearchSession::Finished, this, closeNow);
    QTimer::singleShot(kCloseGraceMs, this, closeNow);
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
  if (!BrowseMayUseProxy()) return;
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

}  // namespace vantrel
