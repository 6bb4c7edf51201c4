# Harvest loop, keyword count and site profiles.
add_library(vantrel_search_standins STATIC ${CMAKE_CURRENT_SOURCE_DIR}/StandIns.cpp ${CMAKE_CURRENT_SOURCE_DIR}/SearchRun.cpp)
target_include_directories(vantrel_search_standins PUBLIC ${PROJECT_SOURCE_DIR})
target_link_libraries(vantrel_search_standins PUBLIC vantrel_test_support vantrel_search GTest::gtest)

vantrel_add_test(test_countkeys SOURCES test_countkeys.cpp LIBS vantrel_search)
vantrel_add_test(test_profiles SOURCES test_profiles.cpp LIBS vantrel_search)
vantrel_add_test(test_harvest SOURCES test_harvest.cpp LIBS vantrel_search_standins LABELS worker)
vantrel_add_test(test_window_search GUI SOURCES test_window_search.cpp LIBS vantrel_search_standins LABELS worker)
vantrel_add_test(test_harvest_overlap SOURCES test_harvest_overlap.cpp LIBS vantrel_search_standins LABELS worker)
