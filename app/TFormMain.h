// The main window: search bar and result table, settings and project texts,
// toolbar, status bar and tips strip.
#pragma once

#include <QMainWindow>
#include <memory>

#include "app/TSiteList.h"
#include "app/TSearchSession.h"
#include "app/THarvestPanel.h"
#include "project/gui/TProjectCommands.h"
#include "widgets/TDialogs.h"
#include "widgets/TResultTable.h"

class QAction;
class QComboBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QTabWidget;
class QTimer;
class QWidget;

namespace vantrel {

class TMainBrowseSource;
class TMainWindowDesktop;
class TBrowseOpener;
class TPreparedTextsBox;
class TTipsStrip;
class TElidedLabel;

class TFormMain : public QMainWindow, private IProjectView {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  TDialogs dialogs;
  // The result table's rows (a model; the grid that shows it is the
  // window's).
  TResultTable* resultTable;

  // --- the subsystems' window code, owned by this window --------------------
  TProjectCommands* project;
  TTipsStrip* tips;
  TBrowseOpener* browse;
  // Settings remembered per user, tab order, dropped files, About box.
  TMainWindowDesktop* desktop;
  // The recent projects list on the toolbar.
  class TRecentProjects* recent;

  // --- search -----------------------------------------------------------------
  void btnStartClick();
  void btnStopClick();
  void btnCloseClick();
  bool SearchRunning() const { return session_->Running(); }
  bool SearchStopped() const { return session_->StopRequested(); }
  QString StatusPanelText(int panel) const;
  void SetStatusPanelText(int panel, const QString& text);
  // The service asked for a verification: says so and where the search
  // goes on.
  void Blocked(const TSearchNotice& notice);
  // Test seam: what the next workers run with (loopback mapping, short
  // time-outs, a replacement harvest).
  TSearchTestHooks& SearchTestHooks() { return session_->testHooks; }
  TSearchSession& Session() { return *session_; }
  // The batch's state and the rows' origins (its controls are the window's).
  THarvestPanel& Harvest() { return *harvest; }
  const THarvestPanel& Harvest() const { return *harvest; }

  // --- project and result list files ------------------------------------------
  void btnNewClick();
  void btnOpenClick();
  void btnSaveClick();
  void LoadProject(const QString& fileName);
  void SaveProject(const QString& fileName);
  bool ProjectModified() const;
  void btnResultClick();
  void btnImportClick();

  // --- browse window ------------------------------------------------------------
  void sgResultDblClick();

  // --- tips and home-page links (the program starts tmr1) ----------------------
  void tmr1Timer();
  // Starts the tips rotation (the program does; tests tick by hand).
  void StartTipsTimer();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The window's own part that keeps the desktop's conventions (tab order,
  // remembered state, drops) works on its controls.
  friend class TMainWindowDesktop;
  // The controls; their object names equal these member names, by which
  // tests find them. The toolbar: project commands, version, home-page links.
  class TMainToolbar* toolbar_;
  // tabs
  QTabWidget* pgc1;
  QWidget* ts1;  // "信息搜索"
  QWidget* ts2;  // "参数设置"
  // search bar
  QComboBox* cbbUrl;
  QLineEdit* edtKeys;
  QLineEdit* edtPage;
  QLineEdit* edtFreq;
  QPushButton* btnStart;
  QPushButton* btnStop;
  QPushButton* btnResult;
  QPushButton* btnImport;
  TResultGrid* sgResult;
  // settings tab
  class TSearchSettingsBox* grp1;  // "设置"
  TPreparedTextsBox* grp2;  // "内容设置"
  QLabel* img1;
  QLabel* lbl4;
  // status bar and tips strip
  class TMainStatusBar* stat1;
  QWidget* pnl3;
  TElidedLabel* lblTips;
  QTimer* tmr1;

  // Links at once, kept connections, progress, second Stop, summary.
  std::unique_ptr<THarvestPanel> harvest;
  // The address list's profiles (built-in ones and profile files).
  std::unique_ptr<TSiteList> siteList;
  // The commands as actions, shown by the buttons.
  class TMainCommands* commands_;
  // The project as values: read from the boxes and shown in them.
  void ReadProject(TProjectFields& fields) const override;
  void ShowProject(const TProjectFields& fields) override;
  int ServiceCount() const override;
  // The project's file name and changed mark in the title.
  void UpdateTitle();
  // A new or opened project: the last search's counters go.
  void ClearCounters();
  void BuildSearchTab();
  void BuildSettingsTab();
  void SetSearchingState(bool searching);
  // Export is possible, outside a search, once a search has ended or while
  // the table holds a row with something to export.
  void UpdateExportEnabled();
  bool searching_ = false;
  bool searchEnded_ = false;

  void OnResult(const TSearchNotice& notice);
  void OnStatus(const TSearchNotice& notice);
  void OnFinished(const TSearchNotice& notice);

  std::unique_ptr<TMainBrowseSource> browseSource_;
  TSearchSession* session_;
  class TDesktopNotifier* notifier_;
  // Closing during a search: the question was answered, and the window
  // waits for the abandoned search (at most kCloseGraceMs).
  enum class TCloseState { Open, WaitingForSearch, Closing };
  TCloseState closeState_ = TCloseState::Open;
  // Verification pages offered, their cookies for the searches that follow.
  class TVerifications* verifications_;
  // Start, or with `resume` Continue of a stopped batch.
  void StartSearch(bool resume);
  // Longest wait for an abandoned search when the window closes.
  static constexpr int kCloseGraceMs = 1500;
};

}  // namespace vantrel
