/*
 * Builds the main window and wires its parts: command actions shared by toolbar and buttons, a
 * search tab with the result grid, a settings tab, tips strip and status bar. As IProjectView it
 * reads its boxes into TProjectFields for TProjectCommands and shows them back, and every box edit
 * is noted as a change. A search is assembled from the boxes and the harvest panel, then handed to
 * TSearchSession, whose Result, Status and Finished signals fill the table, status bar and panel.
 * Export follows the searching flags and table contents; closing during a search waits a bounded
 * time.
 */
#include "app/TFormMain.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QCloseEvent>
#include <QComboBox>
#include <QFileInfo>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSpinBox>
#include <QTabWidget>
#include <QTimer>
#include <QToolButton>
#include <QVBoxLayout>

#include "app/SearchBoxes.h"
#include "app/TMainBrowseSource.h"
#include "app/TMainCommands.h"
#include "app/TMainStatusBar.h"
#include "app/TMainToolbar.h"
#include "app/TMainWindowDesktop.h"
#include "app/TRecentProjects.h"
#include "app/TSearchSettingsBox.h"
#include "app/TVerifications.h"
#include "browse/TBrowseOpener.h"
#include "common/AppInfo.h"
#include "common/CodePageQt.h"
#include "project/ResultListFile.h"
#include "project/gui/TPreparedTextsBox.h"
#include "project/gui/TProjectCommands.h"
#include "search/SearchDefaults.h"
#include "tips/gui/TTipsStrip.h"
#include "widgets/Accessibility.h"
#include "widgets/ObjectNames.h"
#include "widgets/TCommandButton.h"
#include "widgets/TDesktopNotifier.h"
#include "widgets/TElidedLabel.h"

namespace vantrel {

namespace {

// Creates a line edit with the given object name, by which tests find it, and its initial text.
QLineEdit* NewEdit(const char* name, const QString& text = QString()) {
  auto* edit = Named(new QLineEdit, name);
  edit->setText(text);
  return edit;
}

}  // namespace

TFormMain::TFormMain(QWidget* parent)
    : QMainWindow(parent), dialogs(this), session_(new TSearchSession(this)), notifier_(new TDesktopNotifier(this)) {
  setObjectName(QStringLiteral("FormMain"));
  resize(707, 517);

  // harvest and commands_ must exist before BuildSearchTab and BuildSettingsTab, which place
  // harvest's controls and build buttons on commands_'s actions.
  harvest = std::make_unique<THarvestPanel>();
  commands_ = new TMainCommands(this);
  // Each command action runs its handler through this table; the pointer to member lets one
  // connect loop serve all of them.
  const std::pair<QAction*, void (TFormMain::*)()> runs[] = {
      {commands_->New, &TFormMain::btnNewClick},       {commands_->Open, &TFormMain::btnOpenClick},
      {commands_->Save, &TFormMain::btnSaveClick},     {commands_->Close, &TFormMain::btnCloseClick},
      {commands_->Start, &TFormMain::btnStartClick},   {commands_->Stop, &TFormMain::btnStopClick},
      {commands_->Export, &TFormMain::btnResultClick}, {commands_->Import, &TFormMain::btnImportClick}};
  for (const auto& [action, run] : runs) connect(action, &QAction::triggered, this, run);
  auto* central = new QWidget(this);
  auto* layout = new QVBoxLayout(central);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(2);

  // recent comes before the toolbar, which shows its button.
  recent = new TRecentProjects(this);
  toolbar_ = new TMainToolbar(*commands_, recent->Button());
  layout->addWidget(toolbar_);

  pgc1 = Named(new QTabWidget, "pgc1");
  pgc1->setAccessibleName(QStringLiteral("信息搜索和参数设置"));
  ts1 = Named(new QWidget, "ts1");
  ts2 = Named(new QWidget, "ts2");
  pgc1->addTab(ts1, QStringLiteral("信息搜索"));
  pgc1->addTab(ts2, QStringLiteral("参数设置"));
  // BuildSearchTab also creates siteList, resultTable and sgResult, so the connections below that
  // use them depend on this call coming first.
  BuildSearchTab();
  BuildSettingsTab();
  layout->addWidget(pgc1, 1);

  pnl3 = Named(new QWidget, "pnl3");
  pnl3->setFixedHeight(20);
  auto* tipsLayout = new QHBoxLayout(pnl3);
  tipsLayout->setContentsMargins(4, 0, 4, 0);
  lblTips = Named(new TElidedLabel, "lblTips");
  tipsLayout->addWidget(lblTips, 1);
  layout->addWidget(pnl3);
  setCentralWidget(central);

  // The status bar shows the harvest panel's progress label and bar.
  stat1 = new TMainStatusBar(harvest->statProgress, harvest->barProgress);
  // The panel gets the service profiles once siteList exists; a profile reload repeats this.
  harvest->SetServices(siteList->Profiles());
  harvest->LoadProxy();
  // The proxy is saved when editing of either box finishes, not on each keystroke.
  for (QLineEdit* box : {harvest->edtProxy, harvest->edtProxyPassword})
    connect(box, &QLineEdit::editingFinished, this, [this] { harvest->SaveProxy(); });
  // Resume continues a stopped batch: StartSearch with resume keeps the rows found so far.
  connect(harvest->btnResume, &QPushButton::clicked, this, [this] { StartSearch(true); });
  setStatusBar(stat1);

  tmr1 = new QTimer(this);
  tmr1->setObjectName(QStringLiteral("tmr1"));
  // Every 15 seconds the tips strip advances, but the timer only runs once StartTipsTimer is
  // called.
  tmr1->setInterval(15000);

  // After the address list reloads, the panel gets the new profiles and the user sees the reload
  // report.
  connect(grp1, &TSearchSettingsBox::ReloadRequested, this, [this] {
    const QString report = siteList->Reload();
    harvest->SetServices(siteList->Profiles());
    dialogs.Message(report, kAppTitle, QMessageBox::Information);
  });
  connect(sgResult, &QAbstractItemView::doubleClicked, this, [this] { sgResultDblClick(); });
  connect(tmr1, &QTimer::timeout, this, [this] { tmr1Timer(); });
  connect(resultTable, &TResultTable::resultCountChanged, this, [this](int rows) { stat1->ShowResultCount(rows); });

  // project needs resultTable and dialogs, and the box connections below need project.
  project = new TProjectCommands(*this, *resultTable, dialogs, this);
  const std::pair<QLineEdit*, TSearchBox> edited[] = {
      {edtKeys, TSearchBox::Keys}, {edtPage, TSearchBox::StartPage}, {edtFreq, TSearchBox::KeysCount}};
  // Only typing (textEdited) reaches BoxEdited, which is told which box it was; textChanged below
  // also reacts to programmatic setText.
  for (const auto& [box, which] : edited)
    connect(box, &QLineEdit::textEdited, project, [this, which] { project->BoxEdited(which); });
  for (QLineEdit* box : {edtKeys, edtPage, edtFreq})
    connect(box, &QLineEdit::textChanged, project, &TProjectCommands::NoteChange);
  connect(grp1, &TSearchSettingsBox::Changed, project, &TProjectCommands::NoteChange);
  connect(grp2, &TPreparedTextsBox::Changed, project, &TProjectCommands::NoteChange);
  connect(cbbUrl, &QComboBox::currentIndexChanged, project, &TProjectCommands::NoteChange);
  connect(harvest->spnConnections, &QSpinBox::valueChanged, project, &TProjectCommands::NoteChange);
  connect(harvest->chkKeepConnections, &QCheckBox::toggled, project, &TProjectCommands::NoteChange);
  connect(harvest->mmoBatchKeys, &QPlainTextEdit::textChanged, project, &TProjectCommands::NoteChange);
  connect(harvest->lstBatchSites, &QListWidget::itemChanged, project, &TProjectCommands::NoteChange);
  connect(project, &TProjectCommands::ListImported, this, [this](qsizetype lines) { stat1->ShowResultCount(lines); });
  connect(project, &TProjectCommands::StateChanged, this, &TFormMain::UpdateTitle);
  connect(project, &TProjectCommands::ProjectReplaced, this, &TFormMain::ClearCounters);
  // The window starts as an unchanged project, so the title shows no changed mark.
  project->MarkSaved();
  UpdateTitle();
  // A row's tooltip tells where its address came from, looked up by the text in its address
  // column.
  resultTable->rowToolTip = [this](int row) { return harvest->OriginText(resultTable->Cell(kAddressColumn, row)); };
  // The tips strip rotates its texts through these labels and the toolbar's home-page logo and
  // address.
  tips = new TTipsStrip({lblTips, img1, toolbar_->HomeLogo(), lbl4, toolbar_->HomeAddress()}, dialogs, this);
  browse = new TBrowseOpener(this);
  verifications_ = new TVerifications(dialogs, *browse, this, session_->testHooks);
  // The browse source reads the prepared texts and home-page address through these getters when it
  // asks, not at construction.
  browseSource_ = std::make_unique<TMainBrowseSource>(
      *resultTable, [this] { return grp2->Texts(); }, [this] { return tips->HomePageAddress; });

  connect(session_, &TSearchSession::Result, this, &TFormMain::OnResult);
  connect(session_, &TSearchSession::Status, this, &TFormMain::OnStatus);
  connect(session_, &TSearchSession::Finished, this, &TFormMain::OnFinished);

  // The table starts with five rows; a new search cuts it to three.
  resultTable->SetRowCount(5);
  // Imports, opened projects and collected contacts make export possible.
  connect(resultTable, &QAbstractItemModel::modelReset, this, [this] { UpdateExportEnabled(); });
  // Outside a search a cell edit can only turn Export on, so the table scan runs only while Export
  // is off.
  connect(resultTable, &QAbstractItemModel::dataChanged, this, [this] {
    if (!searching_ && !commands_->Export->isEnabled()) UpdateExportEnabled();
  });

  // The desktop part fits the window to the screen and centres it there.
  desktop = new TMainWindowDesktop(this);
}

// Stops the tips timer first, so no timeout arrives while the window is being destroyed.
TFormMain::~TFormMain() { tmr1->stop(); }

void TFormMain::BuildSearchTab() {
  auto* layout = new QVBoxLayout(ts1);
  layout->setContentsMargins(4, 4, 4, 4);
  auto* bar = new QGridLayout;
  cbbUrl = Named(new QComboBox, "cbbUrl");
  cbbUrl->setEditable(false);
  // siteList works on cbbUrl, whose selected entry picks the service; the combo takes no typed
  // text.
  siteList = std::make_unique<TSiteList>(cbbUrl);
  cbbUrl->setMinimumWidth(230);
  edtKeys = NewEdit("edtKeys");
  // New boxes show kNewSearch's start page and keyword count, while a box left empty falls back to
  // kEmptyBoxSearch in ReadSearchNumbers.
  edtPage = NewEdit("edtPage", QString::number(kNewSearch.StartPage));
  edtFreq = NewEdit("edtFreq", QString::number(kNewSearch.KeysCount));
  edtPage->setMaximumWidth(50);
  edtFreq->setMaximumWidth(50);
  btnStart = Named(new TCommandButton(commands_->Start), "btnStart");
  btnStop = Named(new TCommandButton(commands_->Stop), "btnStop");
  btnResult = Named(new TCommandButton(commands_->Export), "btnResult");
  btnImport = Named(new TCommandButton(commands_->Import), "btnImport");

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
  // The batch keys span columns 1 to 4 of row 2; Resume sits in column 5.
  bar->addWidget(harvest->mmoBatchKeys, 2, 1, 1, 4);
  bar->addWidget(harvest->btnResume, 2, 5);
  // The services on a line of their own, as wide as the window: the list
  // grows with the profiles, and wraps into as few lines as it can.
  bar->addWidget(harvest->lstBatchSites, 3, 1, 1, 5);
  layout->addLayout(bar);

  resultTable = new TResultTable(this);
  resultTable->setObjectName(QStringLiteral("resultTable"));
  // The grid shows resultTable as its model; the table is parented to the window, not to the grid.
  sgResult = Named(new TResultGrid(resultTable), "sgResult");
  sgResult->setAccessibleName(QStringLiteral("搜索结果"));
  layout->addWidget(sgResult, 1);
}

void TFormMain::BuildSettingsTab() {
  auto* layout = new QVBoxLayout(ts2);
  layout->setContentsMargins(4, 4, 4, 4);

  // The settings box edits the harvest panel's settings, so harvest must already exist.
  grp1 = new TSearchSettingsBox(*harvest);
  layout->addWidget(grp1);

  // The home-page links beside the title, where the row has room.
  auto* links = new QWidget;
  auto* linksRow = new QHBoxLayout(links);
  linksRow->setContentsMargins(0, 0, 0, 0);
  img1 = Named(new QLabel, "img1");
  img1->setFixedSize(88, 29);
  lbl4 = Named(new QLabel, "lbl4");
  linksRow->addWidget(img1);
  linksRow->addWidget(lbl4);
  linksRow->addStretch(1);
  // grp2 takes the links row to show beside its title.
  grp2 = new TPreparedTextsBox(links);
  layout->addWidget(grp2, 1);
}

void TFormMain::ReadProject(TProjectFields& f) const {
  // The combo's index is stored, not its text; ShowProject maps an index outside the list to no
  // selection.
  f.SearchUrl = cbbUrl->currentIndex();
  f.SearchKeys = edtKeys->text();
  f.StartPage = edtPage->text();
  f.KeysCount = edtFreq->text();
  grp1->Read(f.Settings);
  f.Texts = grp2->Texts();
  harvest->AddFields(f);
  siteList->AddFields(f);
}

void TFormMain::ShowProject(const TProjectFields& f) {
  // Numbers outside the list select no entry.
  cbbUrl->setCurrentIndex(f.SearchUrl >= 0 && f.SearchUrl < cbbUrl->count() ? f.SearchUrl : -1);
  const std::pair<QLineEdit*, const QString*> boxes[] = {
      {edtKeys, &f.SearchKeys}, {edtPage, &f.StartPage}, {edtFreq, &f.KeysCount}};
  for (const auto& [box, text] : boxes)
    if (box->text() != *text) box->setText(*text);
  grp1->Show(f.Settings);
  grp2->SetTexts(f.Texts);
  siteList->PutFields(f);
  harvest->PutFields(f);
}

int TFormMain::ServiceCount() const { return cbbUrl->count(); }

void TFormMain::UpdateTitle() {
  const QString file = project->FileName();
  // "[*]" is where QMainWindow shows the mark setWindowModified switches, e.g. "/p/a.vxp" gives
  // "a.vxp[*] - " followed by the application title.
  setWindowTitle(file.isEmpty() ? kAppTitle + QStringLiteral("[*]")
                                : QFileInfo(file).fileName() + QStringLiteral("[*] - ") + kAppTitle);
  setWindowModified(project->Changed());
}

void TFormMain::ClearCounters() {
  stat1->ClearPanels();
  harvest->Clear();
}

QString TFormMain::StatusPanelText(int panel) const { return stat1->PanelText(panel); }
void TFormMain::SetStatusPanelText(int panel, const QString& text) { stat1->SetPanelText(panel, text); }

void TFormMain::SetSearchingState(bool searching) {
  // searchEnded_ is set only on a change from searching to idle and is not cleared in this file,
  // so after any search has ended Export stays possible.
  if (searching_ && !searching) searchEnded_ = true;
  searching_ = searching;
  commands_->Start->setEnabled(!searching);
  commands_->Stop->setEnabled(searching);
  UpdateExportEnabled();
  commands_->Import->setEnabled(!searching);
}

void TFormMain::UpdateExportEnabled() {
  // E.g. once a first search has ended, enabled is true at once; before any search, the scan of
  // list columns decides.
  bool enabled = !searching_ && searchEnded_;
  if (!searching_ && !enabled) {
    const TResultRows& rows = resultTable->Rows();
    // The scan stops at the first non-empty cell between kFirstListColumn and kLastListColumn in
    // any row.
    for (size_t r = 0; r < rows.size() && !enabled; ++r)
      for (int col = kFirstListColumn; col <= kLastListColumn && !enabled; ++col) enabled = !rows.Cell(r, col).empty();
  }
  commands_->Export->setEnabled(enabled);
}

void TFormMain::btnStartClick() { StartSearch(false); }

void TFormMain::StartSearch(bool resume) {
  // Start stays disabled while a worker exists; this also refuses a call
  // that bypasses the button.
  if (session_->Running()) return;
  // currentText is empty when no entry is selected, e.g. after ShowProject got an index out of
  // range.
  const QString entry = cbbUrl->currentText();
  if (entry.isEmpty()) {
    dialogs.Message(QStringLiteral("请选择或输入搜索网址后再试!"), kAppTitle, QMessageBox::NoIcon);
    cbbUrl->setFocus();
    return;
  }
  // Keywords may be empty when the batch holds keys or when resuming.
  if (edtKeys->text().isEmpty() && !harvest->HasBatch() && !resume) {
    dialogs.Message(QStringLiteral("请输入所要搜索的关键字后再试!"), kAppTitle, QMessageBox::NoIcon);
    edtKeys->setFocus();
    return;
  }
  harvest->Started();
  // From here the window shows a search; each failure below calls SetSearchingState(false) before
  // returning.
  SetSearchingState(true);
  // Continuing a batch keeps the rows it found so far; a new search empties
  // the table: what was imported or collected is gone, nothing is left to
  // export.
  if (!resume) {
    // The table is cut to three rows and rows 1 and 2 are emptied; row 0 is left as it is.
    resultTable->MarkUnexported(false);
    resultTable->SetRowCount(3);
    resultTable->ClearRow(1);
    resultTable->ClearRow(2);
  }

  TSearchRequest request;
  // Site code and profile both come from the selected index together with the entry text.
  request.SiteCode = siteList->SiteCodeFor(cbbUrl->currentIndex(), entry);
  TProjectFields boxes;
  // The boxes are read through the same ReadProject the project commands use, so the search sees
  // what a saved project would hold.
  ReadProject(boxes);
  if (const std::optional<QString> error = ReadSearchNumbers(boxes, request)) {
    dialogs.Error(*error);
    SetSearchingState(false);
    return;
  }
  // The keywords go into the request twice: in the local code page as SearchKeys and as UTF-8 in
  // the settings.
  request.SearchKeys = QStringToLocal(edtKeys->text());
  try {
    // An invalid setting makes Settings throw std::invalid_argument; its message is shown as it
    // is.
    request.Settings = harvest->Settings();
  } catch (const std::invalid_argument& e) {
    dialogs.Error(QString::fromStdString(e.what()));
    SetSearchingState(false);
    return;
  }
  request.Settings.KeysUtf8 = edtKeys->text().toStdString();
  request.Settings.Cookies = verifications_->Cookies();
  // A resumed batch is rebuilt from the rows already in the table; a new one starts from the site
  // code.
  request.Batch = resume ? harvest->ResumeBatch(*resultTable) : harvest->NewBatch(request.SiteCode);
  request.Profile = siteList->ProfileFor(cbbUrl->currentIndex(), entry);
  // The request is moved into the session, which runs the worker and reports back through Result,
  // Status and Finished.
  session_->Start(std::move(request));
}

void TFormMain::btnStopClick() {
  // The first Stop lets the page in progress finish; a second one abandons
  // the requests in flight.
  if (session_->Running()) harvest->StopPressed();
  session_->Stop();
}

void TFormMain::btnCloseClick() { close(); }

void TFormMain::OnResult(const TSearchNotice& notice) {
  // The panel records the result first; the notice's number then gives both the row the address
  // goes into and the count shown.
  harvest->Result(notice);
  resultTable->AppendRow();
  resultTable->SetCell(kAddressColumn, notice.number, notice.text);
  stat1->ShowResultCount(notice.number);
}

void TFormMain::OnStatus(const TSearchNotice& notice) {
  // The notice's number names the status panel, and its text is in the local code page; panel 1
  // also carries the progress counts and position.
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
  // Notified only while the window stays open: after a blocked page, or after a search that ended
  // without Stop.
  if ((!notice.stopped || blocked) && closeState_ == TCloseState::Open)
    notifier_->Notify(blocked ? QStringLiteral("服务要求验证") : QStringLiteral("搜索完成"),
                      blocked ? QString::fromStdString(notice.blockedPage) : THarvestPanel::SummaryText(notice.counts));
  // The zero-time single shot runs Blocked from the event loop after this slot has returned, with
  // its own copy of the notice.
  if (blocked) QTimer::singleShot(0, this, [this, notice] { Blocked(notice); });
}

void TFormMain::Blocked(const TSearchNotice& notice) {
  harvest->statProgress->setText(QStringLiteral("服务要求验证: ") + QString::fromStdString(notice.blockedPage));
  // A single search goes on from the blocked page when started again; a
  // batch with 继续.
  const bool batch = harvest->btnResume->isEnabled();
  // E.g. a single search blocked on page 6 puts 6 in the start-page box, so Start goes on there; a
  // batch leaves the box as it is.
  if (notice.resumePage > 0 && !batch) edtPage->setText(QString::number(notice.resumePage));
  verifications_->Offer(
      notice, batch, [this] { return harvest->Proxy(); }, siteList->Profiles());
}

// Closing accepts at once, WaitingForSearch refuses repeated requests, and Open first asks the
// project whether it may close.
void TFormMain::closeEvent(QCloseEvent* event) {
  if (closeState_ == TCloseState::Closing) {
    event->accept();
    return;
  }
  if (closeState_ == TCloseState::WaitingForSearch || !project->MayClose()) {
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
    // Runs once: whichever of Finished and the grace timer comes first closes the window, and the
    // later one returns at the state check.
    auto closeNow = [this] {
      if (closeState_ == TCloseState::Closing) return;
      closeState_ = TCloseState::Closing;
      close();
    };
    connect(session_, &TSearchSession::Finished, this, closeNow);
    // With kCloseGraceMs at 1500 the window closes at most 1.5 seconds after the request, even if
    // the worker is still busy.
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
  try {
    const TProxySetting proxy = harvest->Proxy();
    if (!verifications_->ApplyBrowseProxy(proxy)) return;
  } catch (const std::invalid_argument&) {
    // A proxy address that is not one: the search says so when started.
  }
  browse->Open(this, *browseSource_, sgResult->Row());
  verifications_->TellProxyFailure();
}

// Each timer tick advances the tips; tests call this directly instead of starting tmr1.
void TFormMain::tmr1Timer() { tips->Tick(); }
void TFormMain::StartTipsTimer() { tmr1->start(); }

}  // namespace vantrel
