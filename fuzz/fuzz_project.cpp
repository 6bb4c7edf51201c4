// The project file loader on any bytes: it either fills the fields or throws
// its file error, never anything else.
#include <QByteArray>
#include <QDir>
#include <cstddef>
#include <cstdint>
#include <cstdlib>

#include "common/FileAccess.h"
#include "project/ProjectFile.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // A key file of the fuzzer's own, never the user's.
  static const vantrel::TPasswordVault vault(QDir::tempPath() + QStringLiteral("/vantrel-fuzz-project.key"));
  vantrel::TProjectFields fields;
  vantrel::TProjectReadNotes notes;
  try {
    vantrel::ReadProjectDocument(QByteArray(reinterpret_cast<const char*>(data), static_cast<qsizetype>(size)), fields,
                                 vault, notes);
  } catch (const vantrel::TFileError&) {
  }
  return 0;
}
