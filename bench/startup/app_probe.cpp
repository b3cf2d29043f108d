// The application's own start-up, ended at the first paint of its main window:
// the process measured by bench_startup.
#include <unistd.h>

#include "build_time.h"
#include "ui/src/main/run.h"

int main() {
    auto result = tavrin_ui::main({.built_on = tavrin_build::kBuiltOn, .on_main_window_painted = [] { _exit(0); }});
    return result ? 2 : 1;
}
