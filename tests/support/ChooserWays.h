// The ways a user gives a file chooser a name it lists (a click then Return, a double click,
// typing it), for tests that work the real chooser: the last one shown.
#pragma once

#include <algorithm>
#include <chrono>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "platform/host/HostApp.h"
#include "platform/host/HostChoosers.h"

namespace chooserways {

enum class Way { ClickThenReturn, DoubleClick, Typed };
inline constexpr Way kWays[] = {Way::ClickThenReturn, Way::DoubleClick, Way::Typed};

inline const char* WayName(Way way) {
  return way == Way::ClickThenReturn ? "click, Return" : way == Way::DoubleClick ? "double click" : "typed";
}

// Waits, up to 30 s by the clock, until the chooser lists every one of names; false if it
// never does.
inline bool WaitListed(const std::vector<std::string>& names) {
  const auto listed = [&] {
    const std::vector<std::string> shown = host::ChooserTesting::FileChooserListing();
    return std::all_of(names.begin(), names.end(),
                       [&](const std::string& name) { return std::find(shown.begin(), shown.end(), name) != shown.end(); });
  };
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(30);
  while (!listed() && std::chrono::steady_clock::now() < end) host::ProcessEvents(10);
  return listed();
}

// Gives name the way given and ends the chooser with Return or the double click; the names
// the list highlighted before that end (for a double click, after its first click).
inline std::vector<std::string> Give(Way way, const std::string& name) {
  if (way == Way::Typed) {
    host::ChooserTesting::TypeInFileChooser(name);
  } else {
    EXPECT_TRUE(host::ChooserTesting::ClickInFileChooser(name)) << name << " is not listed";
  }
  std::vector<std::string> highlighted = host::ChooserTesting::FileChooserHighlighted();
  if (way == Way::DoubleClick) {
    EXPECT_TRUE(host::ChooserTesting::ClickInFileChooser(name, 2));
  } else {
    host::ChooserTesting::TypeInFileChooser("\r");
  }
  return highlighted;
}

}  // namespace chooserways
