// vantrel-harvest against the loopback stand-ins: the rows it writes are the
// window's, its exit codes, and Ctrl+C once and twice.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <thread>

#include "cli/HarvestCommand.h"
#include "project/ProjectFile.h"
#include "search/CodePage.h"
#include "search/ProfileFile.h"
#include "tests/support/SearchRun.h"
#include "tests/support/StandIns.h"
#include "tests/support/TodayStandIn.h"

#include <sys/stat.h>

using namespace vantrel;
using namespace vantrel::test;

namespace {

struct Outcome {
  int status = -1;
  std::string out;
  std::string err;
};

Outcome RunCommand(const std::vector<std::string>& args, const TStandIns& standIns,
                   const THarvestInterrupts& interrupts) {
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
    const Outcome o = RunCommand(
        {"--site", "1129", "--keys", "vantrel go", "--last", "2", "--connections", connections}, standIns, none);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, expected);
    EXPECT_NE(o.err.find("pages searched 2, links checked 6, pages found 4, requests failed 0"), std::string::npos)
        << o.err;
  }
  const Outcome csv =
      RunCommand({"--site", "1129", "--keys", "vantrel go", "--last", "1", "--format", "csv"}, standIns, none);
  EXPECT_EQ(csv.out, "\"序号\",\"关键字\",\"网站\",\"相关URL\"\r\n1,\"vantrel go\",\"百度知道\",\"" +
                         window.results[0].first + "\"\r\n2,\"vantrel go\",\"百度知道\",\"" + window.results[1].first +
                         "\"\r\n");
}

TEST(HarvestCommand, KeywordFileRunsABatchWithoutRepeatedAddresses) {
  TStandInOptions options;
  options.hits = {1, 1};
  options.keyword = "vantrel go";
  TStandIns standIns(options);
  const std::string file = ::testing::TempDir() + "keys.txt";
  std::ofstream(file) << "vantrel\r\n\r\ngo\r\n";
  THarvestInterrupts none;
  const Outcome o =
      RunCommand({"--site", "1128,1129", "--keys-file", file, "--last", "1", "--freq", "1"}, standIns, none);
  EXPECT_EQ(o.status, 0) << o.err;
  // Both keywords find the same two pages on each service: four rows, four
  // duplicates.
  std::string expected;
  for (int32_t code : {1128, 1129})
    for (int link : {0, 1}) expected += ListLine(TStandIns::ResultAddress(code, 0, link));
  EXPECT_EQ(o.out, expected);
  EXPECT_NE(o.err.find("duplicates 4"), std::string::npos) << o.err;
}

// Not one list page answered is no search that found nothing: the command
// says so and exits with its own status; an empty answer still ends with 0.
TEST(HarvestCommand, ASearchThatReachesNoListPageExitsWithItsOwnStatus) {
  TStandInOptions options;
  options.hits = {0, 0};
  TStandIns standIns(options);
  THarvestInterrupts none;
  const Outcome empty = RunCommand({"--site", "1129", "--keys", "x", "--last", "2"}, standIns, none);
  EXPECT_EQ(empty.status, 0) << empty.err;

  // Every connection to a service host is refused.
  const TRefusingPort refusing;
  THttpClientOptions http = StandInHooks(standIns).http;
  http.connectTo = refusing.Redirect(http.connectTo);
  std::ostringstream out, err;
  EXPECT_EQ(RunHarvestCommand({"--site", "1129", "--keys", "x", "--last", "2"}, out, err, none, http),
            kHarvestUnreachable)
      << err.str();
  EXPECT_NE(err.str().find("not one result-list page could be fetched"), std::string::npos) << err.str();
  EXPECT_NE(err.str().find("pages searched 2"), std::string::npos) << err.str();
  EXPECT_TRUE(out.str().empty());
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
           // What the window refuses: no hang, no endless wait, no pn=-10.
           {"--site", "1129", "--keys", "x", "--interval", "-1"},
           {"--site", "1129", "--keys", "x", "--interval", "2147483647"},
           {"--site", "1129", "--keys", "x", "--start", "-5"},
           {"--site", "1129", "--keys", "x", "--start", "0"},
           {"--site", "1129", "--keys", "x", "--last", "0"},
           // A keyword "file" without end is refused at its bound.
           {"--site", "1129", "--keys-file", "/dev/zero"},
           {"--site", "1129", "--keys", "x", "--proxy", "ftp://proxy.example:21"},
           {"--site", "3999", "--keys", "x"},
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
    // Twice: the program leaves without the page; the bound leaves room for
    // a sanitizer's exit (over a second under ThreadSanitizer) but not for
    // the page's interval of ten minutes.
    EXPECT_LT(std::chrono::steady_clock::now() - sent, std::chrono::seconds(presses == 2 ? 10 : 40));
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
  fields.Settings.SearchInterval = QStringLiteral("1");
  fields.Settings.SearchPageCount = QStringLiteral("3");
  fields.Settings.Connections = QStringLiteral("4");
  const std::string file = ::testing::TempDir() + "harvest.vxp";
  SaveProjectFile(QString::fromStdString(file), fields,
                  TPasswordVault(QString::fromStdString(::testing::TempDir() + "key")));
  THarvestInterrupts none;
  const Outcome o = RunCommand({"--project", file, "--last", "1"}, standIns, none);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, ListLine(TStandIns::ResultAddress(1129, 0, 0)) + ListLine(TStandIns::ResultAddress(1129, 0, 2)));
  EXPECT_NE(o.err.find("pages searched 1,"), std::string::npos) << o.err;
}

namespace {

// `viaProxyOnly`: the service's names are not mapped to loopback; only a
// proxy knows where the stand-ins are.
Outcome RunToday(const std::vector<std::string>& args, const TTodayStandIn& standIn, const std::string& input = {},
                 bool viaProxyOnly = false) {
  THttpClientOptions http;
  if (!viaProxyOnly) http.connectTo = standIn.ConnectTo();
  http.caFile = standIn.CaFile();
  http.connectTimeoutMs = 2000;
  http.idleTimeoutMs = 5000;
  std::ostringstream out, err;
  std::istringstream in(input);
  THarvestInterrupts none;
  Outcome o;
  o.status = RunHarvestCommand(args, out, err, none, http, in);
  o.out = out.str();
  o.err = err.str();
  return o;
}

std::string ListOf(const std::vector<std::string>& addresses) {
  std::string out;
  for (const std::string& a : addresses) out += ListLine(a);
  return out;
}

// The user's profile file for the life of the object, owned by the user
// and writable by nobody else.
struct TUserProfiles {
  explicit TUserProfiles(const std::string& text) {
    MakePrivateFolder(UserConfigFolder());
    std::ofstream(UserProfileFilePath(), std::ios::binary | std::ios::trunc) << text;
    ::chmod(UserProfileFilePath().c_str(), 0600);
  }
  ~TUserProfiles() { std::remove(UserProfileFilePath().c_str()); }
};

constexpr const char* kUserProfiles = R"({"profiles": [
  {"siteCode": 3001, "name": "我的搜索", "scheme": "https", "host": "www.baidu.com",
   "queryTemplate": "/s?wd=${Keys}&pn=${Page}", "keysInAddress": "utf8", "percentEncodeKeys": true,
   "listIsUtf8": true, "areaMarker": "id=\"content_left\"", "tolerantScan": true, "itemStart": "<h3",
   "itemEnd": "</a>", "keepPattern": "^https?://", "viaRedirect": true,
   "redirectKinds": ["locationHeader", "scriptLocation", "metaRefresh"], "keysInCount": "utf8"},
  {"siteCode": 2127, "areaMarker": "id=\"nothing-here\""}
]})";

// Runs vantrel-harvest itself with `args`; its standard output goes to
// `out`, its standard error to `err` when given. Returns its exit status
// (-1 when it did not exit).
int RunProgram(const std::vector<std::string>& args, std::string& out, std::string* err = nullptr) {
  int outPipe[2];
  if (pipe(outPipe) != 0) return -1;
  const std::string errFile = ::testing::TempDir() + "harvest-stderr.txt";
  const pid_t pid = fork();
  if (pid == 0) {
    dup2(outPipe[1], 1);
    const int errFd = err ? open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600) : open("/dev/null", O_WRONLY);
    dup2(errFd, 2);
    std::vector<char*> argv = {const_cast<char*>(VANTREL_HARVEST_PROGRAM)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(VANTREL_HARVEST_PROGRAM, argv.data());
    _exit(127);
  }
  close(outPipe[1]);
  char buffer[4096];
  for (ssize_t n; (n = read(outPipe[0], buffer, sizeof buffer)) > 0;) out.append(buffer, static_cast<size_t>(n));
  close(outPipe[0]);
  int status = 0;
  waitpid(pid, &status, 0);
  if (err) {
    std::ifstream in(errFile, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    *err = text.str();
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(HarvestCommand, TodaysWebSearchByItsCodeAtOneAndEightConnections) {
  TTodayStandIn standIn;
  const std::string expected = ListOf(TTodayStandIn::Expected(0)) + ListOf(TTodayStandIn::Expected(10));
  for (const char* connections : {"1", "8"}) {
    SCOPED_TRACE(connections);
    const Outcome o =
        RunToday({"--site", "2127", "--keys", "vantrel", "--last", "2", "--connections", connections}, standIn);
    EXPECT_EQ(o.status, 0) << o.err;
    EXPECT_EQ(o.out, expected);
  }
  for (const TestRequest& r : standIn.SearchRequests()) EXPECT_EQ(r.headers.at("user-agent"), kBrowserUserAgent);
  // The output names the service as its profile does.
  const Outcome json = RunToday({"--site", "2127", "--keys", "vantrel", "--last", "1", "--format", "jsonl"}, standIn);
  EXPECT_EQ(json.out.substr(0, json.out.find('\n')),
            "{\"n\":1,\"keyword\":\"vantrel\",\"site\":2127,\"service\":\"百度搜索 今日网页\",\"address\":\"" +
                TTodayStandIn::Expected(0)[0] + "\"}");
  // Several codes, one of them a present-day one: a batch over both.
  TTodayStandIn batchStandIn;
  const Outcome batch = RunToday({"--site", "2127,2127", "--keys", "vantrel", "--last", "1"}, batchStandIn);
  EXPECT_EQ(batch.status, 0) << batch.err;
  EXPECT_EQ(batch.out, ListOf(TTodayStandIn::Expected(0)));
  // Keywords on standard input, as typed.
  TTodayStandIn stdinStandIn("한국");
  const Outcome piped = RunToday({"--site", "2127", "--keys-file", "-", "--last", "1"}, stdinStandIn, "한국\n");
  EXPECT_EQ(piped.status, 0) << piped.err;
  EXPECT_EQ(piped.out, ListOf(TTodayStandIn::Expected(0)));
  EXPECT_EQ(stdinStandIn.SearchRequests().front().target.rfind("/s?wd=%ED%95%9C%EA%B5%AD&", 0), 0u);
}

TEST(HarvestCommand, TodaysWebSearchThroughAnHttpsProxy) {
  // The proxy is reached over TLS (its certificate from the test CA) and
  // alone knows where the service is: the same rows as directly.
  TTodayStandIn standIn;
  TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort(), {}, true);
  const Outcome o = RunToday({"--site", "2127", "--keys", "vantrel", "--last", "2", "--connections", "4", "--proxy",
                              "https://127.0.0.1:" + std::to_string(proxy.port())},
                             standIn, {}, true);
  EXPECT_EQ(o.status, 0) << o.err;
  EXPECT_EQ(o.out, ListOf(TTodayStandIn::Expected(0)) + ListOf(TTodayStandIn::Expected(10)));
  const std::vector<std::string> hosts = proxy.Hosts();
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.baidu.com"), hosts.end());
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.example.com"), hosts.end());
}

TEST(HarvestCommand, AUserProfileAndAnOverrideFromTheUsersFile) {
  TTodayStandIn standIn;
  const TUserProfiles file(kUserProfiles);
  const Outcome mine = RunToday({"--site", "3001", "--keys", "vantrel", "--last", "1"}, standIn);
  EXPECT_EQ(mine.status, 0) << mine.err;
  EXPECT_EQ(mine.out, ListOf(TTodayStandIn::Expected(0)));
  // The override of 2127's result area is used: nothing is found there.
  const Outcome overridden = RunToday({"--site", "2127", "--keys", "vantrel", "--last", "1"}, standIn);
  EXPECT_EQ(overridden.status, 0) << overridden.err;
  EXPECT_EQ(overridden.out, "");
  EXPECT_NE(overridden.err.find("links checked 0"), std::string::npos) << overridden.err;
  // The output names a present-day or user service as its profile does.
  const Outcome csv = RunToday({"--site", "3001", "--keys", "vantrel", "--last", "1", "--format", "csv"}, standIn);
  EXPECT_EQ(csv.out,
            "\"序号\",\"关键字\",\"网站\",\"相关URL\"\r\n"
            "1,\"vantrel\",\"我的搜索\",\"" +
                TTodayStandIn::Expected(0)[0] +
                "\"\r\n"
                "2,\"vantrel\",\"我的搜索\",\"" +
                TTodayStandIn::Expected(0)[1] + "\"\r\n");
  const Outcome list = RunToday({"--list-sites"}, standIn);
  EXPECT_EQ(list.status, 0);
  EXPECT_NE(list.out.find("2127\thttps://www.baidu.com (百度搜索 今日网页)\n"), std::string::npos) << list.out;
  EXPECT_NE(list.out.find("3001\thttps://www.baidu.com (我的搜索)\n"), std::string::npos) << list.out;
}

TEST(HarvestCommand, AVerificationWritesTheRowsSoFarAndExitsWithItsOwnStatus) {
  for (const auto kind : {TTodayStandIn::Block::Redirect, TTodayStandIn::Block::Page}) {
    TTodayStandIn standIn;
    standIn.BlockList(10, kind);
    const Outcome o = RunToday({"--site", "2127", "--keys", "vantrel", "--last", "3"}, standIn);
    EXPECT_EQ(o.status, kHarvestBlocked) << o.err;
    EXPECT_EQ(o.out, ListOf(TTodayStandIn::Expected(0)));
    EXPECT_NE(o.err.find("asked for a verification (服务要求验证) instead of the page "
                         "https://www.baidu.com/s?wd=vantrel&pn=10&ie=utf-8"),
              std::string::npos)
        << o.err;
    EXPECT_NE(o.err.find("paused: pages searched 1,"), std::string::npos) << o.err;
  }
}

TEST(HarvestCommand, TheProgramFindsAUserProfileAndReachesItThroughAProxy) {
  // The program itself, with its own profile files: the user's profile
  // names a plain-HTTP service that only the proxy can reach.
  TTodayStandIn standIn("vantrel", false);
  TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort(), "www.baidu.com");
  std::string profiles = kUserProfiles;
  profiles.replace(profiles.find("\"https\""), 7, "\"http\"");
  const TUserProfiles file(profiles);
  auto run = [](const std::vector<std::string>& args, std::string& out) { return RunProgram(args, out); };
  std::string sites;
  EXPECT_EQ(run({"--list-sites"}, sites), 0);
  EXPECT_NE(sites.find("3001\thttp://www.baidu.com (我的搜索)\n"), std::string::npos) << sites;
  EXPECT_NE(sites.find("2130\thttps://www.sogou.com (搜狗搜索 今日网页)\n"), std::string::npos) << sites;
  std::string rows;
  EXPECT_EQ(run({"--site", "3001", "--keys", "vantrel", "--last", "1", "--proxy",
                 "http://127.0.0.1:" + std::to_string(proxy.port())},
                rows),
            0);
  EXPECT_EQ(rows, ListOf(TTodayStandIn::Expected(0)));
  const std::vector<std::string> hosts = proxy.Hosts();
  EXPECT_NE(std::find(hosts.begin(), hosts.end(), "www.example.com"), hosts.end());
}

// --- batches kept in a project file -------------------------------------------------

namespace {

// Stand-ins whose answers-service list pages depend on the keyword
// ("kwN"): links 0 and 1 are the keyword's own, link 2 leads to a page of
// the keyword before, which is listed already. The runs count no keyword
// (--freq 0): every link is a result.
TStandInOptions KeywordPages() {
  TStandInOptions options;
  options.listPage = [](const TestRequest& r) -> std::optional<std::string> {
    const size_t kw = r.target.find("kw");
    const size_t pn = r.target.find("&pn=");
    if (kw == std::string::npos || pn == std::string::npos) return std::nullopt;
    const long keyword = std::strtol(r.target.c_str() + kw + 2, nullptr, 10);
    const long page = std::strtol(r.target.c_str() + pn + 4, nullptr, 10);
    std::string body = "<html><body><div class=\"list\">\n";
    for (long link : {0L, 1L, 2L}) {
      const long id = (link == 2 ? keyword - 1 : keyword) * 10000 + page * 10 + (link == 2 ? 0 : link);
      body += "<dl class=\"result-item\"><dt><a href=\"http://zhidao.baidu.com/question/" + std::to_string(id) +
              ".html\" target=\"_blank\">q</a></dt></dl>\n";
    }
    return body + "</div></body></html>\n";
  };
  return options;
}

std::string KeywordFile(const std::string& name, int count) {
  const std::string file = ::testing::TempDir() + name;
  std::ofstream keys(file, std::ios::binary);
  for (int k = 1; k <= count; ++k) keys << "kw" << k << "\r\n";
  return file;
}

std::string Slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

}  // namespace

TEST(HarvestCommand, ProjectBatchGoesOnAfterItsEndAndOutputIsAppendedNeverEmptied) {
  TStandIns standIns(KeywordPages());
  const std::string keys = KeywordFile("five.txt", 5);
  const std::string project = ::testing::TempDir() + "kept.vxp";
  const std::string out = ::testing::TempDir() + "kept.jsonl";
  std::remove(project.c_str());
  const std::vector<std::string> args = {"--project", project, "--keys-file", keys, "--site",   "1129",  "--last", "2",
                                         "--freq",    "0",     "--interval",  "0",  "--format", "jsonl", "--out",  out};
  THarvestInterrupts none;
  const Outcome first = RunCommand(args, standIns, none);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string full = Slurp(out);
  // Five keywords, two pages each, three links a page; the third link of
  // every page but the first keyword's repeats the keyword before.
  EXPECT_EQ(std::count(full.begin(), full.end(), '\n'), 22);
  EXPECT_EQ(full.substr(0, full.find('\n') + 1),
            "{\"n\":1,\"keyword\":\"kw1\",\"site\":1129,\"service\":\"百度知道\",\"address\":"
            "\"http://zhidao.baidu.com/question/10000.html\"}\n");
  EXPECT_NE(full.find("{\"n\":22,\"keyword\":\"kw5\""), std::string::npos) << full;
  // The project keeps the batch and its rows, which the window shows.
  TProjectFields fields;
  TProjectReadNotes notes;
  LoadProjectFile(QString::fromStdString(project), fields, TPasswordVault(), notes);
  EXPECT_EQ(fields.BatchRun.Keys.size(), 5);
  EXPECT_EQ(fields.BatchRun.ResumeKeyword, 5);
  ASSERT_TRUE(fields.Table);
  EXPECT_EQ(fields.Table->Rows.size(), 22u);
  EXPECT_EQ(fields.Table->Origins[21], (TRowOrigin{"kw5", 1129}));

  // The same command again: nothing is searched, the output is as it was.
  const size_t requests = standIns.Requests().size();
  const Outcome again = RunCommand(args, standIns, none);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(standIns.Requests().size(), requests);
  EXPECT_EQ(Slurp(out), full);

  // An output cut short (a write the kill interrupted) is completed; one
  // holding something else is left alone with an error.
  std::ofstream(out, std::ios::binary) << full.substr(0, full.size() / 2);
  EXPECT_EQ(RunCommand(args, standIns, none).status, 0);
  EXPECT_EQ(Slurp(out), full);
  std::ofstream(out, std::ios::binary) << "precious\n";
  const Outcome foreign = RunCommand(args, standIns, none);
  EXPECT_EQ(foreign.status, 2);
  EXPECT_NE(foreign.err.find("holds other results"), std::string::npos) << foreign.err;
  EXPECT_EQ(Slurp(out), "precious\n");

  // A table of the window's (an imported row) is never replaced.
  TProjectFields imported = fields;
  imported.BatchRun = {};
  imported.Table->Rows.SetCell(0, 2, "mail@imported.cn");
  const std::string windowProject = ::testing::TempDir() + "window.vxp";
  SaveProjectFile(QString::fromStdString(windowProject), imported, TPasswordVault());
  const Outcome refused =
      RunCommand({"--project", windowProject, "--keys-file", keys, "--site", "1129", "--out", out}, standIns, none);
  EXPECT_EQ(refused.status, 2);
  EXPECT_NE(refused.err.find("holds rows that a new batch would replace"), std::string::npos) << refused.err;
  TProjectFields after;
  LoadProjectFile(QString::fromStdString(windowProject), after, TPasswordVault(), notes);
  EXPECT_EQ(after.Table, imported.Table);

  // Another keyword file starts a new batch in the project: a new output.
  const Outcome other = RunCommand({"--project", project, "--keys-file", KeywordFile("two.txt", 2), "--last", "1",
                                    "--freq", "0", "--interval", "0", "--format", "csv", "--out", out},
                                   standIns, none);
  EXPECT_EQ(other.status, 0) << other.err;
  EXPECT_EQ(Slurp(out),
            "\"序号\",\"关键字\",\"网站\",\"相关URL\"\r\n"
            "1,\"kw1\",\"百度知道\",\"http://zhidao.baidu.com/question/10000.html\"\r\n"
            "2,\"kw1\",\"百度知道\",\"http://zhidao.baidu.com/question/10001.html\"\r\n"
            "3,\"kw1\",\"百度知道\",\"http://zhidao.baidu.com/question/0.html\"\r\n"
            "4,\"kw2\",\"百度知道\",\"http://zhidao.baidu.com/question/20000.html\"\r\n"
            "5,\"kw2\",\"百度知道\",\"http://zhidao.baidu.com/question/20001.html\"\r\n");
}

// The program killed at random moments of a 300-keyword batch and started
// again with the same command until it ends: its output is, byte for byte,
// that of a run that was never interrupted.
TEST(HarvestCommand, ProjectBatchKilledAtRandomMomentsEndsAsAnUninterruptedRun) {
  TStandIns standIns(KeywordPages());
  const std::string dir = ::testing::TempDir();
  const std::string connectTo = dir + "connect-to.txt";
  {
    std::ofstream entries(connectTo);
    for (const std::string& entry : standIns.ConnectTo()) entries << entry << "\n";
  }
  const std::string keys = KeywordFile("three-hundred.txt", 300);
  auto spawn = [&](const std::string& project, const std::string& out) {
    const pid_t pid = fork();
    if (pid == 0) {
      // The command's messages (its end summary counts failed requests) go
      // to a file beside the output, shown when a run ends otherwise.
      const int devNull = open("/dev/null", O_WRONLY);
      const int messages = open((out + ".err").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      dup2(devNull, 1);
      dup2(messages, 2);
      execl(HARVEST_VIA_STANDINS, HARVEST_VIA_STANDINS, connectTo.c_str(), "--project", project.c_str(), "--keys-file",
            keys.c_str(), "--site", "1129", "--last", "2", "--freq", "0", "--interval", "0", "--format", "csv", "--out",
            out.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  };
  auto waitFor = [](pid_t pid) {
    int status = 0;
    EXPECT_EQ(waitpid(pid, &status, 0), pid);
    return status;
  };
  for (const char* name : {"whole.vxp", "whole.csv", "killed.vxp", "killed.csv"}) std::remove((dir + name).c_str());

  const auto started = std::chrono::steady_clock::now();
  const int whole = waitFor(spawn(dir + "whole.vxp", dir + "whole.csv"));
  ASSERT_TRUE(WIFEXITED(whole) && WEXITSTATUS(whole) == 0) << whole;
  const auto runTime = std::chrono::steady_clock::now() - started;
  const std::string expected = Slurp(dir + "whole.csv");
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 6 + 299 * 2 * 2) << Slurp(dir + "whole.csv.err");

  auto listPages = [&] {
    const std::vector<TestRequest> requests = standIns.Requests();
    return std::count_if(requests.begin(), requests.end(),
                         [](const TestRequest& r) { return r.target.rfind("/search?", 0) == 0; });
  };
  const auto pagesBefore = listPages();
  ASSERT_EQ(pagesBefore, 300 * 2);
  // Kills spread over the run's length, until a run reaches its end.
  std::srand(static_cast<unsigned>(std::chrono::steady_clock::now().time_since_epoch().count()));
  const long spanMs =
      std::max<long>(20, static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(runTime).count() / 4));
  int kills = 0;
  for (int run = 0; run < 200; ++run) {
    const pid_t pid = spawn(dir + "killed.vxp", dir + "killed.csv");
    std::this_thread::sleep_for(std::chrono::milliseconds(5 + std::rand() % spanMs));
    kill(pid, SIGKILL);
    const int status = waitFor(pid);
    if (WIFSIGNALED(status)) {
      ++kills;
      continue;
    }
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status << Slurp(dir + "killed.csv.err");
    break;
  }
  EXPECT_GE(kills, 3);
  EXPECT_TRUE(Slurp(dir + "killed.csv") == expected) << "killed " << kills << " times\n"
                                                     << Slurp(dir + "killed.csv.err");
  // Each kill costs at most the list page it interrupted: every page done
  // before it was kept.
  EXPECT_LE(listPages() - pagesBefore, 300 * 2 + kills);
  std::cout << "killed " << kills << " times, " << listPages() - pagesBefore - 300 * 2
            << " list pages searched again\n";
}

// A batch kept in a project file that the service stops with its
// verification: the program itself, reaching a user's plain-HTTP service
// through a proxy. The project keeps the resume point at the blocked page,
// so that the batch goes on there (in the window once the check is
// cleared, or with the same command) and ends with the rows of a run that
// was never blocked.
TEST(HarvestCommand, ABlockedProjectBatchKeepsItsResumePointAtTheBlockedPage) {
  TTodayStandIn standIn("vantrel", false);
  TTestProxy proxy(standIn.SearchPort(), standIn.TargetPort(), "www.baidu.com");
  std::string profiles = kUserProfiles;
  profiles.replace(profiles.find("\"https\""), 7, "\"http\"");
  profiles.replace(profiles.find("\"keysInCount\": \"utf8\""), 21,
                   "\"keysInCount\": \"utf8\", \"blockLocation\": \"(?i)wappass|captcha\","
                   " \"blockMarkers\": [\"<title>百度安全验证</title>\"]");
  const TUserProfiles file(profiles);
  const std::string dir = ::testing::TempDir();
  const std::string keys = KeywordFile("blocked-keys.txt", 2);
  for (const char* name : {"blocked.vxp", "blocked.csv", "unblocked.vxp", "unblocked.csv"})
    std::remove((dir + name).c_str());
  auto args = [&](const std::string& name) {
    return std::vector<std::string>{"--project",   dir + name + ".vxp",
                                    "--keys-file", keys,
                                    "--site",      "3001",
                                    "--last",      "3",
                                    "--freq",      "0",
                                    "--interval",  "0",
                                    "--format",    "csv",
                                    "--out",       dir + name + ".csv",
                                    "--proxy",     "http://127.0.0.1:" + std::to_string(proxy.port())};
  };
  std::string out, err;
  ASSERT_EQ(RunProgram(args("unblocked"), out, &err), 0) << err;
  const std::string expected = Slurp(dir + "unblocked.csv");
  // Three pages of three rows for the first keyword; the second finds the same.
  ASSERT_EQ(std::count(expected.begin(), expected.end(), '\n'), 1 + 9) << expected;
  EXPECT_NE(expected.find("1,\"kw1\",\"我的搜索\",\"http://www.example.com/p0a\"\r\n"), std::string::npos) << expected;

  for (const auto kind : {TTodayStandIn::Block::Redirect, TTodayStandIn::Block::Page}) {
    SCOPED_TRACE(kind == TTodayStandIn::Block::Redirect ? "redirect" : "page");
    std::remove((dir + "blocked.vxp").c_str());
    std::remove((dir + "blocked.csv").c_str());
    standIn.BlockList(10, kind);
    EXPECT_EQ(RunProgram(args("blocked"), out, &err), kHarvestBlocked) << err;
    EXPECT_NE(err.find("instead of the page http://www.baidu.com/s?wd=kw1&pn=10\n"), std::string::npos) << err;
    // The rows of the first page are written and kept; the resume point is
    // the blocked (second) page of the first keyword.
    EXPECT_EQ(Slurp(dir + "blocked.csv"), expected.substr(0, expected.find("4,")));
    TProjectFields fields;
    TProjectReadNotes notes;
    LoadProjectFile(QString::fromStdString(dir + "blocked.vxp"), fields, TPasswordVault(), notes);
    EXPECT_EQ(fields.BatchRun.Keys.size(), 2);
    EXPECT_EQ(fields.BatchRun.ResumeKeyword, 0);
    EXPECT_EQ(fields.BatchRun.ResumeSite, 0);
    EXPECT_EQ(fields.BatchRun.ResumePage, 2);
    ASSERT_TRUE(fields.Table);
    EXPECT_EQ(fields.Table->Rows.size(), 3u);

    // Blocked again: the same point, nothing lost or added.
    EXPECT_EQ(RunProgram(args("blocked"), out, &err), kHarvestBlocked) << err;
    EXPECT_EQ(Slurp(dir + "blocked.csv"), expected.substr(0, expected.find("4,")));

    // Cleared: the batch goes on at the blocked page.
    standIn.BlockList(-1, TTodayStandIn::Block::None);
    const size_t before = standIn.SearchRequests().size();
    EXPECT_EQ(RunProgram(args("blocked"), out, &err), 0) << err;
    const std::vector<TestRequest> requests = standIn.SearchRequests();
    ASSERT_GT(requests.size(), before);
    EXPECT_EQ(requests[before].target, "http://www.baidu.com/s?wd=kw1&pn=10");
    EXPECT_EQ(Slurp(dir + "blocked.csv"), expected);
  }
}

// A keyword that code page 936 cannot write, in a batch kept in a project:
// the service gets it as typed, the output names it as typed, and the same
// command again finds its output whole.
TEST(HarvestCommand, AKeptBatchKeepsAKeywordOutsideCodePage936AsTyped) {
  TTodayStandIn standIn("한국");
  const std::string dir = ::testing::TempDir();
  const std::string keys = dir + "korean-keys.txt";
  std::ofstream(keys, std::ios::binary) << "한국\n";
  for (const char* name : {"korean.vxp", "korean.csv"}) std::remove((dir + name).c_str());
  const std::vector<std::string> args = {"--project", dir + "korean.vxp", "--keys-file", keys,       "--site",
                                         "2127",      "--last",           "1",           "--format", "csv",
                                         "--out",     dir + "korean.csv"};
  const Outcome first = RunToday(args, standIn);
  ASSERT_EQ(first.status, 0) << first.err;
  const std::string expected =
      "\"序号\",\"关键字\",\"网站\",\"相关URL\"\r\n"
      "1,\"한국\",\"百度搜索 今日网页\",\"" +
      TTodayStandIn::Expected(0)[0] +
      "\"\r\n"
      "2,\"한국\",\"百度搜索 今日网页\",\"" +
      TTodayStandIn::Expected(0)[1] + "\"\r\n";
  EXPECT_EQ(Slurp(dir + "korean.csv"), expected);
  EXPECT_EQ(standIn.SearchRequests().front().target.rfind("/s?wd=%ED%95%9C%EA%B5%AD&", 0), 0u);
  TProjectFields fields;
  TProjectReadNotes notes;
  LoadProjectFile(QString::fromStdString(dir + "korean.vxp"), fields, TPasswordVault(), notes);
  EXPECT_EQ(fields.BatchRun.Keys, QStringList{QStringLiteral("한국")});
  // The rows' keyword too, which code page 936 would make "??".
  ASSERT_TRUE(fields.Table);
  ASSERT_EQ(fields.Table->Origins.size(), 2u);
  EXPECT_EQ(fields.Table->Origins[1], (TRowOrigin{"한국", 2127}));
  const Outcome again = RunToday(args, standIn);
  EXPECT_EQ(again.status, 0) << again.err;
  EXPECT_EQ(Slurp(dir + "korean.csv"), expected);
}
