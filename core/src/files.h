#pragma once
// Blocking file helpers shared by the data-folder code: folder creation, whole-file
// reads as UTF-8 text and atomic replacement of small files.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/src/error.h"

namespace tavrin_core::files {

// Creates `path` and every missing parent (mode 0777 before the umask). A folder
// that already exists, or is created meanwhile by another caller, is success.
Result<void> create_dir_all(const std::filesystem::path& path);

// Creates one folder (mode 0777 before the umask); its parent must exist.
Result<void> create_dir(const std::filesystem::path& path);

// Whole file as UTF-8 text; the operating-system error, or "stream did not
// contain valid UTF-8", otherwise.
Result<std::string> read_text(const std::filesystem::path& path);

// As read_text, but a file that does not exist gives no value instead of an error.
Result<std::optional<std::string>> read_text_if_exists(const std::filesystem::path& path);

// Replaces the file at `path` with `bytes`: they are written to a temporary file in
// the same folder, flushed to disk and renamed over the old file, so the file
// always holds either its old or its new content. The temporary file is removed
// when anything fails. A replaced file keeps its permission bits; a new one gets
// 0666 before the umask.
Result<void> write_atomic(const std::filesystem::path& path, std::string_view bytes);

// The names in a folder, in the order the system lists them ("." and ".."
// left out). A failure to open the folder gives its errno; an entry that cannot
// be read is handed to `on_entry_error` and ends the listing.
std::expected<std::vector<std::string>, int> list_dir(const std::filesystem::path& path,
                                                      const std::function<void(const Error&)>& on_entry_error);

// Metadata of a path, links followed: whether it exists (any error counts as not
// existing) and whether it is a folder.
struct PathKind {
    bool exists = false;
    bool is_dir = false;
};
PathKind path_kind(const std::filesystem::path& path);

}  // namespace tavrin_core::files
