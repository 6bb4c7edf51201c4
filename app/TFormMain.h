// The main window: search bar and result table, settings and project texts,
// toolbar, status bar and tips strip.
#pragma once

#include <QMainWindow>
#include <map>
#include <memory>

#include "app/TSiteList.h"
#include "app/TSearchSession.h"
#include "search/NoticeChannel.h"
#include "app/THarvestPanel.h"
#include "search/THttpSearchThread.h"
#include "widgets/TDialogs.h"
#include "widgets/TResultTable.h"

class QAction;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWidget;

namespace vantrel {

class TMainBrowseSource;
class TMainWindowDesktop;
class TBrowseOpener;
class TProjectCommands;
class TTipsStrip;
class TElidedLabel;

class TFormMain : public QMainWindow {
  Q_OBJECT
 public:
  explicit TFormMain(QWidget* parent = nullptr);
  ~TFormMain() override;

  // --- controls (object names equal these member names) ---------------------
  // toolbar
  QPushButton* btnNew;
  QPushButton* btnOpen;
  QPushButton* btnSave;
  QPushButton* btnClose;
  QLabel* lblVersion;
  QLabel* img2;
  QLabel* lbl7;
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
  TResultTable* resultTable;
  TResultGrid* sgResult;
  // settings tab
  QGroupBox* grp1;  // "设置"
  QLineEdit* edtWait;
  QLineEdit* edtPageCount;
  QPushButton* btnReloadSites;  // reads the profile files again
  QGroupBox* grp2;  // "内容设置"
  QLineEdit* edtVendor;
  QLineEdit* edtUser;
  QLineEdit* edtPass;
  QLineEdit* edtTitle;
  QPlainTextEdit* mmoContent;
  QLineEdit* edtWeb;
  QLineEdit* edtMail;
  QLineEdit* edtQQ;
  QPlainTextEdit* mmoDesc1;
  QPlainTextEdit* mmoDesc2;
  QLabel* img1;
  QLabel* lbl4;
  // status bar and tips strip
  QStatusBar* stat1;
  QLabel* statPanel0;
  TElidedLabel* statPanel1;
  QWidget* pnl3;
  QLabel* lblTips;
  QTimer* tmr1;

  TDialogs dialogs;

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
  // Applies every queued worker notice, in order.
  // The service asked for a verification: says so and where the search
  // goes on.
  void Blocked(const TSearchNotice& notice);
  // The browse window's proxy: the named one, or the desktop's.
  void ApplyBrowseProxy(const TProxySetting& proxy);
  // False, after telling the user why, when the named proxy is one the
  // browse window cannot go through (an https:// proxy: its engine reaches
  // proxies over plain HTTP or SOCKS5 only). It does not open then: without
  // the proxy it would show pages from another address than the search's.
  bool BrowseMayUseProxy();
  void ApplyNotices();
  // Test seam: what the next workers run with (loopback mapping, short
  // time-outs, a replacement harvest).
  TSearchTestHooks& SearchTestHooks() { return session_->testHooks; }
  TSearchSession& Session() { return *session_; }
  // Links at once, kept connections, progress, second Stop, summary.
  std::unique_ptr<THarvestPanel> harvest;
  // The address list's profiles (built-in ones and profile files).
  std::unique_ptr<TSiteList> siteList;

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
  void DownloadTips();
  void lblTipsClick();

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  // The commands as actions (text, shortcut, tooltip, enabled state, name
  // for screen readers), shown by the buttons.
  void MakeCommands();
  class TCommandButton* CommandButton(QAction* action, const char* name);
  QAction* actNew_ = nullptr;
  QAction* actOpen_ = nullptr;
  QAction* actSave_ = nullptr;
  QAction* actClose_ = nullptr;
  QAction* actStart_ = nullptr;
  QAction* actStop_ = nullptr;
  QAction* actExport_ = nullptr;
  QAction* actImport_ = nullptr;
  // The project's file name and changed mark in the title.
  void UpdateTitle();
  // A new or opened project: the last search's counters go.
  void ClearCounters();
  void BuildToolbar(QWidget* toolbar);
  void BuildSearchTab();
  void BuildSettingsTab();
  // The close question; true when the window may close.
  bool FormCloseQuery();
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
  // Cookies of cleared verifications, per service host, for the searches
  // that follow.
  std::map<std::string, std::vector<std::string>> verifiedCookies_;
  // Start, or with `resume` Continue of a stopped batch.
  void StartSearch(bool resume);
  // Longest wait for an abandoned search when the window closes.
  static constexpr int kCloseGraceMs = 1500;
};

// Strict whole-number conversion (see ParseInt32); throws
// std::invalid_argument with "'%s' is not a valid integer value" otherwise.
int32_t StrToInt(const QString& text);

}  // namespace vantrel
