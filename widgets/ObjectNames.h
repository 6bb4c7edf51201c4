// Object names, by which tests, the accessibility tree and the saved window
// state find a window's parts.
#pragma once

#include <QString>

namespace vantrel {

// Gives `object` the name `name` (Latin-1) and hands it back.
template <typename T>
T* Named(T* object, const char* name) {
  object->setObjectName(QString::fromLatin1(name));
  return object;
}

}  // namespace vantrel
