// Writes its second argument into the file named by its first, as every
// save of the program does; the durable-save test watches it with strace.
#include <QByteArray>
#include <QString>
#include <cstdio>

#include "common/FileAccess.h"

int main(int argc, char** argv) {
  if (argc != 3) return 2;
  try {
    vantrel::WriteWholeFile(QString::fromLocal8Bit(argv[1]), QByteArray(argv[2]));
  } catch (const vantrel::TFileError& e) {
    std::fprintf(stderr, "%s\n", e.what());
    return 1;
  }
  return 0;
}
