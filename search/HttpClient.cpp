#include "search/HttpClient.h"

namespace vantrel {

const char* const kSearchUserAgent = "Mozilla/4.0 (compatible; MSIE 6.0; Windows NT 5.1; SV1; Maxthon;)";

struct THttpClient::Impl {
  THttpClientOptions options;
  std::string document;
  int resultCode = 0;
};

THttpClient::THttpClient(THttpClientOptions options) : impl_(std::make_unique<Impl>()) {
  impl_->options = std::move(options);
}
THttpClient::~THttpClient() = default;
void THttpClient::ClearResponse() { impl_->document.clear(); }
bool THttpClient::HTTPMethod(const std::string&, const std::string&) { return false; }
const std::string& THttpClient::Document() const { return impl_->document; }
int THttpClient::ResultCode() const { return impl_->resultCode; }

void ResetRequest(THttpClient& client) {
  client.ClearResponse();
  client.Protocol = "1.1";
  client.UserAgent = kSearchUserAgent;
}

std::string FetchText(THttpClient& client, const std::string& address) {
  ResetRequest(client);
  client.HTTPMethod("GET", address);
  return BodyToText(client.Document());
}

std::string BodyToText(std::string_view) { return {}; }

}  // namespace vantrel
