# Page fetching over loopback HTTP, body to text, code page 936 conversions.
vantrel_add_test(test_http SOURCES test_http_client.cpp test_https_client.cpp test_http_text.cpp LIBS vantrel_search)
vantrel_add_test(test_codepage SOURCES test_codepage.cpp LIBS vantrel_search Qt6::Core)
