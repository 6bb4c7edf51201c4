#include "tips/gui/TTipsStrip.h"

#include <QDesktopServices>
#include <QDir>
#include <QEvent>
#include <QFont>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QGuiApplication>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QPixmap>
#include <QStandardPaths>
#include <QToolTip>
#include <QUrl>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>

#include "common/AppInfo.h"
#include "tips/TipsDownload.h"
#include "tips/TipsFile.h"
#include "widgets/TElidedLabel.h"
#include "widgets/TDialogs.h"

namespace vantrel {

namespace {

// Turns a left-button release on a watched label into its click handler, and
// shows the tips label's hint as plain text: the tips come from the network
// and are never read as markup.
class TClickFilter : public QObject {
 public:
  using QObject::QObject;
  void Watch(QLabel* label, std::function<void()> click) {
    clicks_[label] = std::move(click);
    label->installEventFilter(this);
  }
  void PlainHint(QLabel* label) {
    plainHints_ = label;
    label->installEventFilter(this);
  }

  bool eventFilter(QObject* watched, QEvent* event) override {
    if (event->type() == QEvent::KeyPress) {
      // Enter or Space on a link that has the keyboard focus clicks it.
      const int key = static_cast<QKeyEvent*>(event)->key();
      const auto found = clicks_.find(watched);
      if (found != clicks_.end() && (key == Qt::Key_Return || key == Qt::Key_Enter || key == Qt::Key_Space)) {
        found->second();
        return true;
      }
    } else if (event->type() == QEvent::MouseButtonRelease) {
      const auto* mouse = static_cast<QMouseEvent*>(event);
      const auto found = clicks_.find(watched);
      auto* widget = qobject_cast<QWidget*>(watched);
      if (found != clicks_.end() && mouse->button() == Qt::LeftButton && widget &&
          widget->rect().contains(mouse->position().toPoint())) {
        found->second();
        return true;
      }
    } else if (event->type() == QEvent::ToolTip && watched == plainHints_) {
      const auto* help = static_cast<QHelpEvent*>(event);
      const QString hint = plainHints_->toolTip();
      if (hint.isEmpty()) {
        QToolTip::hideText();
        event->ignore();
      } else {
        QToolTip::showText(help->globalPos(),
                           QStringLiteral("<p style='white-space:pre'>") + hint.toHtmlEscaped() + QStringLiteral("</p>"),
                           plainHints_);
      }
      return true;
    }
    return QObject::eventFilter(watched, event);
  }

 private:
  std::map<QObject*, std::function<void()>> clicks_;
  QLabel* plainHints_ = nullptr;
};

// The small home-page logo: a rounded blue badge with the maker's name, on a
// transparent background.
QPixmap LogoPicture() {
  // Drawn at the screens' pixel density, so that it stays sharp at 200 %.
  const qreal ratio = qGuiApp->devicePixelRatio();
  QPixmap picture(QSize(88, 29) * ratio);
  picture.setDevicePixelRatio(ratio);
  picture.fill(Qt::transparent);
  QPainter painter(&picture);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setPen(Qt::NoPen);
  painter.setBrush(QColor(0x1f, 0x5f, 0xbf));
  painter.drawRoundedRect(QRectF(0.5, 0.5, 87, 28), 6, 6);
  painter.setBrush(QColor(0xff, 0x99, 0x00));
  painter.drawEllipse(QRectF(6, 8, 13, 13));
  QFont font;
  font.setPixelSize(15);
  font.setBold(true);
  painter.setFont(font);
  painter.setPen(Qt::white);
  painter.drawText(QRect(22, 0, 64, 29), Qt::AlignCenter, QStringLiteral("Vantrel"));
  return picture;
}

}  // namespace

// The running download. Dropping the last reference (when the download has
// been delivered, or with the window) cancels the delivery, so a result never
// reaches a window that is gone; a result already posted to the window is
// discarded with it by the toolkit.
struct TTipsStrip::TTipsDownloadSlot {
  std::shared_ptr<TTipsDownload> download;
  ~TTipsDownloadSlot() {
    if (download) download->Cancel();
  }
};

TTipsStrip::TTipsStrip(const TTipsControls& controls, TDialogs& dialogs, QObject* parent)
    : QObject(parent),
      HomePageAddress(kHomePageAddress),
      TipsServiceAddress(kTipsServiceAddress),
      random(static_cast<std::mt19937::result_type>(
          std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
              .count())),
      openUrl([](const QUrl& url) { QDesktopServices::openUrl(url); }),
      tipsHttpOptions(TipsHttpOptions()),
      c_(controls),
      dialogs_(dialogs) {
  TElidedLabel* lblTips = c_.lblTips;

  auto* filter = new TClickFilter(this);

  QFont tipsFont = lblTips->font();
  tipsFont.setFamilies({QStringLiteral("宋体"), QStringLiteral("SimSun"), QStringLiteral("WenQuanYi Micro Hei")});
  tipsFont.setPixelSize(13);
  tipsFont.setUnderline(true);
  lblTips->setFont(tipsFont);
  lblTips->setTextFormat(Qt::PlainText);
  lblTips->setCursor(Qt::PointingHandCursor);
  lblTips->clear();
  // A tip comes from the network: whatever its length, it never sizes the
  // window.
  lblTips->setSizePolicy(QSizePolicy::Ignored, lblTips->sizePolicy().verticalPolicy());
  lblTips->setMinimumWidth(0);
  filter->PlainHint(lblTips);
  filter->Watch(lblTips, [this] { lblTipsClick(); });

  const QPixmap logo = LogoPicture();
  for (QLabel* picture : {c_.img1, c_.img2}) {
    picture->setPixmap(logo);
    picture->setCursor(Qt::PointingHandCursor);
    picture->setFocusPolicy(Qt::TabFocus);
    // A picture says nothing to a screen reader: it is named after what it opens.
    picture->setAccessibleName(QStringLiteral("主页 ") + HomePageAddress);
    filter->Watch(picture, [this] { HomePageClick(); });
  }

  c_.lbl4->setText(HomePageAddress);
  c_.lbl7->setText(WithoutScheme(HomePageAddress));
  for (QLabel* label : {c_.lbl4, c_.lbl7}) {
    // The theme's link colour, readable on light and dark palettes.
    label->setForegroundRole(QPalette::Link);
    label->setFocusPolicy(Qt::TabFocus);
    label->setTextFormat(Qt::PlainText);
    label->setCursor(Qt::PointingHandCursor);
    filter->Watch(label, [this] { HomePageClick(); });
  }
}

TTipsStrip::~TTipsStrip() = default;

QString TTipsStrip::TipsFilePath() const {
  const QString folder =
      TipsFolder.isEmpty() ? QStandardPaths::writableLocation(QStandardPaths::AppLocalDataLocation) : TipsFolder;
  return QDir(folder).filePath(kTipsFileName);
}

void TTipsStrip::Tick() {
  if (!TipsLoaded) {
    // The tips come once per run; the first tip shows as soon as they are in.
    TipsLoaded = true;
    DownloadTips();
    return;
  }
  ShowRandomTip();
}

void TTipsStrip::DownloadTips() {
  if (tipsDownload_) return;
  tipsDownload_ = std::make_shared<TTipsDownloadSlot>();
  // Runs on the download's thread; the slot's destructor cancels it before
  // the window goes away.
  auto deliver = [this](std::string body) {
    QMetaObject::invokeMethod(
        this, [this, body = std::move(body)] { TipsDownloaded(body); }, Qt::QueuedConnection);
  };
  tipsDownload_->download = TTipsDownload::Start(TipsServiceAddress.toStdString(), tipsHttpOptions, deliver);
}

void TTipsStrip::TipsDownloaded(const std::string& body) {
  tipsDownload_.reset();
  const QString path = TipsFilePath();
  if (!WriteTipsFile(path, body)) {
    // The tips list stays empty: no tip shows in this run.
    dialogs_.Error(QStringLiteral("Cannot create file %1").arg(QDir::toNativeSeparators(path)));
    return;
  }
  if (const auto content = ReadTipsFile(path)) TipsList = SplitTipsLines(*content);
  ShowRandomTip();
}

void TTipsStrip::ShowRandomTip() {
  const auto count = static_cast<std::uint64_t>(TipsList.size());
  if (count == 0) return;
  const TTip tip = SplitTip(TipsList.at(static_cast<qsizetype>(random() % count)));
  c_.lblTips->setText(tip.text + QStringLiteral(" >>"));
  c_.lblTips->setToolTip(tip.text);
  TipsLink = tip.link;
}

void TTipsStrip::OpenWebLink(const QString& link) {
  if (IsWebLink(link)) openUrl(QUrl(link, QUrl::TolerantMode));
}

void TTipsStrip::lblTipsClick() { OpenWebLink(TipsLink); }

void TTipsStrip::HomePageClick() { OpenWebLink(HomePageAddress); }

}  // namespace vantrel
