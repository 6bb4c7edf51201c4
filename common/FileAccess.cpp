#include "common/FileAccess.h"

#include <QFile>
#include <QSaveFile>

namespace vantrel {

QString FileTooLargeText(qint64 size, qint64 maxBytes) {
  return QStringLiteral("文件太大 (%1 字节), 最多可读 %2 字节; 文件未读入").arg(size).arg(maxBytes);
}

QByteArray ReadWholeFile(const QString& fileName, qint64 maxBytes) {
  QFile file(fileName);
  if (!file.open(QIODevice::ReadOnly))
    throw TFileError(QStringLiteral("无法打开文件 \"%1\": %2").arg(fileName, file.errorString()));
  if (maxBytes >= 0 && file.size() > maxBytes) throw TFileError(FileTooLargeText(file.size(), maxBytes));
  QByteArray data = maxBytes >= 0 ? file.read(maxBytes + 1) : file.readAll();
  if (file.error() != QFileDevice::NoError)
    throw TFileError(QStringLiteral("无法读取文件 \"%1\": %2").arg(fileName, file.errorString()));
  if (maxBytes >= 0 && data.size() > maxBytes) throw TFileError(FileTooLargeText(data.size(), maxBytes));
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
