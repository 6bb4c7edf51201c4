# Harvest loop, keyword count and site profiles.
vantrel_add_test(test_countkeys SOURCES test_countkeys.cpp LIBS vantrel_search)
vantrel_add_test(test_profiles SOURCES test_profiles.cpp LIBS vantrel_search)
