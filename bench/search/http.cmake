# Page fetching: sequential keep-alive GETs against a loopback server, our
# client beside one bare libcurl handle; body to text on a large page.
if(TARGET vantrel_test_support)
  vantrel_add_bench(bench_http SOURCES bench_http.cpp LIBS vantrel_search vantrel_test_support PkgConfig::CURL)
endif()
