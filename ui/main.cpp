// tavrin: a desktop client for text MUD games.
#include <cstdio>
#include <string>

#include "build_time.h"
#include "ui/src/main/run.h"

int main() {
    auto result = tavrin_ui::main({.built_on = tavrin_build::kBuiltOn});
    if (result) return 0;
    std::string line = "Error: " + result.error().detailed() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}
