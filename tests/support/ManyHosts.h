// A loopback stand-in of a search service whose result links spread over
// several hosts, for the overlapped harvest and its connections: list pages
// of a given number of links, link i of each page on host (i mod hosts),
// every page behind a link holding the keyword "vantrel" and its own
// address. Every host name goes to
// one test server, which can answer each request after a delay.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "search/SiteProfile.h"
#include "search/THttpSearchThread.h"
#include "tests/support/TestHttpServer.h"

namespace vantrel::test {

inline constexpr int32_t kManyHostsSiteCode = 4100;
inline constexpr const char* kManyHostsService = "search.example.test";

class TManyHosts {
 public:
  TManyHosts(int linksPerPage, int hosts, int delayMs = 0);

  // The profile of the service (UTF-8 pages, page numbers from 1).
  const TSiteProfile& Profile() const { return profile_; }
  // Hooks that send the service and every link host to the server.
  TSearchTestHooks Hooks() const;
  // A single search of `pages` list pages for the keyword "vantrel", with
  // the interval and the settings given.
  TSearchRequest Search(int32_t pages, int32_t intervalMs, THarvestSettings settings) const;

  TestHttpServer& Server() { return server_; }
  const TestHttpServer& Server() const { return server_; }
  // Host name of link host `i`.
  static std::string Host(int i);
  // The address reported for link `link` of list page `page` for
  // `keyword` (ASCII).
  static std::string ResultAddress(const std::string& keyword, int page, int link, int hosts);
  // True when `r` asked for a list page.
  static bool IsListRequest(const TestRequest& r);

 private:
  int links_;
  int hosts_;
  TSiteProfile profile_;
  TestHttpServer server_;
};

}  // namespace vantrel::test
