// The tips file format (lines, text and link, which links may open, writing
// and reading the file) and the download against a loopback tips service.
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <atomic>
#include <chrono>
#include <thread>

#include "tests/support/TestHttpServer.h"
#include "tips/TipsDownload.h"
#include "tips/TipsFile.h"

using namespace vantrel;
using vantrel::test::TestConnection;
using vantrel::test::TestHttpServer;
using vantrel::test::TestRequest;

namespace {

// One input to SplitTipsLines and the lines it must give; name labels a failing case.
struct LinesCase {
  const char* name;
  std::string content;
  QStringList lines;
};

TEST(TipsFile, SplitsLinesAtEveryLineEnd) {
  // CR LF, a lone CR and a lone LF each end a line, and LF then CR counts as two ends. A final
  // line end adds no empty line. The input is read as code page 936, and a zero byte ends the
  // text, so "a\nb\0c\nd" gives only a and b.
  const LinesCase cases[] = {
      {"empty file", "", {}},
      {"single line without end", "a@#$http://a", {"a@#$http://a"}},
      {"CR LF", "a\r\nb\r\n", {"a", "b"}},
      {"lone CR", "a\rb\r", {"a", "b"}},
      {"lone LF", "a\nb", {"a", "b"}},
      {"mixed, empty line kept", "a\r\n\nb\rc", {"a", "", "b", "c"}},
      {"LF then CR is two ends", "a\n\rb", {"a", "", "b"}},
      {"only a line end", "\r\n", {""}},
      {"code page 936", "\xC4\xE3\xBA\xC3@#$http://x\r\n", {QStringLiteral("你好@#$http://x")}},
      {"zero byte ends the text", std::string("a\nb\0c\nd", 7), {"a", "b"}},
  };
  for (const auto& c : cases) EXPECT_EQ(SplitTipsLines(c.content), c.lines) << c.name;
}

struct TipCase {
  const char* name;
  QString line;
  QString text;
  QString link;
};

TEST(TipsFile, SplitsAtFirstSeparator) {
  // Only the first "@#$" splits a line: the text comes before it and the link is everything after,
  // later separators included. A line with no separator is all text with an empty link.
  const TipCase cases[] = {
      {"text and link", "看这里@#$http://a.test/x", "看这里", "http://a.test/x"},
      {"ends with separator", "text@#$", "text", ""},
      {"begins with separator", "@#$http://a.test", "", "http://a.test"},
      {"two separators", "a@#$http://b@#$c", "a", "http://b@#$c"},
      {"no separator: all text", "just a line", "just a line", ""},
      {"empty line", "", "", ""},
  };
  for (const auto& c : cases) {
    const TTip tip = SplitTip(c.line);
    EXPECT_EQ(tip.text, c.text) << c.name;
    EXPECT_EQ(tip.link, c.link) << c.name;
  }
}

TEST(TipsFile, SecondByteAtSignIsNoSeparator) {
  // 0x81 0x40 is one character whose second byte is "@"; followed by "#$"
  // its bytes look like a separator, its text does not.
  const QStringList lines = SplitTipsLines("\x81\x40#$http://x");
  ASSERT_EQ(lines.size(), 1);
  const TTip tip = SplitTip(lines[0]);
  EXPECT_EQ(tip.text, QString::fromUtf8("\xE4\xB8\x82#$http://x"));
  EXPECT_TRUE(tip.link.isEmpty());
}

TEST(TipsFile, OnlyHttpAndHttpsLinksOpen) {
  // clang-format off
  const std::pair<const char*, bool> cases[] = {
      {"http://a.test", true},     {"https://a.test/x?y", true}, {"HTTP://A.TEST", true},
      {"hTtPs://a.test", true},    {"http://", true},            {"", false},
      {"http:/a.test", false},     {"https:a.test", false},      {" http://a.test", false},
      {"ftp://a.test", false},     {"file:///etc/passwd", false}, {"C:\\tips\\run.exe", false},
      {"javascript:alert(1)", false}, {"www.a.test", false},
  };
  // clang-format on
  for (const auto& [link, opens] : cases) EXPECT_EQ(IsWebLink(link), opens) << link;
}

TEST(TipsFile, AddressWithoutScheme) {
  // The scheme is removed in any letter case, and an address without one comes back unchanged.
  EXPECT_EQ(WithoutScheme("http://www.vantrel.com"), "www.vantrel.com");
  EXPECT_EQ(WithoutScheme("HTTPS://www.vantrel.com/a/"), "www.vantrel.com/a/");
  EXPECT_EQ(WithoutScheme("www.vantrel.com"), "www.vantrel.com");
}

// Bytes are written exactly, zero and high bytes included, and missing folders are created. An
// empty write leaves an empty file, not none. A missing file reads as nullopt, unlike an empty
// file.
TEST(TipsFile, WritesBytesAndReplaces) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const QString path = dir.filePath("new/folder/tipsupd.dat");
  const std::string bytes("a\r\n\0\xff\x80z", 7);
  ASSERT_TRUE(WriteTipsFile(path, bytes));
  EXPECT_EQ(ReadTipsFile(path), bytes);
  ASSERT_TRUE(WriteTipsFile(path, ""));
  EXPECT_EQ(ReadTipsFile(path), std::string());
  EXPECT_EQ(ReadTipsFile(dir.filePath("missing.dat")), std::nullopt);
}

TEST(TipsFile, UnwritablePathFailsAndKeepsNothing) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A plain file where the folder should be: neither root nor anyone else
  // can create a file below it.
  QFile blocker(dir.filePath("blocker"));
  ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
  blocker.close();
  EXPECT_FALSE(WriteTipsFile(dir.filePath("blocker/tipsupd.dat"), "x"));
  // A folder of the file's name cannot be replaced either.
  ASSERT_TRUE(QDir(dir.path()).mkdir("tipsupd.dat"));
  EXPECT_FALSE(WriteTipsFile(dir.filePath("tipsupd.dat"), "x"));
}

// Each status, 404 and 500 included, still yields its body unchanged, empty and binary bodies too.
// Each fetch is a single GET of /tips.asp with the user agent URLCheck; a new server per case
// keeps the counts separate.
TEST(TipsDownload, RequestsTipsWithItsUserAgentAndKeepsAnyBody) {
  const std::pair<int, std::string> cases[] = {
      {200, "tip@#$http://a\r\n"}, {404, "<html>missing</html>"}, {500, std::string("\0\r\xff", 3)}, {200, ""}};
  for (const auto& [status, body] : cases) {
    TestHttpServer server(
        [&](TestConnection& c, const TestRequest&) { c.Send(TestHttpServer::Response(status, body)); });
    EXPECT_EQ(FetchTipsBody(server.base(), TipsHttpOptions()), body) << status;
    const auto requests = server.requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "GET");
    EXPECT_EQ(requests[0].target, "/tips.asp");
    EXPECT_EQ(requests[0].headers.at("user-agent"), "URLCheck");
  }
}

TEST(TipsDownload, FailuresGiveWhatArrived) {
  // Nothing listens on the port of a stopped server.
  std::string closedAddress;
  {
    // The server is destroyed at the end of this block, so its address has no listener afterwards
    // and the fetch gives an empty body.
    TestHttpServer closed([](TestConnection&, const TestRequest&) {});
    closedAddress = closed.base();
  }
  EXPECT_EQ(FetchTipsBody(closedAddress, TipsHttpOptions()), "");

  // The body breaks off half-way: the part that arrived is kept.
  TestHttpServer broken([](TestConnection& c, const TestRequest&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\nfirst@#$http://a\r\n");
    c.Close();
  });
  EXPECT_EQ(FetchTipsBody(broken.base(), TipsHttpOptions()), "first@#$http://a\r\n");

  // A service that stops sending ends with the idle time-out.
  TestHttpServer stalled([](TestConnection& c, const TestRequest&) {
    c.Send("HTTP/1.1 200 OK\r\nContent-Length: 100\r\n\r\npart");
    c.Sleep(10000);
  });
  // With a 300 ms idle time-out, the 10 s stall ends early and the four bytes already read are
  // returned.
  THttpClientOptions quick = TipsHttpOptions();
  quick.idleTimeoutMs = 300;
  EXPECT_EQ(FetchTipsBody(stalled.base(), quick), "part");
}

TEST(TipsDownload, DeliversOnceOrNotAfterCancel) {
  // The fast request is answered at once. The slow one waits 300 ms in the server and is cancelled
  // before that, so exactly one callback runs. Both requests still reach the server and both
  // downloads report Finished.
  TestHttpServer server([](TestConnection& c, const TestRequest& r) {
    if (r.target == "/slow/tips.asp") c.Sleep(300);
    c.Send(TestHttpServer::Response(200, "body"));
  });
  std::atomic<int> delivered{0};
  std::string got;
  auto fast = TTipsDownload::Start(server.base(), TipsHttpOptions(), [&](std::string body) {
    got = std::move(body);
    ++delivered;
  });
  auto slow = TTipsDownload::Start(server.base() + "/slow", TipsHttpOptions(), [&](std::string) { ++delivered; });
  slow->Cancel();
  while (!fast->Finished() || !slow->Finished()) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  EXPECT_EQ(delivered.load(), 1);
  EXPECT_EQ(got, "body");
  EXPECT_EQ(server.requests().size(), 2u);
}

}  // namespace
