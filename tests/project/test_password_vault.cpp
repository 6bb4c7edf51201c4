// The project password's protection: sealing and opening with the per-user
// key, the key file, and values that cannot be opened.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QByteArray>
#include <QFile>
#include <QTemporaryDir>

#include "common/FileAccess.h"
#include "common/UserSettings.h"
#include "project/PasswordVault.h"

using namespace vantrel;

namespace {

// Members initialise in declaration order, so the temporary directory exists before keyFile is
// built from it, and keyFile before the vault that uses it. The key's two folders do not exist
// yet, so the vault has to create them itself.
class VaultTest : public ::testing::Test {
 protected:
  QTemporaryDir dir;
  QString keyFile = dir.filePath(QStringLiteral("config/app/project.key"));
  TPasswordVault vault{keyFile};
};

TEST_F(VaultTest, SealedPasswordsOpenAgainAndHideTheirText) {
  // The inputs cover non-ASCII and XML-special characters, a single blank, and a password that
  // already begins with the sealed prefix. Even that last one must be sealed again and must open
  // back to exactly the typed text.
  for (const QString& password : {QStringLiteral("secret"), QStringLiteral("口令&<\"'"), QStringLiteral(" "),
                                  TPasswordVault::kSealedPrefix + QStringLiteral("x")}) {
    const QString sealed = vault.Seal(password);
    EXPECT_TRUE(TPasswordVault::IsSealed(sealed)) << sealed.toStdString();
    // Only the part after the prefix is searched, so a prefix that happens to share characters
    // with a password cannot make this check fail.
    EXPECT_FALSE(sealed.mid(TPasswordVault::kSealedPrefix.size()).contains(password));
    EXPECT_NE(vault.Seal(password), sealed) << "each seal uses a fresh nonce";
    EXPECT_EQ(vault.Open(sealed), password);
  }
}

TEST_F(VaultTest, KeyFileIsMadeOnFirstSealReadableByTheUserAlone) {
  // An empty password seals to an empty value, and a value without the prefix opens as itself.
  // Neither call may create the key file, which the next check confirms.
  EXPECT_EQ(vault.Seal(QString()), QString());
  EXPECT_EQ(vault.Open(QStringLiteral("clear text")), QStringLiteral("clear text"));
  EXPECT_FALSE(QFile::exists(keyFile)) << "no key is made before a password is sealed";

  vault.Seal(QStringLiteral("pw"));
  struct stat info {};
  ASSERT_EQ(::stat(QFile::encodeName(keyFile).constData(), &info), 0);
  // Only the owner's read and write bits may be set, and the key is 32 bytes long.
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  EXPECT_EQ(info.st_size, 32);
}

TEST_F(VaultTest, ValuesThatCannotBeOpenedGiveNothing) {
  const QString sealed = vault.Seal(QStringLiteral("pw"));
  QTemporaryDir otherDir;
  // A vault with its own key file in another temporary folder stands for another user account.
  // Before its first Seal that file does not exist; after it, the file holds a different key.
  const TPasswordVault otherAccount(otherDir.filePath(QStringLiteral("project.key")));
  EXPECT_EQ(otherAccount.Open(sealed), std::nullopt) << "no key at all";
  otherAccount.Seal(QStringLiteral("makes that account's key"));
  EXPECT_EQ(otherAccount.Open(sealed), std::nullopt) << "another key";

  QString tampered = sealed;
  // Flips one character near the end between 'A' and 'B', so the character always changes whatever
  // it was. Opening the result must then fail rather than give altered text.
  tampered[tampered.size() - 3] =
      tampered[tampered.size() - 3] == QLatin1Char('A') ? QLatin1Char('B') : QLatin1Char('A');
  // The prefix with nothing after it, the prefix with characters that are no sealed payload, and a
  // sealed value cut short by 8 characters must all open to nothing.
  for (const QString& value : {tampered, TPasswordVault::kSealedPrefix,
                               TPasswordVault::kSealedPrefix + QStringLiteral("!!"), sealed.left(sealed.size() - 8)})
    EXPECT_EQ(vault.Open(value), std::nullopt) << value.toStdString();
}

TEST_F(VaultTest, FoldersAreMadeForTheUserAloneWhateverTheUmask) {
  // With umask 0, no bits are removed from the modes the vault asks for, so 0700 can only come
  // from the vault choosing it. The old umask is restored straight after, so other tests are not
  // affected.
  const mode_t old = ::umask(0);
  vault.Seal(QStringLiteral("pw"));
  ::umask(old);
  for (const char* folder : {"config", "config/app"}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(dir.filePath(QString::fromLatin1(folder))).constData(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

TEST(UserSettings, TheProgramsFolderIsTheUsersAloneEvenWhenTheSettingsComeFirst) {
  // The settings file may be written before the key exists; the folder it
  // shares with the profile file is still the user's alone.
  QTemporaryDir home;
  // XDG_CONFIG_HOME and the application name are redirected so the settings land in the temporary
  // home. Both are restored before the checks, so a failed ASSERT cannot leave them changed.
  const QByteArray before = qgetenv("XDG_CONFIG_HOME");
  qputenv("XDG_CONFIG_HOME", QFile::encodeName(home.filePath(QStringLiteral("config"))));
  const QString name = QCoreApplication::applicationName();
  QCoreApplication::setApplicationName(QStringLiteral("vantrel-search"));
  const mode_t old = ::umask(0);
  {
    // The inner block ends the settings object's life right after sync, so the file and its
    // folders are written before they are inspected.
    TUserSettings settings;
    settings.setValue(QStringLiteral("probe"), 1);
    settings.sync();
  }
  ::umask(old);
  qputenv("XDG_CONFIG_HOME", before);
  QCoreApplication::setApplicationName(name);
  for (const QString& folder : {QStringLiteral("config"), QStringLiteral("config/vantrel-search")}) {
    struct stat info {};
    ASSERT_EQ(::stat(QFile::encodeName(home.filePath(folder)).constData(), &info), 0) << folder.toStdString();
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder.toStdString();
  }
}

TEST_F(VaultTest, KeyFileThatOthersCanReachIsNeverUsed) {
  const QString sealed = vault.Seal(QStringLiteral("pw"));
  // Readable or writable by the group or others: refused with its reason.
  for (const mode_t mode : {0644, 0620, 0604, 0602}) {
    SCOPED_TRACE(mode);
    ASSERT_EQ(::chmod(QFile::encodeName(keyFile).constData(), mode), 0);
    try {
      vault.Seal(QStringLiteral("pw"));
      ADD_FAILURE() << "sealed with a key others can reach";
    } catch (const TFileError& e) {
      EXPECT_TRUE(e.Text().contains(QStringLiteral("不使用它"))) << e.what();
    }
    QString problem;
    EXPECT_EQ(vault.Open(sealed, &problem), std::nullopt);
    EXPECT_TRUE(problem.contains(QStringLiteral("不使用它"))) << problem.toStdString();
  }
  // A FIFO in the key's place is refused at once instead of blocking.
  ASSERT_TRUE(QFile::remove(keyFile));
  // Opening a FIFO for reading would wait for a writer. The test only returns if the vault refuses
  // it without opening it that way.
  ASSERT_EQ(::mkfifo(QFile::encodeName(keyFile).constData(), 0600), 0);
  EXPECT_THROW(vault.Seal(QStringLiteral("pw")), TFileError);
  EXPECT_EQ(vault.Open(sealed), std::nullopt);
}

TEST_F(VaultTest, DamagedKeyFileStopsSealingWithAnError) {
  vault.Seal(QStringLiteral("pw"));
  QFile key(keyFile);
  ASSERT_TRUE(key.open(QIODevice::WriteOnly | QIODevice::Truncate));
  // Five bytes replace the 32-byte key, so the next Seal must fail instead of using a short key.
  key.write("short");
  key.close();
  EXPECT_THROW(vault.Seal(QStringLiteral("pw")), TFileError);
}

}  // namespace
