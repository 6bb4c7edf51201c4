# Fetches and whole searches against a hostile server.
vantrel_add_test(test_hostile SOURCES test_hostile.cpp LIBS vantrel_search_standins LABELS worker)
