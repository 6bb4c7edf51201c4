// Saves that survive a power cut and say why they failed: the order of the
// system calls of one save, seen with strace, and a disk that fills up
// during the write (a small tmpfs in a mount namespace of our own).
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <chrono>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "common/FileAccess.h"

using namespace vantrel;

namespace {

std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary file is synced, renamed over the target, and then the
// folder is synced, in that order.
TEST(DurableSave, FileIsSyncedRenamedAndThenItsFolderSynced) {
  QTemporaryDir dir;
  const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
  const std::string target = folder + "/p.vxp";
  const std::string log = folder + "/strace.log";
  // The leak checker of a sanitizer build cannot run under ptrace.
  const std::string command =
      "ASAN_OPTIONS=detect_leaks=0 strace -qq -e trace=openat,fsync,rename,renameat,renameat2 -o '" + log + "' '" +
      WRITE_FILE_TOOL + "' '" + target + "' content";
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  EXPECT_EQ(Slurp(target), "content");

  std::vector<std::string> calls;
  std::istringstream lines(Slurp(log));
  for (std::string line; std::getline(lines, line);) calls.push_back(line);
  const std::regex openTemporary("openat\\(.*\"" + folder + "/\\.p\\.vxp\\.[^\"]+\".*O_CREAT.*\\) = ([0-9]+)");
  const std::regex openFolder("openat\\(.*\"" + folder + "\".*O_DIRECTORY.*\\) = ([0-9]+)");
  const std::regex renamed("rename(at2?)?\\(.*\"" + folder + "/\\.p\\.vxp\\.[^\"]+\".*\"" + target + "\".*\\) = 0");
  int step = 0;
  std::string fd;
  for (const std::string& call : calls) {
    std::smatch m;
    if (step == 0 && std::regex_search(call, m, openTemporary)) {
      fd = m[1];
      step = 1;
    } else if (step == 1 && call.rfind("fsync(" + fd + ")", 0) == 0 && call.find("= 0") != std::string::npos) {
      step = 2;
    } else if (step == 2 && std::regex_search(call, renamed)) {
      step = 3;
    } else if (step == 3 && std::regex_search(call, m, openFolder)) {
      fd = m[1];
      step = 4;
    } else if (step == 4 && call.rfind("fsync(" + fd + ")", 0) == 0 && call.find("= 0") != std::string::npos) {
      step = 5;
    }
  }
  EXPECT_EQ(step, 5) << Slurp(log);
}

// A disk that fills up during the write: the message says so, the earlier
// file is whole and no temporary file is left. The child process gets a
// mount namespace of its own with a 64 KiB tmpfs.
TEST(DurableSave, FullDiskIsNamedAndTheEarlierFileStaysWhole) {
  int pipeFds[2];
  ASSERT_EQ(pipe(pipeFds), 0);
  const pid_t pid = fork();
  ASSERT_GE(pid, 0);
  if (pid == 0) {
    close(pipeFds[0]);
    auto report = [&](const std::string& text, int code) {
      (void)!write(pipeFds[1], text.data(), text.size());
      _exit(code);
    };
    const uid_t uid = getuid();
    if (uid != 0 && unshare(CLONE_NEWUSER) != 0) report("no user namespace", 77);
    if (unshare(CLONE_NEWNS) != 0) report("no mount namespace", 77);
    (void)uid;
    char folder[] = "/tmp/vantrel-full-XXXXXX";
    if (!mkdtemp(folder)) report("no folder", 1);
    if (mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", folder, "tmpfs", 0, "size=64k") != 0)
      report("no tmpfs", 77);
    const QString path = QString::fromLatin1(folder) + QStringLiteral("/p.vxp");
    std::string out;
    try {
      WriteWholeFile(path, QByteArray(1000, 'a'));
      WriteWholeFile(path, QByteArray(256 * 1024, 'b'));
      out = "written";
    } catch (const TFileError& e) {
      out = e.what();
    }
    QFile earlier(path);
    const bool whole = earlier.open(QIODevice::ReadOnly) && earlier.readAll() == QByteArray(1000, 'a');
    const bool alone = QDir(QString::fromLatin1(folder)).entryList(QDir::Files | QDir::Hidden).size() == 1;
    umount(folder);
    rmdir(folder);
    report(out + (whole ? "|whole" : "|damaged") + (alone ? "|alone" : "|leftovers"), 0);
  }
  close(pipeFds[1]);
  std::string got;
  char buffer[1024];
  for (ssize_t n; (n = read(pipeFds[0], buffer, sizeof buffer)) > 0;) got.append(buffer, static_cast<size_t>(n));
  close(pipeFds[0]);
  int status = 0;
  ASSERT_EQ(waitpid(pid, &status, 0), pid);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 77) GTEST_SKIP() << "cannot mount a small file system here: " << got;
  ASSERT_EQ(WEXITSTATUS(status), 0) << got;
  EXPECT_NE(got.find("无法写入文件"), std::string::npos) << got;
  EXPECT_NE(got.find("设备中已没有剩余空间"), std::string::npos) << got;
  EXPECT_NE(got.find("|whole|alone"), std::string::npos) << got;
}

// A replaced file keeps its permissions; a new one gets the umask's.
TEST(DurableSave, ReplacedFileKeepsItsPermissions) {
  QTemporaryDir dir;
  const QString path = dir.filePath(QStringLiteral("p.vxp"));
  WriteWholeFile(path, "one");
  struct stat st {};
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  const mode_t mask = umask(0);
  umask(mask);
  EXPECT_EQ(st.st_mode & 0777, 0666 & ~mask);
  ASSERT_EQ(chmod(QFile::encodeName(path).constData(), 0600), 0);
  WriteWholeFile(path, "two");
  ASSERT_EQ(stat(QFile::encodeName(path).constData(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// The program killed during a save leaves its temporary file beside the
// project; the next save of that file removes it, and nothing else: not a
// temporary file still being written (locked), nor entries that only look
// alike.
TEST(DurableSave, TheNextSaveRemovesTheTemporaryFileOfAKilledOneOnly) {
  QTemporaryDir dir;
  const std::string folder = QDir(dir.path()).canonicalPath().toStdString();
  const QString path = QString::fromStdString(folder + "/p.vxp");
  auto temporaries = [&] {
    QStringList names = QDir(QString::fromStdString(folder))
                            .entryList({QStringLiteral(".p.vxp.*")}, QDir::AllEntries | QDir::Hidden | QDir::System);
    names.sort();
    return names;
  };
  // A child saving a large file, killed once its temporary file is there
  // (tried again when the save was too quick for the kill).
  const QByteArray large(64 * 1024 * 1024, 'x');
  QStringList left;
  for (int attempt = 0; attempt < 20 && left.isEmpty(); ++attempt) {
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      try {
        WriteWholeFile(path, large);
      } catch (...) {
      }
      _exit(0);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (temporaries().isEmpty() && std::chrono::steady_clock::now() < deadline) {
    }
    kill(pid, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    left = temporaries();
  }
  ASSERT_EQ(left.size(), 1) << "no save was cut short";
  const QString killed = left.front();

  // Entries that are not a leftover of ours: another length, another
  // file's, a link, a folder, a file with a second link, and one that a
  // save in progress holds (its lock).
  const std::string base = folder + "/";
  std::ofstream(base + ".p.vxp.abc") << "short";
  std::ofstream(base + ".p.vxp.abcdefg") << "long";
  std::ofstream(base + ".q.vxp.abcdef") << "other";
  std::ofstream(base + "mine.txt") << "mine";
  ASSERT_EQ(symlink((base + "mine.txt").c_str(), (base + ".p.vxp.link12").c_str()), 0);
  ASSERT_EQ(mkdir((base + ".p.vxp.fold12").c_str(), 0700), 0);
  std::ofstream(base + ".p.vxp.hard12") << "linked";
  ASSERT_EQ(link((base + ".p.vxp.hard12").c_str(), (base + "hard.txt").c_str()), 0);
  std::ofstream(base + ".p.vxp.busy12") << "being written";
  const int busy = open((base + ".p.vxp.busy12").c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(busy, 0);
  ASSERT_EQ(flock(busy, LOCK_EX), 0);

  WriteWholeFile(path, "after");
  EXPECT_EQ(Slurp(path.toStdString()), "after");
  QStringList expected = {QStringLiteral(".p.vxp.abc"),    QStringLiteral(".p.vxp.abcdefg"),
                          QStringLiteral(".p.vxp.busy12"), QStringLiteral(".p.vxp.fold12"),
                          QStringLiteral(".p.vxp.hard12"), QStringLiteral(".p.vxp.link12")};
  EXPECT_EQ(temporaries(), expected);
  EXPECT_TRUE(QFile::exists(QString::fromStdString(base + ".q.vxp.abcdef")));
  EXPECT_EQ(Slurp(base + "mine.txt"), "mine");

  // Once its writer is gone, the locked one goes too.
  close(busy);
  WriteWholeFile(path, "again");
  expected.removeAll(QStringLiteral(".p.vxp.busy12"));
  EXPECT_EQ(temporaries(), expected);
  EXPECT_FALSE(expected.contains(killed));
}

}  // namespace
