#include "browse/engine/TfrmBrowse.h"

#include <QApplication>
#include <QClipboard>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMimeData>
#include <QPlainTextEdit>
#include <QPointer>
#include <QProgressBar>
#include <QPushButton>
#include <QScrollArea>
#include <QTimer>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

#include "base/ResultColumns.h"
#include "browse/IBrowseSource.h"
#include "browse/engine/TContactPanel.h"
#include "browse/engine/WebAddress.h"
#include "widgets/ScreenFit.h"

namespace vantrel {

namespace {

const QString kCaption = QStringLiteral("浏览与填充");

// How long a collect waits for the browser's Copy to reach the clipboard.
constexpr int kCopyWaitMs = 1500;
// How often, and how many times, the page is asked whether the password
// paste has arrived before the clipboard is emptied regardless.
constexpr int kSecretPollMs = 20;
constexpr int kSecretPollAttempts = 150;

// Counts the page's paste events in the program's own script world, which
// the page's scripts cannot see; returns the count so far.
const QString kPasteCounter = QStringLiteral(
    "(function () {"
    "  if (window.pasteCount === undefined) {"
    "    window.pasteCount = 0;"
    "    document.addEventListener('paste', function () { window.pasteCount++; }, true);"
    "  }"
    "  return window.pasteCount;"
    "})()");
const QString kPasteCount = QStringLiteral("window.pasteCount === undefined ? -1 : window.pasteCount");

QPushButton* NewButton(const char* name, const QString& caption) {
  auto* button = new QPushButton(caption);
  button->setObjectName(QString::fromLatin1(name));
  button->setFlat(true);
  // The element that has the focus inside the page keeps it when a button
  // is clicked, and Enter in the page never presses one of them; the keyboard
  // reaches the buttons with F6 and Tab (a fill hands the focus back to the
  // page before it pastes).
  button->setFocusPolicy(Qt::TabFocus);
  button->setAutoDefault(false);
  button->setDefault(false);
  return button;
}

// A right-hand button column with a vertical layout, headed by a coloured
// label.
QWidget* NewColumn(QWidget* parent, const char* name, int width, const QString& heading, QPalette::ColorRole color) {
  auto* panel = new QWidget(parent);
  panel->setObjectName(QString::fromLatin1(name));
  panel->setFixedWidth(width);
  auto* layout = new QVBoxLayout(panel);
  layout->setContentsMargins(2, 4, 2, 4);
  layout->setSpacing(2);
  auto* label = new QLabel(heading);
  label->setAlignment(Qt::AlignCenter);
  label->setForegroundRole(color);
  layout->addWidget(label);
  return panel;
}

}  // namespace

TBrowsePage::TBrowsePage(QWebEngineProfile* profile, TfrmBrowse* window)
    : QWebEnginePage(profile, window), window_(window) {}

QWebEnginePage* TBrowsePage::createWindow(WebWindowType) {
  // Every kind of new window (tab, window, dialog) opens as a pop-up browse
  // window; the engine loads the requested page into the page returned here.
  return window_->CreatePopup()->WebBrowser1->page();
}

TfrmBrowse::TfrmBrowse(IBrowseSource* source, QWidget* owner, QWebEngineProfile* profile)
    : QDialog(owner), source_(source), profile_(profile) {
  setObjectName(QStringLiteral("frmBrowse"));
  setWindowTitle(kCaption);
  QFont font(QStringList{QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
  font.setPixelSize(12);
  setFont(font);
  BuildLayout();
  resize(722, 559);
  FitToScreen(this, owner ? owner->screen() : nullptr);
  // The page, not a button, has the focus when the window opens.
  WebBrowser1->setFocus(Qt::OtherFocusReason);

  connect(WebBrowser1, &QWebEngineView::titleChanged, this, [this](const QString& title) { setWindowTitle(title); });
  connect(WebBrowser1, &QWebEngineView::loadProgress, this, [this](int progress) {
    pb1->setMaximum(100);
    pb1->setValue(progress);
  });
  // A script's window.close(): hides a pop-up, ends the window opened from
  // the table, as the close button does.
  connect(WebBrowser1->page(), &QWebEnginePage::windowCloseRequested, this, [this] { close(); });

  connect(btnNext, &QPushButton::clicked, this, &TfrmBrowse::btnNextClick);
  connect(btnClose, &QPushButton::clicked, this, &TfrmBrowse::btnCloseClick);
  const std::pair<QPushButton*, void (TfrmBrowse::*)()> handlers[] = {
      {btn1, &TfrmBrowse::btn1Click},   {btn9, &TfrmBrowse::btn9Click},   {btn2, &TfrmBrowse::btn2Click},
      {btn3, &TfrmBrowse::btn3Click},   {btn10, &TfrmBrowse::btn10Click}, {btn6, &TfrmBrowse::btn6Click},
      {btn7, &TfrmBrowse::btn7Click},   {btn8, &TfrmBrowse::btn8Click},   {btn4, &TfrmBrowse::btn4Click},
      {btn5, &TfrmBrowse::btn5Click},   {btn11, &TfrmBrowse::btn11Click}, {btn12, &TfrmBrowse::btn12Click},
      {btn13, &TfrmBrowse::btn13Click}, {btn14, &TfrmBrowse::btn14Click}, {btn15, &TfrmBrowse::btn15Click},
      {btn16, &TfrmBrowse::btn16Click}, {btn17, &TfrmBrowse::btn17Click}, {btn18, &TfrmBrowse::btn18Click},
      {btn19, &TfrmBrowse::btn19Click}, {btn20, &TfrmBrowse::btn20Click}, {btn21, &TfrmBrowse::btn21Click},
      {btn22, &TfrmBrowse::btn22Click}, {btn23, &TfrmBrowse::btn23Click}};
  for (const auto& [button, handler] : handlers) connect(button, &QPushButton::clicked, this, handler);
  connect(pnlContacts, &TContactPanel::collectRequested, this, &TfrmBrowse::CollectSuggestion);
}

TfrmBrowse::~TfrmBrowse() {
  ForgetSecret();
  destroying_ = true;
  // The browser goes first, while this window is still whole: callbacks of
  // scripts still under way are dropped by the guard above.
  QWebEnginePage* page = WebBrowser1->page();
  delete WebBrowser1;
  WebBrowser1 = nullptr;
  delete page;
}

void TfrmBrowse::BuildLayout() {
  WebBrowser1 = new QWebEngineView(this);
  WebBrowser1->setObjectName(QStringLiteral("WebBrowser1"));
  WebBrowser1->setAccessibleName(QStringLiteral("网页"));
  WebBrowser1->setPage(new TBrowsePage(profile_, this));

  pnl2 = NewColumn(this, "pnl2", 59, QStringLiteral("填充"), QPalette::Link);
  auto* fill = static_cast<QVBoxLayout*>(pnl2->layout());
  btn1 = NewButton("btn1", QStringLiteral("用户名"));
  btn9 = NewButton("btn9", QStringLiteral("口令"));
  btn2 = NewButton("btn2", QStringLiteral("标题"));
  btn3 = NewButton("btn3", QStringLiteral("内容"));
  btn10 = NewButton("btn10", QStringLiteral("供应商"));
  btn6 = NewButton("btn6", QStringLiteral("网站"));
  btn7 = NewButton("btn7", QStringLiteral("邮箱"));
  btn8 = NewButton("btn8", QStringLiteral("QQ"));
  btn4 = NewButton("btn4", QStringLiteral("描述1"));
  btn5 = NewButton("btn5", QStringLiteral("描述2"));
  for (QPushButton* b : {btn1, btn9, btn2, btn3, btn10, btn6, btn7, btn8, btn4, btn5}) fill->addWidget(b);
  lblCount = new QLabel(QStringLiteral("0"));
  lblCount->setObjectName(QStringLiteral("lblCount"));
  lblCount->setAlignment(Qt::AlignCenter);
  lblCount->setForegroundRole(QPalette::Link);
  fill->addWidget(lblCount);
  pb1 = new QProgressBar;
  pb1->setObjectName(QStringLiteral("pb1"));
  pb1->setOrientation(Qt::Vertical);
  pb1->setRange(0, 100);
  pb1->setValue(0);
  pb1->setTextVisible(false);
  pb1->setAccessibleName(QStringLiteral("页面载入进度"));
  fill->addWidget(pb1, 1, Qt::AlignHCenter);
  btnNext = NewButton("btnNext", QStringLiteral("下一个"));
  fill->addWidget(btnNext);

  pnl3 = NewColumn(this, "pnl3", 60, QStringLiteral("采集"), QPalette::Link);
  auto* collect = static_cast<QVBoxLayout*>(pnl3->layout());
  // One button per column with a collect caption in the table of result
  // columns, in its order (btn11 collects into the first).
  QPushButton** collectButtons[] = {&btn11, &btn12, &btn13, &btn14, &btn15, &btn16, &btn17,
                                    &btn18, &btn19, &btn20, &btn21, &btn22, &btn23};
  constexpr int kCollectButtons = static_cast<int>(std::size(collectButtons));
  static_assert(CollectColumn(kCollectButtons - 1) >= 0 && CollectColumn(kCollectButtons) < 0,
                "a collect button for each column with a collect caption");
  for (int i = 0; i < kCollectButtons; ++i)
    *collectButtons[i] = NewButton(QStringLiteral("btn%1").arg(11 + i).toLatin1().constData(),
                                   QString::fromUtf8(kResultColumnTable[static_cast<size_t>(CollectColumn(i))].collect));
  for (QPushButton* b : {btn11, btn12, btn13, btn14, btn15, btn16, btn17, btn18, btn19, btn20, btn21, btn22, btn23})
    collect->addWidget(b);
  // Both columns have 邮箱, 网站 and QQ: a screen reader says which one.
  for (QPushButton* b : {btn1, btn9, btn2, btn3, btn10, btn6, btn7, btn8, btn4, btn5})
    b->setAccessibleName(QStringLiteral("填充") + b->text());
  for (QPushButton* b : {btn11, btn12, btn13, btn14, btn15, btn16, btn17, btn18, btn19, btn20, btn21, btn22, btn23})
    b->setAccessibleName(QStringLiteral("采集") + b->text());
  collect->addStretch(1);
  pnlContacts = new TContactPanel(WebBrowser1, this);
  collect->addWidget(pnlContacts->btnContacts);
  btnClose = NewButton("btnClose", QStringLiteral("关闭"));
  collect->addWidget(btnClose);

  // The two columns scroll when the screen is too low for them.
  auto* columns = new QWidget;
  auto* columnsLayout = new QHBoxLayout(columns);
  columnsLayout->setContentsMargins(0, 0, 0, 0);
  columnsLayout->setSpacing(0);
  columnsLayout->addWidget(pnl2);
  columnsLayout->addWidget(pnl3);
  auto* scroll = new QScrollArea;
  scroll->setObjectName(QStringLiteral("columnsScroll"));
  scroll->setFrameShape(QFrame::NoFrame);
  scroll->setWidgetResizable(true);
  scroll->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  scroll->setFocusPolicy(Qt::NoFocus);
  scroll->setWidget(columns);
  scroll->setFixedWidth(pnl2->width() + pnl3->width());

  auto* layout = new QHBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(WebBrowser1, 1);
  layout->addWidget(pnlContacts);
  layout->addWidget(scroll);

  // F6 moves between the page and the buttons. The page's own widget takes
  // every key it is given, so F6 is caught before it arrives there.
  qApp->installEventFilter(this);
}

bool TfrmBrowse::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(event)->key() == Qt::Key_F6 &&
      static_cast<QKeyEvent*>(event)->modifiers() == Qt::NoModifier) {
    auto* widget = qobject_cast<QWidget*>(watched);
    if (widget && widget->window() == this && widget->hasFocus()) {
      if (widget == WebBrowser1 || WebBrowser1->isAncestorOf(widget))
        btn1->setFocus(Qt::ShortcutFocusReason);
      else
        WebBrowser1->setFocus(Qt::ShortcutFocusReason);
      return true;
    }
  }
  return QDialog::eventFilter(watched, event);
}

void TfrmBrowse::btnNextClick() {
  if (IsPopup()) return;
  // The table may have grown since the last step (a running search appends
  // rows), so its size is read anew every time.
  const int rows = source_->RowCount();
  if (RowCursor >= rows) return;
  lblCount->setText(QStringLiteral("%1/%2").arg(RowCursor).arg(rows - 1));
  QString address = source_->Address(RowCursor).trimmed();
  if (address.isEmpty()) address = source_->HomePage();
  ++RowCursor;
  // Only web pages are loaded ("www.host/x" works too); any other address
  // loads nothing and the window says why.
  if (const std::optional<QUrl> url = WebAddress(address)) {
    WebBrowser1->setUrl(*url);
  } else {
    const QString text = QStringLiteral("不打开此地址 (只打开 http 和 https 网址): %1").arg(address).toHtmlEscaped();
    WebBrowser1->setHtml(QStringLiteral("<html><head><title>%1</title></head><body><p>%1</p></body></html>").arg(text));
  }
}

void TfrmBrowse::btnCloseClick() { close(); }

void TfrmBrowse::keyPressEvent(QKeyEvent* event) {
  // Escape typed into a page must not close the window.
  if (event->key() == Qt::Key_Escape) return;
  QDialog::keyPressEvent(event);
}

void TfrmBrowse::btn1Click() { Fill(TPreparedText::User); }
void TfrmBrowse::btn9Click() { Fill(TPreparedText::Password, true); }
void TfrmBrowse::btn2Click() { Fill(TPreparedText::Title); }
void TfrmBrowse::btn3Click() { Fill(TPreparedText::Content); }
void TfrmBrowse::btn10Click() { Fill(TPreparedText::Vendor); }
void TfrmBrowse::btn6Click() { Fill(TPreparedText::WebSite); }
void TfrmBrowse::btn7Click() { Fill(TPreparedText::Mail); }
void TfrmBrowse::btn8Click() { Fill(TPreparedText::QQ); }
void TfrmBrowse::btn4Click() { Fill(TPreparedText::Desc1); }
void TfrmBrowse::btn5Click() { Fill(TPreparedText::Desc2); }

void TfrmBrowse::Fill(TPreparedText which, bool secret) {
  // An empty prepared text changes nothing: the clipboard keeps its content
  // and the page gets no paste.
  const QString text = source_->PreparedText(which);
  if (text.isEmpty()) return;
  PasteText(text, secret);
}

void TfrmBrowse::PasteText(const QString& text, bool secret) {
  ForgetSecret();
  auto* data = new QMimeData;
  data->setText(text);
  // Clipboard managers that honour this hint do not record the password.
  if (secret) data->setData(QStringLiteral("x-kde-passwordManagerHint"), QByteArrayLiteral("secret"));
  QGuiApplication::clipboard()->setMimeData(data);
  // The element that has the focus inside the page keeps it.
  WebBrowser1->setFocus(Qt::OtherFocusReason);
  if (!secret) {
    WebBrowser1->page()->triggerAction(QWebEnginePage::Paste);
    return;
  }
  // The password: learn the page's paste count first, paste, then wait for
  // the count to move before the clipboard is emptied.
  pendingSecret_ = text;
  const int id = ++secretPasteId_;
  QPointer<TfrmBrowse> guard(this);
  WebBrowser1->page()->runJavaScript(kPasteCounter, QWebEngineScript::ApplicationWorld,
                                     [guard, id](const QVariant& count) {
                                       if (!guard || guard->destroying_ || id != guard->secretPasteId_) return;
                                       guard->WebBrowser1->page()->triggerAction(QWebEnginePage::Paste);
                                       guard->WatchSecretPaste(count.isValid() ? count.toInt() : -1,
                                                               kSecretPollAttempts);
                                     });
}

void TfrmBrowse::WatchSecretPaste(int before, int attempts) {
  if (attempts <= 0) {
    // The page gave no sign (the focus is in a frame, or nothing takes a
    // paste); by now the paste is long over, so the password goes anyway.
    ForgetSecret();
    return;
  }
  const int id = secretPasteId_;
  QPointer<TfrmBrowse> guard(this);
  QTimer::singleShot(kSecretPollMs, this, [this, guard, id, before, attempts] {
    if (destroying_ || id != secretPasteId_) return;
    WebBrowser1->page()->runJavaScript(
        kPasteCount, QWebEngineScript::ApplicationWorld, [guard, id, before, attempts](const QVariant& count) {
          if (!guard || guard->destroying_ || id != guard->secretPasteId_) return;
          if (count.isValid() && before >= 0 && count.toInt() > before)
            guard->ForgetSecret();
          else
            guard->WatchSecretPaste(before, attempts - 1);
        });
  });
}

void TfrmBrowse::ForgetSecret() {
  if (pendingSecret_.isEmpty()) return;
  ++secretPasteId_;
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Only the password is taken off; whatever the user put there since stays.
  if (clipboard->text() == pendingSecret_) clipboard->clear();
  pendingSecret_.clear();
}

QString TfrmBrowse::ClipboardText() const {
  const QString text = QGuiApplication::clipboard()->text();
  // A password on its way into the page is never collected.
  if (!pendingSecret_.isEmpty() && text == pendingSecret_) return {};
  return text;
}

void TfrmBrowse::CopySelection(std::function<void(const QString&)> done) {
  // One copy at a time: every collect completes with the result of its own
  // copy, however quickly the buttons are pressed.
  copyQueue_.push_back(std::move(done));
  if (copyQueue_.size() == 1) StartNextCopy();
}

void TfrmBrowse::StartNextCopy() {
  if (copyQueue_.empty()) return;
  if (!WebBrowser1->page()->hasSelection()) {
    // Copy without a selection leaves the clipboard as it is.
    FinishCopy();
    return;
  }
  // The copied text reaches the clipboard a moment after the command (or
  // never, when the page refuses the copy); the waiter belongs to this
  // window, so nothing fires once it is gone.
  auto* waiter = new QObject(this);
  auto finish = [this, waiter] {
    if (waiter->property("finished").toBool()) return;
    waiter->setProperty("finished", true);
    waiter->deleteLater();
    FinishCopy();
  };
  connect(QGuiApplication::clipboard(), &QClipboard::dataChanged, waiter, finish);
  QTimer::singleShot(kCopyWaitMs, waiter, finish);
  // The page copies only while it has the focus (a button may hold it).
  WebBrowser1->setFocus(Qt::OtherFocusReason);
  WebBrowser1->page()->triggerAction(QWebEnginePage::Copy);
}

void TfrmBrowse::FinishCopy() {
  const std::function<void(const QString&)> done = std::move(copyQueue_.front());
  copyQueue_.pop_front();
  done(ClipboardText());
  StartNextCopy();
}

int TfrmBrowse::RowOnDisplay() const {
  if (IsPopup()) return popupRow_;
  return RowCursor > 0 ? RowCursor - 1 : 0;
}

void TfrmBrowse::CollectInto(int column) {
  // The row is fixed when the button is pressed: a Next while the copy is
  // under way does not move the text into the next row.
  const int row = RowOnDisplay();
  if (row < 1) return;
  IBrowseSource* source = source_;
  // A search started meanwhile may have emptied the table.
  CopySelection([source, column, row](const QString& text) {
    if (row < source->RowCount()) source->WriteCell(column, row, text);
  });
}

void TfrmBrowse::CollectSuggestion(int column, const QString& value, bool onlyIfEmpty) {
  const int row = RowOnDisplay();
  if (row < 1 || row >= source_->RowCount()) return;
  if (onlyIfEmpty && !source_->Cell(column, row).trimmed().isEmpty()) return;
  source_->WriteCell(column, row, value);
}

TfrmBrowse* TfrmBrowse::CreatePopup() {
  auto* popup = new TfrmBrowse(source_, this, profile_);
  popup->opener_ = this;
  // The pop-up belongs to the row whose page opened it, wherever Next takes
  // the modal window afterwards.
  popup->popupRow_ = RowOnDisplay();
  popup->btnNext->setEnabled(false);
  popup->setModal(false);
  popup->show();
  return popup;
}

}  // namespace vantrel
