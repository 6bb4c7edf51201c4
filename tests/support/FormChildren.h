// A window's controls found by their object names, as tests and benchmarks
// reach them: the windows keep their controls to themselves.
#pragma once

#include <QObject>
#include <QWidget>
#include <stdexcept>
#include <string>

namespace vantrel::test {

// The one child of `window` named `name` (any depth), of type T. Throws
// std::logic_error when there is none or more than one (a test fails with
// the message).
template <typename T = QWidget>
T* Find(const QObject& window, const char* name) {
  const QList<T*> found = window.findChildren<T*>(QString::fromLatin1(name));
  if (found.size() != 1)
    throw std::logic_error(std::to_string(found.size()) + " controls named " + name + " of the type asked for");
  return found.front();
}

}  // namespace vantrel::test
