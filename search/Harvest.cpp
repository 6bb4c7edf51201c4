#include "search/THttpSearchThread.h"

namespace vantrel {

// The harvest loop; until the site profiles carry their parameters a run
// fetches nothing and ends at once.
void THttpSearchThread::Harvest(const TSiteProfile&) {}

}  // namespace vantrel
