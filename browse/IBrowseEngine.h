// The half of the browse subsystem that needs the browser engine: it opens
// browse windows. The program loads it from a module on the first opening,
// so that the engine's libraries and its start-up cost stay out of every run
// that never browses; tests and benchmarks link it in.
#pragma once

#include <QList>
#include <QPair>
#include <QString>

class QObject;
class QWidget;

namespace vantrel {

class IBrowseSource;

class IBrowseEngine {
 public:
  virtual ~IBrowseEngine() = default;
  // Shows the modal browse window owned by `owner` at data row `row` of
  // `source`, and destroys it with every pop-up it opened once it closes.
  // The browser profile is made on the first opening with its storage in
  // `profileFolder` (empty keeps nothing on disk) and kept for later ones.
  virtual void Open(QWidget* owner, IBrowseSource& source, int row, const QString& profileFolder) = 0;
  // Shows the modal verification window owned by `owner` at `address`, on
  // the same browser profile, until the user closes it; returns the cookies
  // that pages set meanwhile as (domain without a leading dot, "name=value").
  virtual QList<QPair<QString, QString>> Verify(QWidget* owner, const QString& address,
                                                const QString& profileFolder) = 0;
};

// Makes the engine; it lives as long as `parent`.
using TBrowseEngineFactory = IBrowseEngine* (*)(QObject* parent);

}  // namespace vantrel
