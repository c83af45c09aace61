#pragma once
// Typing into a window as the keyboard does, from another X client.

#include <string>
#include <vector>

namespace testing_support {

// Sends the window (an X window id on the display in DISPLAY) a press and a release
// of each key, named by its X keysym ("s", "BackSpace", "Return", "2"), in order;
// false when the display cannot be opened or a name is no keysym.
bool typeKeys(unsigned long window, const std::vector<std::string>& keys);

}  // namespace testing_support
