/*
 * Creates folders, reads whole files as UTF-8, lists folders and replaces files by rename, using
 * POSIX calls. A Replacement carries its state in staged_: stage writes a flushed temporary file
 * beside each link-resolved target, commit keeps second names for old files and renames the new
 * ones in, and the destructor unlinks what is left under helper names. write_atomic runs that
 * whole sequence for a single file.
 */
#include "core/src/files.h"

#include <atomic>
#include <cerrno>

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fmt/format.h>

namespace tavrin_core::files {

namespace fs = std::filesystem;

namespace {

bool is_dir(const fs::path& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Closes a descriptor when it goes out of scope.
struct Fd {
    // -1 stands for no descriptor, so code that closes the file itself sets this back to -1 to
    // keep the destructor from closing the number twice.
    int fd = -1;
    ~Fd() {
        if (fd >= 0) ::close(fd);
    }
};

Result<void> write_all(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        ssize_t n = ::write(fd, bytes.data(), bytes.size());
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::from_errno(errno));
        }
        bytes.remove_prefix(static_cast<size_t>(n));
    }
    return {};
}

}  // namespace

Result<void> create_dir_all(const fs::path& path) {
    if (path.empty()) return {};
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    int err = errno;
    // For a missing a/b/c, mkdir gives ENOENT, the call for a/b does the same and makes a first,
    // then each level retries its own mkdir on the way back. The root, being its own parent, never
    // recurses.
    if (err == ENOENT && path.has_relative_path() && path.parent_path() != path) {
        fs::path parent = path.parent_path();
        // "a/b/" has the parent "a/b": step over the trailing separator.
        if (!path.has_filename()) parent = parent.parent_path();
        if (auto made = create_dir_all(parent); !made) return made;
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        err = errno;
    }
    // A folder made meanwhile gives EEXIST, but so does a plain file of that name, which has to
    // remain a failure.
    if (is_dir(path)) return {};
    return std::unexpected(Error::from_errno(err));
}

Result<void> create_dir(const fs::path& path) {
    if (::mkdir(path.c_str(), 0777) == 0) return {};
    return std::unexpected(Error::from_errno(errno));
}

Result<std::optional<std::string>> read_text_if_exists(const fs::path& path) {
    Fd file{::open(path.c_str(), O_RDONLY | O_CLOEXEC)};
    if (file.fd < 0) {
        if (errno == ENOENT) return std::optional<std::string>();
        return std::unexpected(Error::from_errno(errno));
    }
    std::string text;
    char buf[16384];
    for (;;) {
        ssize_t n = ::read(file.fd, buf, sizeof buf);
        if (n < 0) {
            if (errno == EINTR) continue;
            return std::unexpected(Error::from_errno(errno));
        }
        if (n == 0) break;
        text.append(buf, static_cast<size_t>(n));
    }
    // Checked on the whole text, as a character of several bytes can be split between two reads.
    if (!is_valid_utf8(text)) return std::unexpected(Error("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(text));
}

Result<std::string> read_text(const fs::path& path) {
    auto text = read_text_if_exists(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::unexpected(Error::from_errno(ENOENT));
    return std::move(**text);
}

Result<fs::path> final_target(const fs::path& path) {
    fs::path current = path;
    for (int links = 0;; ++links) {
        struct stat st {};
        // A path that lstat cannot examine is returned as it is, so a missing target is a valid
        // answer and other errors are left for the caller's own use of the path.
        if (::lstat(current.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return current;
        if (links == 40) return std::unexpected(Error::from_errno(ELOOP));
        std::error_code ec;
        fs::path text = fs::read_symlink(current, ec);
        if (ec) return std::unexpected(Error::from_error_code(ec));
        current = text.is_absolute() ? text : current.parent_path() / text;
    }
}

namespace {

std::atomic<unsigned> name_counter{0};

// A name for a helper file next to `target` that no other file has yet.
fs::path helper_name(const fs::path& target, std::string_view role) {
    fs::path dir = target.parent_path();
    if (dir.empty()) dir = ".";
    // Stays in the target's folder because rename cannot cross file systems. For notes.json, role
    // tmp, process 4711 and counter 0 the name is .notes.json.tmp-4711-0; the process id separates
    // running programs, the counter the calls within one.
    return dir / fmt::format(".{}.{}-{}-{}", target.filename().native(), role, ::getpid(), name_counter.fetch_add(1));
}

// A second name for the file now at `target`, so that it can be put back after
// `target` is replaced: a hard link, or a copy where links are not supported.
Result<fs::path> keep_old(const fs::path& target) {
    for (int attempt = 0;; ++attempt) {
        fs::path backup = helper_name(target, "old");
        if (::link(target.c_str(), backup.c_str()) == 0) return backup;
        // A leftover of an earlier process with the same id can hold the name; the next turn draws
        // a new number. Other link errors fall through to the copy, which refuses to overwrite
        // too.
        if (errno == EEXIST && attempt < 100) continue;
        std::error_code ec;
        if (fs::copy_file(target, backup, fs::copy_options::none, ec)) return backup;
        if (ec == std::errc::file_exists && attempt < 100) continue;
        return std::unexpected(Error::from_error_code(ec));
    }
}

}  // namespace

Replacement::~Replacement() {
    for (const Staged& file : staged_) {
        if (!file.renamed) ::unlink(file.temp.c_str());
        if (!file.backup.empty()) ::unlink(file.backup.c_str());
    }
}

Result<void> Replacement::stage(const fs::path& path, std::string_view bytes) {
    auto target = final_target(path);
    if (!target) return std::unexpected(std::move(target.error()));
    // The player takes every write bit away to keep a file as it is; the rename
    // below would replace it all the same, for root as for its owner.
    struct stat old {};
    const bool exists = ::stat(target->c_str(), &old) == 0;
    if (exists && (old.st_mode & 0222) == 0) {
        // Callers name `path` in their context; a link's target is named here.
        if (*target == path) return make_error("the file is read-only");
        return make_error(fmt::format("the file it links to, {}, is read-only", path_quoted(*target)));
    }
    Fd file;
    fs::path temp;
    // O_EXCL makes open fail with EEXIST rather than reuse a file that already has the name, so
    // each turn tries a fresh one.
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temp = helper_name(*target, "tmp");
        file.fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (file.fd < 0 && (errno != EEXIST || attempt >= 100)) return std::unexpected(Error::from_errno(errno));
    }
    // Gives up on the temporary file, keeping the first error.
    auto abandon = [&](Error error) -> Result<void> {
        if (file.fd >= 0) ::close(file.fd);
        file.fd = -1;
        ::unlink(temp.c_str());
        return std::unexpected(std::move(error));
    };
    // Unlike the mode given to open, fchmod is not cut down by the umask: 0664 stays 0664 under
    // umask 022.
    if (exists && S_ISREG(old.st_mode)) ::fchmod(file.fd, old.st_mode & 07777);
    if (auto written = write_all(file.fd, bytes); !written) return abandon(std::move(written.error()));
    // The content has to reach the disk before commit renames the file; otherwise a crash could
    // leave the target's name on incomplete data.
    if (::fsync(file.fd) != 0) return abandon(Error::from_errno(errno));
    int closed = ::close(file.fd);
    // Reset before the result is looked at, so that neither abandon nor the destructor closes a
    // number another thread may have been given by then.
    file.fd = -1;
    if (closed != 0) return abandon(Error::from_errno(errno));
    staged_.push_back(Staged{std::move(*target), std::move(temp)});
    return {};
}

// Takes the second names before the first rename, so failing to get one leaves the targets
// untouched. With three files, 0 and 1 get second names; if renaming 2 fails, 1 and then 0 are put
// back.
std::expected<void, Replacement::Failure> Replacement::commit() {
    // The last file needs no second name: nothing after it can fail.
    for (std::size_t i = 0; i + 1 < staged_.size(); ++i) {
        Staged& file = staged_[i];
        struct stat st {};
        file.existed = ::lstat(file.target.c_str(), &st) == 0;
        if (!file.existed) continue;
        auto backup = keep_old(file.target);
        if (!backup) return std::unexpected(Failure{i, std::move(backup.error()), {}});
        file.backup = std::move(*backup);
    }
    for (std::size_t i = 0; i < staged_.size(); ++i) {
        if (::rename(staged_[i].temp.c_str(), staged_[i].target.c_str()) == 0) {
            staged_[i].renamed = true;
            continue;
        }
        Failure failure{i, Error::from_errno(errno), {}};
        // Counts down without wrapping below zero: i = 2 visits 1 and 0, i = 0 visits nothing.
        for (std::size_t j = i; j-- > 0;) {
            Staged& file = staged_[j];
            // A target that did not exist before is removed again, having no old content.
            int put_back =
                file.existed ? ::rename(file.backup.c_str(), file.target.c_str()) : ::unlink(file.target.c_str());
            if (put_back != 0)
                failure.not_restored.emplace_back(j, Error::from_errno(errno));
            else if (file.existed)
                file.backup.clear();
        }
        return std::unexpected(std::move(failure));
    }
    return {};
}

Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
    Replacement replacement;
    if (auto staged = replacement.stage(path, bytes); !staged) return staged;
    if (auto committed = replacement.commit(); !committed) return std::unexpected(std::move(committed.error().error));
    return {};
}

std::expected<std::vector<std::string>, int> list_dir(const fs::path& path,
                                                      const std::function<void(const Error&)>& on_entry_error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::unexpected(errno);
    std::vector<std::string> names;
    for (;;) {
        // readdir returns null at the end and on an error alike; only an errno cleared beforehand
        // tells them apart.
        errno = 0;
        const dirent* entry = ::readdir(dir);
        if (!entry) {
            if (errno != 0) on_entry_error(Error::from_errno(errno));
            break;
        }
        std::string_view name = entry->d_name;
        if (name != "." && name != "..") names.emplace_back(name);
    }
    ::closedir(dir);
    return names;
}

PathKind path_kind(const fs::path& path) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0) return {};
    return {true, S_ISDIR(st.st_mode)};
}

}  // namespace tavrin_core::files
