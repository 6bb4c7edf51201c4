// The main window: search bar and result table, settings and project texts,
// toolbar, status bar and tips strip.
#pragma once

#include <QMainWindow>
#include <QStringList>
#include <memory>
#include <random>

#include "app/AppInfo.h"
#include "app/TDialogs.h"
#include "app/TResultTable.h"
#include "search/NoticeChannel.h"
#include "search/THttpSearchThread.h"

class QComboBox;
class QEventLoop;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStatusBar;
class QTabWidget;
class QTimer;
class QWebEngineProfile;
class QWidget;

namespace vantrel {

class TMainWindowDesktop;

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
  QLabel* statPanel1;
  QWidget* pnl3;
  QLabel* lblTips;
  QTimer* tmr1;

  TDialogs dialogs;
  // Settings remembered per user, shortcuts, recent list, dropped files.
  TMainWindowDesktop* desktop = nullptr;

  // Built-in settings; tests point them at loopback servers.
  QString HomePageAddress;
  QString TipsServiceAddress;

  // --- search -----------------------------------------------------------------
  void btnStartClick();
  void btnStopClick();
  void btnCloseClick();
  bool SearchRunning() const { return searchRunning_; }
  bool SearchStopped() const { return channel_->SearchStopped.load(); }
  QString StatusPanelText(int panel) const;
  void SetStatusPanelText(int panel, const QString& text);
  // Applies every queued worker notice, in order.
  void ApplyNotices();
  // Test seam: what the next workers run with (loopback mapping, short
  // time-outs, a replacement harvest).
  TSearchTestHooks searchTestHooks;

  // --- project (project/FormMainProject.cpp) ---------------------------------
  void btnNewClick();
  void btnOpenClick();
  void btnSaveClick();
  void LoadProject(const QString& fileName);
  // Loads a project handed over from outside (command line, recent list,
  // drop), showing an error instead of throwing.
  void OpenProjectFile(const QString& fileName);
  void SaveProject(const QString& fileName);
  bool ProjectModified() const;
  // True when a text of the settings tab (the numbers and the prepared
  // texts) differs from what was last loaded or saved.
  bool PreparedTextsModified() const;
  // The settings tab's texts at the last load or save (at start-up: the
  // texts the window starts with).
  QStringList savedSettingsTexts;
  // Edited flags of the keyword, start-page and frequency boxes: set by every
  // change the user makes to the box's text; the project counts as modified
  // while one of them is set.
  bool edtKeysEdited = false;
  bool edtPageEdited = false;
  bool edtFreqEdited = false;

  // --- result list files (project/FormMainList.cpp) ---------------------------
  void btnResultClick();
  void btnImportClick();
  // Imports a list file: CSV for a .csv name, else the "$" list.
  void ImportList(const QString& fileName);

  // --- browse window (browse/FormMainBrowse.cpp) ------------------------------
  void sgResultDblClick();
  // The browser profile that every browse window uses (cookies, logins,
  // cache), made on first use with its storage in BrowseProfileFolder: by
  // default a folder in the per-user data folder; empty keeps nothing on
  // disk (tests).
  QWebEngineProfile* BrowseProfile();
  static QString DefaultBrowseProfileFolder();
  QString BrowseProfileFolder = DefaultBrowseProfileFolder();
  QWebEngineProfile* browseProfile_ = nullptr;

  // --- tips and home-page links (tips/FormMainTips.cpp) -----------------------
  void tmr1Timer();
  void DownloadTips();
  void lblTipsClick();
  void img1Click();
  void lbl4Click();
  bool TipsLoaded = false;
  QStringList TipsList;
  QString TipsLink;
  std::mt19937 random;
  // Opens a web page in the user's browser (the desktop's URL handler);
  // tests replace it to see which links would open.
  std::function<void(const QUrl&)> openUrl;
  // Folder of the tips file; empty means the per-user data folder.
  QString TipsFolder;
  QString TipsFilePath() const;
  // Time-outs of the tips download; tests shorten them.
  THttpClientOptions tipsHttpOptions;
  // True from the start of the tips download until its result has been
  // saved and loaded (or could not be saved).
  bool TipsDownloadPending() const { return tipsDownload_ != nullptr; }

 private:
  struct TTipsDownloadSlot;
  void TipsDownloaded(const std::string& body);
  void ShowRandomTip();
  void OpenWebLink(const QString& link);
  std::shared_ptr<TTipsDownloadSlot> tipsDownload_;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  void BuildToolbar(QWidget* toolbar);
  void BuildSearchTab();
  void BuildSettingsTab();
  void FormCreate();
  // Subsystem set-up hooks, called once the controls exist.
  void SetupProject();
  void SetupBrowse();
  void SetupTips();
  // The close question; true when the window may close.
  bool FormCloseQuery();
  // What closing now would lose, one line each; empty when nothing.
  QStringList UnsavedWork() const;
  void SetSearchingState(bool searching);

  std::shared_ptr<TNoticeChannel> channel_;
  bool searchRunning_ = false;
  QEventLoop* searchWait_ = nullptr;
  bool closeAfterSearch_ = false;
};

// Strict whole-number conversion: optional sign and decimal digits that fit
// 32 bits; throws std::invalid_argument with "'%s' is not a valid integer
// value" otherwise.
int32_t StrToInt(const QString& text);

}  // namespace vantrel
