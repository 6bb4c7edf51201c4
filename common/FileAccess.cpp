#include "common/FileAccess.h"

#include <QFile>
#include <QSaveFile>

namespace vantrel {

QByteArray ReadWholeFile(const QString& fileName) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(QStringLiteral("无法打开文件 \"%1\": %2").arg(fileName, file.errorString()));
  QByteArray data = file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TFileError(QStringLiteral("无法读取文件 \"%1\": %2").arg(fileName, file.errorString()));
  return data;
}

void WriteWholeFile(const QString& fileName, const QByteArray& data) {
  QSaveFile file(fileName);
  auto fail = [&] { throw TFileError(QStringLiteral("无法写入文件 \"%1\": %2").arg(fileName, file.errorString())); };
  if (!file.open(QIODevice::WriteOnly)) fail();
  if (file.write(data) != data.size()) {
    const QString reason = file.errorString();
    file.cancelWriting();
    throw TFileError(QStringLiteral("无法写入文件 \"%1\": %2").arg(fileName, reason));
  }
  if (!file.commit()) fail();
}

}  // namespace vantrel
