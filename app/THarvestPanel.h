// The window's part of the larger harvests: the settings "同时连接数" and
// "保持连接", the status-bar field with the progress, "正在停止…" and the
// closing summary, and the meaning of a second Stop.
#pragma once

#include <QListWidget>
#include <QString>
#include <string>
#include <unordered_map>
#include <utility>
#include <vector>

#include "search/NoticeChannel.h"
#include "search/ProfileFile.h"
#include "search/THttpSearchThread.h"

class QCheckBox;
class QGridLayout;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QProgressBar;
class QPushButton;
class QSpinBox;

namespace vantrel {

class TElidedLabel;

// The list of services to tick for a batch: every service in view, in as
// many lines as the width needs.
class TTickList : public QListWidget {
 public:
  explicit TTickList(QWidget* parent = nullptr);
  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;
  QSize sizeHint() const override;
  QSize minimumSizeHint() const override;
  // After the services changed: the room of one and the height needed.
  void ItemsChanged();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  // The room of one service with its tick.
  QSize Cell() const;
};

class TResultTable;
struct TProjectFields;

class THarvestPanel {
 public:
  // Makes the controls; the window places them.
  THarvestPanel();

  // Places the settings (links at once, kept connections, proxy) on line
  // `row` of `grid`.
  void PlaceSettings(QGridLayout& grid, int row);

  // The services the batch offers, from the program's profile set (after
  // each load); ticks of services that remain stay.
  void SetServices(const TProfileSet& profiles);

  // The settings of a search; throws std::invalid_argument with the text
  // for the user when the proxy address is not one.
  THarvestSettings Settings() const;
  // The named proxy (kind None when the box is empty); throws like Settings.
  TProxySetting Proxy() const;
  // Keeps the proxy in the per-user settings / reads it back.
  void SaveProxy() const;
  void LoadProxy();

  // True when the batch memo holds a keyword.
  bool HasBatch() const;
  // The batch to start afresh: the memo's keywords on the ticked services,
  // or on `selectedSite`. Empty lists when the memo is empty.
  TSearchBatch NewBatch(int32_t selectedSite);
  // The stopped batch from where it stopped; the table's rows are kept and
  // their addresses are not reported again.
  TSearchBatch ResumeBatch(const TResultTable& table) const;
  // The row of a batch result was added to the table.
  void Result(const TSearchNotice& notice);
  // A page status or the end notice: where the batch goes on.
  void Position(const TSearchNotice& notice);

  // The settings, the batch and the table rows' origins into project fields
  // (whose table is already filled) and back; a file without them gives the
  // defaults.
  void AddFields(TProjectFields& fields) const;
  void PutFields(const TProjectFields& fields);
  // The keyword and service of batch row `row`, for its tooltip; empty for
  // other rows.
  QString OriginText(const std::string& address) const;

  // A search starts: no Stop pressed yet, the field empties, the bar shows.
  void Started();
  // A new or opened project: the field empties, the bar goes.
  void Clear();
  // Stop pressed: the field says that the search is stopping.
  void StopPressed();
  // A list page is done / the search has ended.
  void Progress(const TSearchCounts& counts);
  void Finished(const TSearchCounts& counts);

  // The texts of the field.
  static QString ProgressText(const TSearchCounts& counts);
  static QString SummaryText(const TSearchCounts& counts);

 private:
  // The window places the controls and wires them; tests find them by their
  // object names.
  friend class TFormMain;
  QSpinBox* spnConnections;
  QCheckBox* chkKeepConnections;
  // The progress or summary text, cut to fit with the whole in its tooltip,
  // and the bar of list pages (of keywords and services in a batch), shown
  // while a search runs.
  TElidedLabel* statProgress;
  QProgressBar* barProgress;
  // The proxy the user names for every search and the browse window:
  // address (with the user, if any) and password. Kept in the per-user
  // settings, the password sealed like a project's.
  QLineEdit* edtProxy;
  QLineEdit* edtProxyPassword;
  // The batch: keywords one per line, the services to run them on (none
  // ticked: the one selected in the address list), and Continue.
  QPlainTextEdit* mmoBatchKeys;
  QListWidget* lstBatchSites;
  QPushButton* btnResume;

  void UpdateResume();
  // The profiles of the batch's site codes, from the set.
  void AddProfiles(TSearchBatch& batch) const;

  TProfileSet profiles_;

  bool stopping_ = false;
  // The batch last started (its keywords as typed, UTF-8) and where it goes on.
  std::vector<std::string> keywords_;
  std::vector<int32_t> sites_;
  size_t resumeKeyword_ = 0;
  size_t resumeSite_ = 0;
  int32_t resumePage_ = 0;
  bool stopped_ = false;
  // Keyword (code page 936) and service of each batch result, by its address (a batch lists
  // an address once), so that sorting or removing rows never mixes them up.
  std::unordered_map<std::string, std::pair<std::string, int32_t>> origins_;
};

}  // namespace vantrel
