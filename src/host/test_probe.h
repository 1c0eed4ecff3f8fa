#pragma once
// What end-to-end tests may ask the running host about, through a test-only
// command of the test entry binary. The shipped program never calls these.

#include <nlohmann/json.hpp>

namespace host::test_probe {

// {"title", "width", "height", "minWidth", "minHeight", "visible", "focused",
//  "decorated", "resizable", "maximized", "hasIcon", "messageBoxes": [{title, text}]}
nlohmann::json window_state();

// Closes every open message box as if its OK button was pressed.
void close_message_boxes();

}  // namespace host::test_probe
