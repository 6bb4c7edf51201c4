#include "tests/support/StandIns.h"

#include <arpa/inet.h>
#include <iconv.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <stdexcept>

#include "base/ServiceHosts.h"

namespace vantrel::test {

namespace {

std::string Convert(std::string_view text, const char* to, const char* from) {
  iconv_t cd = iconv_open(to, from);
  if (cd == reinterpret_cast<iconv_t>(-1)) throw std::runtime_error("iconv_open failed");
  std::string out(text.size() * 2 + 16, '\0');
  char* in = const_cast<char*>(text.data());
  size_t inLeft = text.size();
  char* outPtr = out.data();
  size_t outLeft = out.size();
  const size_t r = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
  iconv_close(cd);
  if (r == static_cast<size_t>(-1)) throw std::runtime_error("text not convertible");
  out.resize(out.size() - outLeft);
  return out;
}

bool StartsWith(std::string_view text, std::string_view prefix) { return text.substr(0, prefix.size()) == prefix; }

// The number after `name` in `target` (for example "&pn="), or 0.
int64_t NumberAfter(std::string_view target, std::string_view name) {
  const size_t at = target.find(name);
  if (at == std::string_view::npos) return 0;
  size_t i = at + name.size();
  const bool negative = i < target.size() && target[i] == '-';
  if (negative) ++i;
  int64_t value = 0;
  for (; i < target.size() && target[i] >= '0' && target[i] <= '9'; ++i) value = value * 10 + (target[i] - '0');
  return negative ? -value : value;
}

std::string Id(int64_t pageValue, int link) { return std::to_string(TStandIns::ResultId(pageValue, link)); }

bool ServiceIsUtf8(std::string_view host) { return host == kWebSearchHost || host == kKnowledgeHost; }

std::string HtmlPage(std::string_view title, std::string_view body) {
  return "<!DOCTYPE html>\n<html>\n<head><title>" + std::string(title) + "</title></head>\n<body>\n" +
         std::string(body) + "\n</body>\n</html>\n";
}

// The list pages, written in UTF-8 here and sent in the service's encoding.
std::string WebSearchList(int64_t v, size_t links) {
  std::string body =
      "<div id=\"u\"><a href=\"http://www.baidu.com/gaoji/preferences.html\">搜索设置</a></div>\n"
      "<div id=\"content_left\">\n";
  for (size_t i = 0; i < links; ++i) {
    const std::string id = Id(v, static_cast<int>(i));
    body += "<div class=\"result c-container\"><h3 class=\"t\"><a href=\"http://www.baidu.com/link?url=vTk" + id +
            "\" target=\"_blank\">结果 " + id + "</a></h3>\n<a href=\"http://cache.baiducontent.com/c?m=" + id +
            "&amp;p=8\" class=\"m\">百度快照</a></div>\n";
  }
  body += "</div>\n<div id=\"foot\"><a href=\"http://www.baidu.com/gaoji/advanced.html\">高级搜索</a></div>";
  return HtmlPage("百度搜索", body);
}

std::string ForumList(int64_t v, size_t links) {
  std::string body =
      "<div class=\"search_nav\"><a href=\"/f/search/res?qw=x&amp;cid=1\">全部结果</a></div>\n"
      "<div class=\"s_post_list\">\n";
  for (size_t i = 0; i < links; ++i) {
    const std::string id = Id(v, static_cast<int>(i));
    const char* cid = i % 2 ? "CID" : "cid";
    body += "<div class=\"s_post\"><span class=\"p_title\"><a class=\"bluelink\" href=\"/p/" + id + "?pid=" + id +
            "&amp;" + cid + "=0#" + id + "\" target=\"_blank\">帖子 " + id +
            "</a></span>\n<a class=\"p_forum\" href=\"/f?kw=%B0%C9\">贴吧</a> <a href=\"/home/main?un=user" + id +
            "\">作者</a></div>\n";
  }
  body += "</div>\n<div class=\"pager\"><a href=\"/f/search/res?isnew=1&amp;qw=x&amp;pn=2\">下一页</a></div>";
  return HtmlPage("百度贴吧", body);
}

std::string AnswersList(int64_t v, size_t links) {
  std::string body =
      "<div id=\"header\"><a href=\"http://zhidao.baidu.com/question/1.html\">热门问题</a></div>\n"
      "<div class=\"list\">\n";
  for (size_t i = 0; i < links; ++i) {
    const std::string id = Id(v, static_cast<int>(i));
    body += "<dl class=\"result-item\"><dt><a href=\"http://zhidao.baidu.com/question/" + id +
            ".html\" target=\"_blank\">问题 " + id +
            "</a></dt>\n<dd><a href=\"http://zhidao.baidu.com/usercenter?uid=" + id + "\">回答者</a></dd></dl>\n";
  }
  body += "</div>\n<div id=\"footer\"><a href=\"http://www.baidu.com/duty/\">使用百度前必读</a></div>";
  return HtmlPage("百度知道", body);
}

std::string AskList(int64_t v, size_t links) {
  std::string body =
      "<div class=\"sort\"><a href=\"http://iask.sina.com.cn/b/1.html\">推荐</a> "
      "<a href=\"/search_engine/search_knowledge_engine.php?key=x&g_time=y\">按时间</a></div>\n<div class=\"list\">\n";
  for (size_t i = 0; i < links; ++i) {
    const std::string id = Id(v, static_cast<int>(i));
    body += "<div class=\"item\"><a href=\"http://iask.sina.com.cn/b/" + id + ".html\" target=\"_blank\">问题 " + id +
            "</a>\n<a href=\"http://iask.sina.com.cn/search?k=x&p=" + id + "\">相关</a></div>\n";
  }
  body +=
      "</div>\n<div class=\"ads\"><a href=\"http://www.google.cn/url?q=x\">Google</a> "
      "<a href=\"http://iask.sina.com.cn/interstitial?url=x\">推广</a></div>\n"
      "<div id=\"footer\"><a href=\"http://iask.sina.com.cn/help.html\">帮助</a></div>";
  return HtmlPage("新浪爱问", body);
}

std::string KnowledgeList(int64_t v, size_t links) {
  std::string body =
      "<div class=\"tabswitch\"><a href='/question/1.html'>热门</a></div>\n"
      "<div class=\"tabswitch-content\">\n<ul>\n";
  for (size_t i = 0; i < links; ++i) {
    const std::string id = Id(v, static_cast<int>(i));
    body += "<li><a href='/question/" + id + ".html' target='_blank'>问题 " + id + "</a> <a href='/browse/" + id +
            ".html'>分类</a> <a href=\"/question/9" + id + ".html\">旧链接</a></li>\n";
  }
  body += "</ul>\n</div>\n<div id=\"ft\"><a href='http://help.cn.yahoo.com/'>帮助</a></div>";
  return HtmlPage("雅虎知识", body);
}

}  // namespace

std::string Gbk(std::string_view utf8) { return Convert(utf8, "GBK", "UTF-8"); }
std::string Utf8FromGbk(std::string_view gbk) { return Convert(gbk, "UTF-8", "GBK"); }

TStandIns::TStandIns(TStandInOptions options)
    : options_(std::move(options)),
      server_([this](TestConnection& connection, const TestRequest& request) { Answer(connection, request); }) {}

std::vector<std::string> TStandIns::ConnectTo() const {
  std::vector<std::string> entries;
  for (const char* host : {kWebSearchHost, kForumHost, kAnswersHost, kAskHost, kKnowledgeHost, kTargetSiteHost})
    entries.push_back(std::string(host) + ":80:127.0.0.1:" + std::to_string(server_.port()));
  return entries;
}

std::string TStandIns::ResultAddress(int32_t siteCode, int64_t pageValue, int link) {
  const std::string id = Id(pageValue, link);
  switch (siteCode) {
    case 1127: return std::string("http://") + kTargetSiteHost + "/r/" + id + ".html";
    case 1128:
      return std::string("http://") + kForumHost + "/p/" + id + "?pid=" + id + (link % 2 ? "&CID=0#" : "&cid=0#") + id;
    case 1129: return std::string("http://") + kAnswersHost + "/question/" + id + ".html";
    case 1131: return std::string("http://") + kAskHost + "/b/" + id + ".html";
    case 1132: return std::string("http://") + kKnowledgeHost + "/question/" + id + ".html";
  }
  return {};
}

std::string TStandIns::ListPage(std::string_view host, int64_t v) const {
  const size_t links = options_.hits.size();
  if (host == kWebSearchHost) return WebSearchList(v, links);
  if (host == kForumHost) return Gbk(ForumList(v, links));
  if (host == kAnswersHost) return Gbk(AnswersList(v, links));
  if (host == kAskHost) return Gbk(AskList(v, links));
  return KnowledgeList(v, links);
}

std::string TStandIns::ResultPage(std::string_view host, std::string_view target) const {
  // The number in the address names the link; pages without one (help and
  // footer pages) hold no keyword.
  const size_t digit = target.find_first_of("0123456789");
  int hits = 0;
  if (digit != std::string_view::npos) {
    const int link = static_cast<int>(NumberAfter(target.substr(digit), "") % 10);
    if (link < static_cast<int>(options_.hits.size())) hits = options_.hits[static_cast<size_t>(link)];
  }
  bool utf8 = ServiceIsUtf8(host);
  if (options_.resultEncoding != TStandInOptions::Encoding::Service)
    utf8 = options_.resultEncoding == TStandInOptions::Encoding::Utf8;
  std::string body = "<p>" + Gbk("页面内容") + "</p>\n";
  for (int i = 0; i < hits; ++i) body += "<p>" + options_.keyword + "</p>\n";
  const std::string page = HtmlPage(Gbk("结果页面"), body);
  return utf8 ? Utf8FromGbk(page) : page;
}

void TStandIns::Answer(TestConnection& connection, const TestRequest& request) {
  if (options_.onRequest) options_.onRequest(request);
  std::string host = request.host.substr(0, request.host.find(':'));
  const std::string& target = request.target;
  auto send = [&](int status, const std::string& body, std::vector<std::string> headers = {}) {
    headers.push_back(std::string("Content-Type: text/html; charset=") + (ServiceIsUtf8(host) ? "utf-8" : "gbk"));
    connection.Send(TestHttpServer::Response(status, body, headers));
  };

  const bool listRequest = (host == kWebSearchHost && StartsWith(target, "/s?")) ||
                           (host == kForumHost && StartsWith(target, "/f/search/res?")) ||
                           (host == kAnswersHost && StartsWith(target, "/search?")) ||
                           (host == kAskHost && StartsWith(target, "/search_engine/")) ||
                           (host == kKnowledgeHost && StartsWith(target, "/search.php?"));
  if (listRequest) {
    if (options_.listPage)
      if (std::optional<std::string> body = options_.listPage(request)) return send(200, *body);
    const int64_t pageValue = NumberAfter(target, (host == kAskHost || host == kKnowledgeHost) ? "&page=" : "&pn=");
    return send(200, ListPage(host, pageValue));
  }
  if (host == kWebSearchHost && StartsWith(target, "/link?url=vTk")) {
    // The engine answers a result link with a redirect whose short body
    // links the target as well.
    const std::string address = std::string("http://") + kTargetSiteHost + "/r/" +
                                target.substr(std::string_view("/link?url=vTk").size()) + ".html";
    return send(302, "<html><body><a href=\"" + address + "\">" + address + "</a></body></html>\n",
                {"Location: " + address});
  }
  if (host == kWebSearchHost) return send(200, HtmlPage("百度", "<p>高级搜索</p>"));
  const bool resultPage = (host == kTargetSiteHost && StartsWith(target, "/r/")) ||
                          (host == kForumHost && StartsWith(target, "/p/")) ||
                          ((host == kAnswersHost || host == kKnowledgeHost) && StartsWith(target, "/question/")) ||
                          (host == kAskHost && (StartsWith(target, "/b/") || target == "/help.html"));
  if (resultPage) return send(200, ResultPage(host, target));
  send(404, "<html><body>Not Found</body></html>\n");
}

TRefusingPort::TRefusingPort() : fd_(socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0)) {
  sockaddr_in at{};
  at.sin_family = AF_INET;
  at.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t size = sizeof at;
  if (fd_ < 0 || bind(fd_, reinterpret_cast<sockaddr*>(&at), sizeof at) != 0 ||
      getsockname(fd_, reinterpret_cast<sockaddr*>(&at), &size) != 0)
    throw std::runtime_error("no loopback port to refuse connections on");
  port_ = ntohs(at.sin_port);
}

TRefusingPort::~TRefusingPort() { close(fd_); }

std::vector<std::string> TRefusingPort::Redirect(std::vector<std::string> connectTo) const {
  for (std::string& entry : connectTo) entry = entry.substr(0, entry.rfind(':') + 1) + std::to_string(port_);
  return connectTo;
}

}  // namespace vantrel::test
