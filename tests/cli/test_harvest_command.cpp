// vantrel-harvest against the loopback stand-ins: the rows it writes are the
// window's, its exit codes, and Ctrl+C once and twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include "cli/HarvestCommand.h"
#include "project/ProjectFile.h"
#include "search/CodePage.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunCommand(const std::vector<std::string>& args, const TStandIns& standIns, const THarvestInterrupts& interrupts) {
  std::ostringstream out, err;
  Outcome o;
  o.status = RunHarvestCommand(args, out, err, interrupts, StandInHooks(standIns).http);
  o.out = out.str();
  o.err = err.str();
  return o;
}

// A "$" list line with the address in the table's address column.
std::string ListLine(const std::string& address) { return "$$$" + address + "$$$$$$$$$\r\n"; }

}  // namespace

TEST(HarvestCommand, WritesTheRowsTheWindowGets) {
  TStandInOptions options;
  options.hits = {2, 0, 3};
  options.keyword = "vantrel go";
  TStandIns standIns(options);
  // The worker as the window starts it.
  auto channel = std::make_shared<TNoticeChannel>();
  THttpSearchThread::Start(channel, 1129, 1, 3, 1, 2, "vantrel go", StandInHooks(standIns));
  const SearchLog window = CollectSearch(channel);
  ASSERT_EQ(window.results.size(), 4u);
  std::string expected;
  for (const auto& [address, n] : window.results) expected += ListLine(address);

  THarvestInterrupts none;
  for (const char* connections : {"1", "8"}) {
    SCOPED_TRACE(connections);
    const Outcome o = RunCommand({"--site", "1129", "--keys", "vantrel go", "--last", "2", "--connections", connections},
                          standIns, none);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, expected);
    EXPECT_NE(o.err.find("pages searched 2, links checked 6, pages found 4, requests failed 0"), std::string::npos)
        << o.err;
  }
  const Outcome csv = RunCommand({"--site", "1129", "--keys", "vantrel go", "--last", "1", "--format", "csv"}, standIns, none);
  EXPECT_EQ(csv.out, "1,\"vantrel go\",\"百度知道\",\"" + window.results[0].first + "\"\r\n2,\"vantrel go\",\"百度知道\",\"" +
                         window.results[1].first + "\"\r\n");
}

TEST(HarvestCommand, KeywordFileRunsABatchWithoutRepeatedAddresses) {
  TStandInOptions options;
  options.hits = {1, 1};
  options.keyword = "vantrel go";
  TStandIns standIns(options);
  const std::string file = ::testing::TempDir() + "keys.txt";
  std::ofstream(file) << "vantrel\r\n\r\ngo\r\n";
  THarvestInterrupts none;
  const Outcome o = RunCommand({"--site", "1128,1129", "--keys-file", file, "--last", "1", "--freq", "1"}, standIns, none);
  EXPECT_EQ(o.status, 0) << o.err;
  // Both keywords find the same two pages on each service: four rows, four
  // duplicates.
  std::string expected;
  for (int32_t code : {1128, 1129})
    for (int link : {0, 1}) expected += ListLine(TStandIns::ResultAddress(code, 0, link));
  EXPECT_EQ(o.out, expected);
  EXPECT_NE(o.err.find("duplicates 4"), std::string::npos) << o.err;
}

TEST(HarvestCommand, ArgumentErrorsExitWithTwo) {
  TStandIns standIns;
  THarvestInterrupts none;
  for (const std::vector<std::string>& args : std::vector<std::vector<std::string>>{
           {},
           {"--keys", "x"},
           {"--site", "1130", "--keys", "x"},
           {"--site", "1129", "--keys", "x", "--start", "one"},
           {"--site", "1129", "--keys", "x", "--connections", "17"},
           {"--site", "1129", "--keys", "x", "--format", "xml"},
           {"--site", "1129", "--keys-file", "/nonexistent/keys"},
           {"--site", "1129", "--keys", "x", "--project", "/nonexistent/p.xml"},
           {"--site", "1129", "--keys", "x", "--bogus"},
       }) {
    const Outcome o = RunCommand(args, standIns, none);
    EXPECT_EQ(o.status, 2) << ::testing::PrintToString(args);
    EXPECT_NE(o.err.find("vantrel-harvest: "), std::string::npos);
    EXPECT_TRUE(o.out.empty());
  }
  EXPECT_TRUE(standIns.Requests().empty());
  const Outcome help = RunCommand({"--site", "1129", "--help"}, standIns, none);
  EXPECT_EQ(help.status, 0);
  EXPECT_EQ(help.out.rfind("usage: vantrel-harvest --site", 0), 0u) << help.out;
}

// Waits up to ten seconds until the process `pid` catches `signal`.
bool WaitUntilCatching(pid_t pid, int signal) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (std::chrono::steady_clock::now() < deadline) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);)
      if (line.rfind("SigCgt:", 0) == 0 && (std::stoull(line.substr(7), nullptr, 16) >> (signal - 1)) & 1) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

TEST(HarvestCommand, CtrlCOnceStopsAfterThePageTwiceAbandonsIt) {
  // The program itself: a long interval before the first page, cut short
  // by Ctrl+C; the page is still searched (it fails: no network here) and
  // the program exits with 1. Twice, it exits at once.
  for (int presses : {1, 2}) {
    SCOPED_TRACE(presses);
    int errPipe[2];
    ASSERT_EQ(pipe(errPipe), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      dup2(errPipe[1], 2);
      const int devNull = open("/dev/null", O_WRONLY);
      dup2(devNull, 1);
      execl(VANTREL_HARVEST_PROGRAM, VANTREL_HARVEST_PROGRAM, "--site", "1129", "--keys", "x", "--interval", "600000",
            "--last", "1", static_cast<char*>(nullptr));
      _exit(127);
    }
    close(errPipe[1]);
    // Ctrl+C only once the program catches it (its SigCgt mask in /proc
    // holds SIGINT): a slow start, under a sanitizer or load, would
    // otherwise take the signal's default action and end the program.
    ASSERT_TRUE(WaitUntilCatching(pid, SIGINT));
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const auto sent = std::chrono::steady_clock::now();
    for (int i = 0; i < presses; ++i) kill(pid, SIGINT);
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(presses == 2 ? 1 : 40));
    std::string err;
    char buffer[512];
    for (ssize_t n; (n = read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<size_t>(n));
    close(errPipe[0]);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 1) << err;
    EXPECT_NE(err.find("stopped: pages searched"), std::string::npos) << err;
  }
}

TEST(HarvestCommand, ProjectFileGivesTheSettingsAndOptionsOverrideThem) {
  TStandInOptions options;
  options.hits = {2, 0, 3};
  options.keyword = "vantrel go";
  TStandIns standIns(options);
  TProjectFields fields;
  fields.SearchUrl = 2;  // the answers service
  fields.SearchKeys = QStringLiteral("vantrel go");
  fields.StartPage = QStringLiteral("1");
  fields.KeysCount = QStringLiteral("3");
  fields.SearchInterval = QStringLiteral("1");
  fields.SearchPageCount = QStringLiteral("3");
  fields.Connections = QStringLiteral("4");
  const std::string file = ::testing::TempDir() + "harvest.vxp";
  SaveProjectFile(QString::fromStdString(file), fields, TPasswordVault(QString::fromStdString(::testing::TempDir() + "key")));
  THarvestInterrupts none;
  const Outcome o = RunCommand({"--project", file, "--last", "1"}, standIns, none);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, ListLine(TStandIns::ResultAddress(1129, 0, 0)) + ListLine(TStandIns::ResultAddress(1129, 0, 2)));
  EXPECT_NE(o.err.find("pages searched 1,"), std::string::npos) << o.err;
}
