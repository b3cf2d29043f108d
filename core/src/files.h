#pragma once
// Blocking file helpers shared by the data-folder code: folder creation, whole-file
// reads as UTF-8 text and atomic replacement of small files, alone or together.

#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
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

// The file `path` names once symbolic links are followed (`path` itself when it
// is no link); a link's relative text counts from the link's folder. The target
// need not exist. Fails with ELOOP after 40 links.
Result<std::filesystem::path> final_target(const std::filesystem::path& path);

// Several files replaced together. `stage` writes a file's new content in full
// to a temporary file next to it and flushes it to disk; `commit` renames every
// staged file into place, in staging order. A symbolic link is followed: its
// final target is what gets replaced, so the link stays a link. A replaced file
// keeps its permission bits; a new one gets 0666 before the umask. A file
// without any write permission bit is never replaced, whoever runs the program:
// its stage fails with "the file is read-only" (naming the final target when
// `path` is a link to it). Temporary files not renamed into place are removed
// when the object goes.
class Replacement {
public:
    Replacement() = default;
    Replacement(const Replacement&) = delete;
    Replacement& operator=(const Replacement&) = delete;
    ~Replacement();

    // On failure nothing of this file is left behind; the earlier ones stay staged.
    Result<void> stage(const std::filesystem::path& path, std::string_view bytes);

    struct Failure {
        // The file, in staging order, whose replacement failed, and why.
        std::size_t index;
        Error error;
        // Files replaced before it whose old content could not be put back.
        std::vector<std::pair<std::size_t, Error>> not_restored;
    };
    // When a rename fails, the files already replaced get their old content
    // back (their old file is kept under a second name until the end), so all
    // of them hold either their old or their new content.
    std::expected<void, Failure> commit();

private:
    struct Staged {
        std::filesystem::path target;
        std::filesystem::path temp;
        std::filesystem::path backup;  // empty: none taken
        bool existed = false;
        bool renamed = false;
    };
    std::vector<Staged> staged_;
};

// Replaces one file as Replacement does: the file always holds either its old
// or its new content.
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
