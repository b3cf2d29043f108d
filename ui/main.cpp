// tavrin: a desktop client for text MUD games.
#include <cstdio>
#include <string>

#include "ui/src/main/run.h"

int main() {
    auto result = tavrin_ui::main();
    if (result) return 0;
    std::string line = "Error: " + result.error().detailed() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    return 1;
}
