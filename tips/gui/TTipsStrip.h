// The tips strip at the bottom of the main window and the links to the
// maker's home page: the tips are downloaded once per run into the tips file,
// and each tick of the window's tips timer shows one of them at random.
#pragma once

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>
#include <random>
#include <string>

#include "search/HttpClient.h"

class QLabel;
class QUrl;

namespace vantrel {

class TDialogs;
class TElidedLabel;

// The labels the strip and the links draw on.
struct TTipsControls {
  TElidedLabel* lblTips;  // the tips strip, cut to its width
  QLabel* img1;     // home-page logos
  QLabel* img2;
  QLabel* lbl4;     // home-page address
  QLabel* lbl7;     // home-page address without scheme
};

class TTipsStrip : public QObject {
 public:
  // Styles the labels and makes them clickable; errors go to `dialogs`.
  TTipsStrip(const TTipsControls& controls, TDialogs& dialogs, QObject* parent);
  ~TTipsStrip() override;

  // One tick of the tips timer: the first starts the download, every later
  // one shows a random tip.
  void Tick();
  void DownloadTips();
  void lblTipsClick();
  void HomePageClick();

  // Built-in settings; tests point them at loopback servers.
  QString HomePageAddress;
  QString TipsServiceAddress;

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

  TTipsControls c_;
  TDialogs& dialogs_;
  std::shared_ptr<TTipsDownloadSlot> tipsDownload_;
};

}  // namespace vantrel
