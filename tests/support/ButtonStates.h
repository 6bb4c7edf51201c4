// The enabled states of the main window's four search and list buttons, as
// one value that tests compare against the three states a window goes
// through.
#pragma once

#include <QPushButton>

#include "app/TFormMain.h"
#include "tests/support/FormChildren.h"

namespace vantrel::test {

struct Buttons {
  bool start, stop, result, import;
  bool operator==(const Buttons&) const = default;
};

inline Buttons ButtonsOf(const TFormMain& w) {
  return {Find<QPushButton>(w, "btnStart")->isEnabled(), Find<QPushButton>(w, "btnStop")->isEnabled(), Find<QPushButton>(w, "btnResult")->isEnabled(), Find<QPushButton>(w, "btnImport")->isEnabled()};
}

inline constexpr Buttons kStartUp{true, false, false, true};
inline constexpr Buttons kSearching{false, true, false, false};
inline constexpr Buttons kIdle{true, false, true, true};

}  // namespace vantrel::test
