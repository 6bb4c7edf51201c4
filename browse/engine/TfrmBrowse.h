// The browse window "浏览与填充": an embedded browser that walks the addresses
// of the result table, with the fill buttons (prepared texts pasted into the
// page's focused element) and the collect buttons (the page's selection copied
// into the contact columns of the row on display).
#pragma once

#include <QDialog>
#include <QString>
#include <QWebEnginePage>
#include <cstdint>
#include <deque>
#include <functional>

#include "base/ResultColumns.h"

class QLabel;
class QProgressBar;
class QPushButton;
class QTimer;
class QWebEngineProfile;
class QWebEngineView;

namespace vantrel {

class IBrowseSource;
class TContactPanel;
enum class TPreparedText;
class TfrmBrowse;

// The page of a browse window: requests for a new window open a pop-up
// browse window owned by the window whose page asked.
class TBrowsePage : public QWebEnginePage {
  Q_OBJECT
 public:
  TBrowsePage(QWebEngineProfile* profile, TfrmBrowse* window);

 protected:
  QWebEnginePage* createWindow(WebWindowType type) override;

 private:
  TfrmBrowse* window_;
};

class TfrmBrowse : public QDialog {
  Q_OBJECT
 public:
  // `owner` is the main window for the window opened from the table and the
  // requesting browse window for a pop-up; the owner destroys it. Every
  // browse window reads the addresses and prepared texts of `source`, writes
  // collected texts to it and browses with `profile`.
  TfrmBrowse(IBrowseSource* source, QWidget* owner, QWebEngineProfile* profile);
  ~TfrmBrowse() override;

  // --- controls (object names equal these member names) ---------------------
  QWebEngineView* WebBrowser1;
  QWidget* pnl2;  // "填充"
  QPushButton* btn1;   // 用户名
  QPushButton* btn9;   // 口令
  QPushButton* btn2;   // 标题
  QPushButton* btn3;   // 内容
  QPushButton* btn10;  // 供应商
  QPushButton* btn6;   // 网站
  QPushButton* btn7;   // 邮箱
  QPushButton* btn8;   // QQ
  QPushButton* btn4;   // 描述1
  QPushButton* btn5;   // 描述2
  QLabel* lblCount;
  QProgressBar* pb1;
  QPushButton* btnNext;
  QWidget* pnl3;  // "采集"
  QPushButton* btn11;  // 邮箱 → column 2
  QPushButton* btn12;  // 电话 → 3
  QPushButton* btn13;  // 公司名 → 4
  QPushButton* btn14;  // 网站 → 5 (the address)
  QPushButton* btn15;  // 联系人 → 6
  QPushButton* btn16;  // 传真 → 7
  QPushButton* btn17;  // 地址 → 8
  QPushButton* btn18;  // 手机 → 9
  QPushButton* btn19;  // QQ → 10
  QPushButton* btn20;  // MSN → 11
  QPushButton* btn21;  // 行业 → 12
  QPushButton* btn22;  // 职务 → 13
  QPushButton* btn23;  // 邮编 → 14
  QPushButton* btnClose;
  // The contact suggestions beside the page (hidden while there are none or
  // its "联系方式" button in the collect column is off).
  TContactPanel* pnlContacts;

  // Row of the result table whose address the next Next loads; after a Next
  // that loaded a page the row on display is RowCursor − 1. A pop-up keeps 0.
  int32_t RowCursor = 0;

  // Loads the row at RowCursor (or the home page for an empty address) and
  // advances the cursor; does nothing past the last row and in a pop-up.
  void btnNextClick();
  void btnCloseClick();
  // Fill buttons: paste the text of their source control unless it is empty.
  void btn1Click();
  void btn9Click();
  void btn2Click();
  void btn3Click();
  void btn10Click();
  void btn6Click();
  void btn7Click();
  void btn8Click();
  void btn4Click();
  void btn5Click();
  // Collect buttons: the copied selection replaces the cell of their column
  // in the row on display.
  void btn11Click() { CollectInto(CollectColumn(0)); }
  void btn12Click() { CollectInto(CollectColumn(1)); }
  void btn13Click() { CollectInto(CollectColumn(2)); }
  void btn14Click() { CollectInto(CollectColumn(3)); }
  void btn15Click() { CollectInto(CollectColumn(4)); }
  void btn16Click() { CollectInto(CollectColumn(5)); }
  void btn17Click() { CollectInto(CollectColumn(6)); }
  void btn18Click() { CollectInto(CollectColumn(7)); }
  void btn19Click() { CollectInto(CollectColumn(8)); }
  void btn20Click() { CollectInto(CollectColumn(9)); }
  void btn21Click() { CollectInto(CollectColumn(10)); }
  void btn22Click() { CollectInto(CollectColumn(11)); }
  void btn23Click() { CollectInto(CollectColumn(12)); }

  // Puts `text` on the clipboard and pastes it into the page's focused
  // element. A secret (the password) is taken off the clipboard again as
  // soon as the page has received the paste.
  void PasteText(const QString& text, bool secret = false);
  // The browser's Copy on the current selection; `done` gets the clipboard's
  // plain text afterwards (empty when it holds none). Without a selection the
  // clipboard's earlier text is passed at once.
  void CopySelection(std::function<void(const QString&)> done);

  // A suggestion of the contact panel: replaces the cell of `column` in the
  // row on display, as that column's collect button does (with
  // `onlyIfEmpty`, only a cell without text).
  void CollectSuggestion(int column, const QString& value, bool onlyIfEmpty);

  // True for a window that a page's new-window request opened.
  bool IsPopup() const { return opener_ != nullptr; }
  // The row whose page the window opened from the table shows; a pop-up
  // reports the row on display in its opener when it was opened. 0 when
  // none is on display.
  int RowOnDisplay() const;
  // Makes a pop-up owned by this window (not modal, Next disabled, counter
  // "0") and shows it; the caller loads the requested page into it.
  TfrmBrowse* CreatePopup();

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void BuildLayout();
  void Fill(TPreparedText which, bool secret = false);
  void CollectInto(int column);
  // Polls the page until its paste listener has seen a paste since `before`
  // (or a time-out passes), then takes the secret off the clipboard.
  void WatchSecretPaste(int before, int attempts);
  void StartNextCopy();
  void FinishCopy();
  void ForgetSecret();
  QString ClipboardText() const;

  IBrowseSource* source_;
  TfrmBrowse* opener_ = nullptr;
  QWebEngineProfile* profile_;
  // The password while it waits on the clipboard for the page's paste.
  QString pendingSecret_;
  int secretPasteId_ = 0;
  // Set while the window is being destroyed: late script results are dropped.
  bool destroying_ = false;
  // Collects waiting for their copy, the one under way first.
  std::deque<std::function<void(const QString&)>> copyQueue_;
  // A pop-up's row: the row on display in the window whose page opened it.
  int popupRow_ = 0;
};

}  // namespace vantrel
