#pragma once
// The program's entry: logging, the JavaScript engine, the user interface's
// configuration (fonts, default font), the run of the application until its last
// main window closes, then the wait for every session thread.
//
// Without a display for the chosen platform (DISPLAY or WAYLAND_DISPLAY), or
// when Qt's platform fails to start, it ends with "Error: ..." on standard error
// and status 1 rather than Qt's abort.

#include <functional>
#include <optional>
#include <string>

#include "core/src/error.h"

namespace tavrin_ui {

struct RunOptions {
    // When the program was built, for the start-up log line.
    std::string built_on;
    // Called once, when a main window's content is first painted (start-up measurements).
    std::function<void()> on_main_window_painted;
};

// Success after a normal end; an error when the user interface cannot start.
tavrin_core::Result<void> main(const RunOptions& options = {});

// Why no window can be shown on this machine (no display for the chosen platform),
// or nothing when the window system may be tried.
std::optional<std::string> display_problem();

}  // namespace tavrin_ui
