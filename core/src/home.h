#pragma once
// The data folder: Documents/tavrin inside the user's home.

#include <filesystem>

#include "core/src/error.h"

namespace tavrin_core {

// Finds the data folder, creating it and its missing parents, and returns its
// path. The home is HOME when set and not empty, otherwise the user database's
// entry for the real user id. Called afresh every time: nothing is cached.
Result<std::filesystem::path> get_tavrin_home();

}  // namespace tavrin_core
