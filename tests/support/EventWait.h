// Waiting in tests that need the window thread's event loop to keep running.
#pragma once

#include <QEventLoop>
#include <QTimer>
#include <functional>

namespace vantrel::test {

// Waits for `done` in a running event loop, looking every `pollMs`.
// QTest::qWaitFor sleeps between its rounds, which starves the browser
// engine's tasks and sockets on this thread and makes each step take
// seconds.
inline bool WaitFor(const std::function<bool()>& done, int timeoutMs, int pollMs = 5) {
  if (done()) return true;
  QEventLoop loop;
  QTimer poll;
  QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
    if (done()) loop.quit();
  });
  poll.start(pollMs);
  QTimer::singleShot(timeoutMs, &loop, &QEventLoop::quit);
  loop.exec();
  return done();
}

}  // namespace vantrel::test
