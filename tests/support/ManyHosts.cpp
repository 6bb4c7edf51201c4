#include "tests/support/ManyHosts.h"

#include <cstdlib>

namespace vantrel::test {

namespace {

// The page number and the keyword in a list request's target "/s?q=K&p=N".
int PageOf(const std::string& target) {
  const size_t at = target.find("&p=");
  return at == std::string::npos ? 0 : std::atoi(target.c_str() + at + 3);
}

std::string KeywordOf(const std::string& target) {
  const size_t at = target.find("?q=");
  const size_t end = target.find('&');
  return at == std::string::npos || end == std::string::npos || end < at ? "" : target.substr(at + 3, end - at - 3);
}

}  // namespace

TManyHosts::TManyHosts(int linksPerPage, int hosts, int delayMs)
    : links_(linksPerPage), hosts_(hosts), server_([this](TestConnection& c, const TestRequest& r) {
        if (r.host == kManyHostsService) {
          const int page = PageOf(r.target);
          const std::string keyword = KeywordOf(r.target);
          std::string body = "<html><body><div id=\"results\">\n";
          for (int i = 0; i < links_; ++i)
            body += "<h3><a href=\"" + ResultAddress(keyword, page, i, hosts_) + "\">result</a></h3>\n";
          body += "</div></body></html>\n";
          c.Send(TestHttpServer::Response(200, body));
        } else {
          // The page names the keyword of its address too.
          c.Send(TestHttpServer::Response(200, "<html><body>about vantrel: " + r.target + "</body></html>\n"));
        }
      }) {
  server_.SetDelayMs(delayMs);
  profile_.SiteCode = kManyHostsSiteCode;
  profile_.Name = "many hosts";
  profile_.Host = kManyHostsService;
  profile_.QueryTemplate = "/s?q=${Keys}&p=${Page}";
  profile_.KeysInAddress = TKeysForm::Utf8;
  profile_.KeysInCount = TKeysForm::Utf8;
  profile_.PercentEncodeKeys = true;
  profile_.PageValue = TPageValue::PageNumber;
  profile_.ListIsUtf8 = true;
  profile_.AreaMarker = "id=\"results\"";
}

TSearchTestHooks TManyHosts::Hooks() const {
  TSearchTestHooks hooks;
  const std::string to = ":127.0.0.1:" + std::to_string(server_.port());
  hooks.http.connectTo.push_back(std::string(kManyHostsService) + ":80" + to);
  for (int i = 0; i < hosts_; ++i) hooks.http.connectTo.push_back(Host(i) + ":80" + to);
  hooks.http.connectTimeoutMs = 2000;
  hooks.http.idleTimeoutMs = 5000;
  return hooks;
}

TSearchRequest TManyHosts::Search(int32_t pages, int32_t intervalMs, THarvestSettings settings) const {
  TSearchRequest request;
  request.SiteCode = kManyHostsSiteCode;
  request.Profile = profile_;
  request.SearchKeys = "vantrel";
  request.StartPage = 1;
  request.SearchPageCount = pages;
  request.KeysCount = 1;
  request.SearchInterval = intervalMs;
  request.Settings = settings;
  return request;
}

std::string TManyHosts::Host(int i) {
  // Appended rather than "h" + …: g++ 12 warns falsely (-Wrestrict) on a
  // literal put before a temporary string.
  std::string host = "h";
  return host.append(std::to_string(i)).append(".example.test");
}

std::string TManyHosts::ResultAddress(const std::string& keyword, int page, int link, int hosts) {
  return "http://" + Host(link % hosts) + "/p/" + keyword + "/" + std::to_string(page) + "-" + std::to_string(link) +
         ".html";
}

bool TManyHosts::IsListRequest(const TestRequest& r) { return r.host == kManyHostsService; }

}  // namespace vantrel::test
