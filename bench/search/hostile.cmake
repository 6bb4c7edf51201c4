# Peak memory of a search whose result pages never end.
if(TARGET vantrel_test_support)
  vantrel_add_bench(bench_hostile SOURCES bench_hostile.cpp LIBS vantrel_search vantrel_test_support)
endif()
