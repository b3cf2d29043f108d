/*
 * Works out the home folder, appends the two fixed components as text and makes sure the result
 * exists, so a caller that only wants the path may still create folders.
 */
#include "core/src/home.h"

#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include <pwd.h>
#include <unistd.h>

#include "core/src/files.h"

namespace tavrin_core {

namespace {

std::optional<std::string> home_dir() {
    if (const char* home = std::getenv("HOME"); home && *home) return std::string(home);
    long suggested = ::sysconf(_SC_GETPW_R_SIZE_MAX);
    // sysconf gives -1 when the system names no limit; 512 bytes are used then.
    std::vector<char> buf(suggested < 0 ? 512 : static_cast<size_t>(suggested));
    struct passwd entry {};
    struct passwd* found = nullptr;
    // A return of 0 with a null result means the user has no entry. The entry's strings live in
    // buf, hence the copy returned below.
    if (::getpwuid_r(::getuid(), &entry, buf.data(), buf.size(), &found) != 0 || !found || !found->pw_dir ||
        !*found->pw_dir)
        return std::nullopt;
    return std::string(found->pw_dir);
}

// Appends one component, with a "/" unless the path already ends in one.
void push_component(std::string& path, const char* component) {
    // A home of "/" gives "/Documents", not "//Documents".
    if (path.empty() || path.back() != '/') path += '/';
    path += component;
}

}  // namespace

Result<std::filesystem::path> get_tavrin_home() {
    std::optional<std::string> home = home_dir();
    if (!home) return make_error("Failed to get user document directory");
    std::string path = std::move(*home);
    push_component(path, "Documents");
    push_component(path, "tavrin");
    if (auto made = files::create_dir_all(path); !made)
        return std::unexpected(
            std::move(made.error()).context("Failed to create tavrin directory at " + path_plain(path)));
    return std::filesystem::path(std::move(path));
}

}  // namespace tavrin_core
