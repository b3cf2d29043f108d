/*
 * Appends batches of pane updates to a freshly created log file, and can take the unfinished last
 * line back out of it. Text gathers in buffer_, write_out moves it to the file, and written_
 * counts the bytes there, which is how cut_tail and take_tail find the end. RunLog holds at most
 * one SessionLog and decides what a failure means: write tries one new file, put_back and
 * write_warning drop the log, take_tail keeps it. While RunLog holds no file, these four calls do
 * nothing.
 */
#include "core/src/session/runtime/session_log.h"

#include <fcntl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <ctime>

#include "core/src/files.h"
#include "core/src/home.h"
#include "core/src/models/server.h"
#include "platform/logging/src/logging.h"
#include "platform/variant/src/overloaded.h"

namespace tavrin_core::session::runtime {

std::string local_time_stamp() {
    std::time_t now = std::time(nullptr);
    // localtime_r is not required to read the TZ setting itself, so tzset does it first.
    tzset();
    std::tm local{};
    localtime_r(&now, &local);
    char text[64];
    // With a four-digit year the stamp has 19 characters. strftime returns 0 when the text does
    // not fit, which would give an empty stamp.
    size_t n = std::strftime(text, sizeof text, "%Y-%m-%d_%H-%M-%S", &local);
    return std::string(text, n);
}

Result<SessionLog> SessionLog::create(const std::filesystem::path& folder, std::string_view profile_name) {
    std::string stem = std::string(profile_name) + "-" + local_time_stamp();
    // Two runs of one profile within the same second want the same name, so n counts up until a
    // name is free. O_EXCL makes the test and the creation one step: no other process can take the
    // name in between. An errno other than EEXIST ends the search, since another name would not
    // help.
    for (int n = 1;; ++n) {
        std::filesystem::path path = folder / (n == 1 ? stem + ".log" : stem + "-" + std::to_string(n) + ".log");
        // Read too: a reload moves the open line out of it.
        int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd >= 0) return SessionLog(fd, std::move(path));
        if (errno != EEXIST) return std::unexpected(Error::from_errno(errno));
    }
}

SessionLog::SessionLog(int fd, std::filesystem::path path) : fd_(fd), path_(std::move(path)) {
    buffer_.reserve(kBufferSize);
}

// The source is left with fd_ at -1, so its destructor closes nothing and the descriptor keeps a
// single owner.
SessionLog::SessionLog(SessionLog&& other) noexcept
    : fd_(std::exchange(other.fd_, -1)),
      path_(std::move(other.path_)),
      buffer_(std::move(other.buffer_)),
      written_(std::exchange(other.written_, 0)) {}

SessionLog& SessionLog::operator=(SessionLog&& other) noexcept {
    if (this != &other) {
        // The file held so far must get its buffered text and be closed before the members are
        // overwritten; afterwards its descriptor would be lost.
        close();
        fd_ = std::exchange(other.fd_, -1);
        path_ = std::move(other.path_);
        buffer_ = std::move(other.buffer_);
        written_ = std::exchange(other.written_, 0);
    }
    return *this;
}

SessionLog::~SessionLog() {
    close();
}

void SessionLog::close() {
    // Covers a moved-from object and a second call; both have nothing to write or close.
    if (fd_ < 0) return;
    (void)write_out();
    ::close(fd_);
    fd_ = -1;
}

// The first failure ends the batch, and updates before it may already be in the file. After
// success the buffer is empty, as everything has gone through write_out.
Result<void> SessionLog::write(std::span<const BufferUpdate> updates) {
    for (const auto& update : updates) {
        auto logged = std::visit(platform::variant::overloaded{
                                     [&](const BufferUpdate::Append& append) -> Result<void> {
                                         buffer_.append(append.line.text());
                                         return {};
                                     },
                                     [&](const BufferUpdate::EnsureNewLine&) -> Result<void> {
                                         buffer_.push_back('\n');
                                         return {};
                                     },
                                     [&](const BufferUpdate::ReplaceOpenLine& replace) -> Result<void> {
                                         // The cut comes first, so that the new text lands where
                                         // the old open line began. Without a line the update only
                                         // removes.
                                         if (auto cut = cut_tail(replace.shown_bytes); !cut) return cut;
                                         if (replace.line) buffer_.append(replace.line->text());
                                         return {};
                                     },
                                 },
                                 update.value);
        if (!logged) return logged;
        // Keeps a large batch from growing the buffer without bound; smaller ones reach the file
        // in one go at the end.
        if (buffer_.size() >= kBufferSize) {
            if (auto written = write_out(); !written) return written;
        }
    }
    return write_out();
}

Result<std::string> SessionLog::take_tail(size_t bytes) {
    // Buffered text is part of the tail too, so it has to be in the file before the end is read.
    if (auto written = write_out(); !written) return std::unexpected(std::move(written.error()));
    bytes = std::min(bytes, written_);
    std::string tail(bytes, '\0');
    for (size_t done = 0; done < bytes;) {
        // pread leaves the file position alone, so the next write still goes to the end. With
        // written_ at 100 and bytes at 30 it reads offsets 70 to 99.
        ssize_t n = ::pread(fd_, tail.data() + done, bytes - done, static_cast<off_t>(written_ - bytes + done));
        if (n < 0 && errno == EINTR) continue;
        // End of file before all counted bytes are read means the file is shorter than written_
        // says; errno is not set then, so EIO stands in.
        if (n <= 0) return std::unexpected(Error::from_errno(n < 0 ? errno : EIO));
        done += static_cast<size_t>(n);
    }
    // Cut only after the whole tail has been read: a failed read leaves the text in the file.
    if (auto cut = cut_tail(bytes); !cut) return std::unexpected(std::move(cut.error()));
    return tail;
}

Result<void> SessionLog::write_text(std::string_view text) {
    buffer_.append(text);
    return write_out();
}

Result<void> SessionLog::write_out() {
    size_t done = 0;
    while (done < buffer_.size()) {
        ssize_t n = ::write(fd_, buffer_.data() + done, buffer_.size() - done);
        // A signal can interrupt the call before anything is written; the same bytes are then
        // tried again.
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            int err = n < 0 ? errno : EIO;
            buffer_.clear();  // the text is given up here; the caller keeps the updates
            return std::unexpected(Error::from_errno(err));
        }
        done += static_cast<size_t>(n);
        // Counted per call, not at the end, so written_ matches the file even when a later call
        // fails halfway.
        written_ += static_cast<size_t>(n);
    }
    buffer_.clear();
    return {};
}

Result<void> SessionLog::cut_tail(size_t bytes) {
    // The newest bytes are in the buffer, so they go first and the file gives the rest. With 10
    // bytes buffered, 100 in the file and 25 to cut, the buffer is emptied and the file shrinks to
    // 85. Asking for more than there is cuts everything.
    const size_t buffered = std::min(bytes, buffer_.size());
    buffer_.resize(buffer_.size() - buffered);
    bytes = std::min(bytes - buffered, written_);
    if (bytes == 0) return {};
    // The open line is the end of the file: it is cut there and written again.
    const auto size = static_cast<off_t>(written_ - bytes);
    // ftruncate does not move the file position. Without the lseek the next write would start past
    // the new end and leave a gap of zero bytes.
    if (::ftruncate(fd_, size) != 0 || ::lseek(fd_, size, SEEK_SET) != size)
        return std::unexpected(Error::from_errno(errno));
    written_ -= bytes;
    return {};
}

namespace {

constexpr const char* kTarget = "tavrin_core::session::runtime";

}  // namespace

Result<SessionLog> RunLog::open_file() const {
    auto home = get_tavrin_home();
    if (!home) return std::unexpected(std::move(home.error()));
    std::filesystem::path server_dir = *home / std::string(server_name_);
    std::filesystem::path folder = server_dir / models::server::kLogsSubdir;
    // A server folder made by hand, or cleaned, may lack it. Only this one
    // folder is made (a server whose folder is gone gets none back).
    if (auto made = files::create_dir(folder); !made && !files::path_kind(folder).is_dir)
        return std::unexpected(
            models::server::subdir_failure(models::server::kLogsSubdir, server_dir, std::move(made.error())));
    return SessionLog::create(folder, profile_name_);
}

Result<void> RunLog::open() {
    auto opened = open_file();
    if (!opened) return std::unexpected(std::move(opened.error()));
    file_ = std::move(*opened);
    return {};
}

std::optional<std::string> RunLog::write(std::span<const BufferUpdate> updates) {
    if (!file_) return std::nullopt;
    auto written = file_->write(updates);
    if (written) return std::nullopt;
    // Copied now, because the reset destroys the SessionLog that owns the path.
    std::string failed = path_plain(file_->path());
    file_.reset();
    TLOG_WARN(kTarget, "Failed to write session log {}: {}", failed, written.error().message());
    std::string text = "Failed to write the session log: " + written.error().message();
    auto reopened = open_file();
    // The whole batch is written again, from its first update. A replace of a line that only the
    // old file holds cuts nothing here, as cut_tail stops at the start of the new file.
    if (reopened && reopened->write(updates)) {
        text += "; going on in " + path_plain(reopened->path().filename());
        file_ = std::move(*reopened);
    } else {
        text += "; the session goes on without a log";
    }
    return text;
}

std::string RunLog::take_tail(size_t bytes) {
    if (!file_) return {};
    auto tail = file_->take_tail(bytes);
    if (tail) return std::move(*tail);
    // The log stays open after this failure, unlike in put_back, and later batches still go to it.
    TLOG_WARN(kTarget, "Failed to move the open line out of session log {}: {}", path_plain(file_->path()),
              tail.error().message());
    return {};
}

void RunLog::put_back(std::string_view text) {
    if (!file_ || text.empty() || file_->write_text(text)) return;
    TLOG_WARN(kTarget, "Failed to write session log {}; going on without a log", path_plain(file_->path()));
    file_.reset();
}

// A failure here is only logged and opens no further file, so one warning cannot lead to another.
void RunLog::write_warning(std::span<const BufferUpdate> updates) {
    if (!file_ || file_->write(updates)) return;
    TLOG_WARN(kTarget, "Failed to write session log {}; going on without a log", path_plain(file_->path()));
    file_.reset();
}

}  // namespace tavrin_core::session::runtime
