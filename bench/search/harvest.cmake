# Keyword count, and a whole harvest against the loopback stand-ins beside
# the bare fetch of the same requests.
vantrel_add_bench(bench_countkeys SOURCES bench_countkeys.cpp LIBS vantrel_search)
if(TARGET vantrel_search_standins)
  vantrel_add_bench(bench_harvest SOURCES bench_harvest.cpp LIBS vantrel_search_standins)
endif()
# The literal link scan beside the present-day profile's scan on the real
# web-search pages.
vantrel_add_bench(bench_profile_scan SOURCES bench_profile_scan.cpp LIBS vantrel_search)
target_compile_definitions(bench_profile_scan PRIVATE VANTREL_SOURCE_DIR="${PROJECT_SOURCE_DIR}")
