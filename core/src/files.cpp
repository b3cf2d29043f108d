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
    if (err == ENOENT && path.has_relative_path() && path.parent_path() != path) {
        fs::path parent = path.parent_path();
        // "a/b/" has the parent "a/b": step over the trailing separator.
        if (!path.has_filename()) parent = parent.parent_path();
        if (auto made = create_dir_all(parent); !made) return made;
        if (::mkdir(path.c_str(), 0777) == 0) return {};
        err = errno;
    }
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
    if (!is_valid_utf8(text)) return std::unexpected(Error("stream did not contain valid UTF-8"));
    return std::optional<std::string>(std::move(text));
}

Result<std::string> read_text(const fs::path& path) {
    auto text = read_text_if_exists(path);
    if (!text) return std::unexpected(std::move(text.error()));
    if (!*text) return std::unexpected(Error::from_errno(ENOENT));
    return std::move(**text);
}

Result<void> write_atomic(const fs::path& path, std::string_view bytes) {
    static std::atomic<unsigned> counter{0};
    fs::path dir = path.parent_path();
    if (dir.empty()) dir = ".";
    Fd file;
    fs::path temp;
    for (int attempt = 0; file.fd < 0; ++attempt) {
        temp = dir / fmt::format(".{}.tmp-{}-{}", path.filename().native(), ::getpid(), counter.fetch_add(1));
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
    struct stat old {};
    if (::stat(path.c_str(), &old) == 0 && S_ISREG(old.st_mode)) ::fchmod(file.fd, old.st_mode & 07777);
    if (auto written = write_all(file.fd, bytes); !written) return abandon(std::move(written.error()));
    if (::fsync(file.fd) != 0) return abandon(Error::from_errno(errno));
    int closed = ::close(file.fd);
    file.fd = -1;
    if (closed != 0) return abandon(Error::from_errno(errno));
    if (::rename(temp.c_str(), path.c_str()) != 0) return abandon(Error::from_errno(errno));
    return {};
}

std::expected<std::vector<std::string>, int> list_dir(const fs::path& path,
                                                      const std::function<void(const Error&)>& on_entry_error) {
    DIR* dir = ::opendir(path.c_str());
    if (!dir) return std::unexpected(errno);
    std::vector<std::string> names;
    for (;;) {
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
