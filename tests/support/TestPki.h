// Certificates for the loopback TLS tests, made afresh by every test run
// with OpenSSL: a test CA, server certificates it signs (valid, expired,
// for another host name) and a second CA that the client does not trust.
#pragma once

#include <string>
#include <vector>

#include "tests/support/TestHttpServer.h"

namespace vantrel::test {

struct TestPki {
  std::string dir;          // fresh folder holding every file below
  std::string caFile;       // the test CA's certificate (PEM)
  std::string otherCaFile;  // a CA that signed nothing the servers use
  TestTlsFiles valid;       // for the hosts and 127.0.0.1, valid now
  TestTlsFiles expired;     // for the hosts, valid only in the past
  TestTlsFiles wrongHost;   // valid now, for another host name only
  TestTlsFiles unknownCa;   // for the hosts, signed by the other CA
};

// Makes the files under a new folder in the temporary directory. Throws
// std::runtime_error when OpenSSL fails.
TestPki MakeTestPki(const std::vector<std::string>& hosts);

}  // namespace vantrel::test
