#include "search/THttpSearchThread.h"

namespace vantrel {

int THttpSearchThread::CountKeys(std::string_view, std::string_view) { return 0; }

}  // namespace vantrel
