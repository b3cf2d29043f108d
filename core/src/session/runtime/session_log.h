#pragma once
// The plain-text log of one run of a session: logs/<profile>-<local time>.log in
// the server's folder, holding the text of every line sent to the pane.

#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "core/src/error.h"
#include "core/src/session/events.h"

namespace tavrin_core::session::runtime {

class SessionLog {
public:
    static constexpr size_t kBufferSize = 65536;

    // Creates a new file in `folder` named `<profile>-<local time>.log`; an
    // existing file is never reused: a later name gets "-2", "-3", ... before ".log".
    static Result<SessionLog> create(const std::filesystem::path& folder, std::string_view profile_name);

    SessionLog(SessionLog&& other) noexcept;
    SessionLog& operator=(SessionLog&& other) noexcept;
    // Writes out what is buffered (errors ignored) and closes the file.
    ~SessionLog();

    // Writes each update's text (a line's text, or "\n") and pushes it all to the
    // file. An open line replaced whole is cut from the end of the file first.
    Result<void> write(std::span<const BufferUpdate> updates);

    // Takes the last `bytes` written back out of the file and returns them.
    Result<std::string> take_tail(size_t bytes);
    // Writes `text` as it is.
    Result<void> write_text(std::string_view text);

    const std::filesystem::path& path() const { return path_; }

private:
    SessionLog(int fd, std::filesystem::path path);
    Result<void> write_out();
    // Takes back the last `bytes` written (or buffered).
    Result<void> cut_tail(size_t bytes);
    void close();

    int fd_ = -1;
    std::filesystem::path path_;
    std::string buffer_;
    size_t written_ = 0;  // bytes in the file
};

// The log of one run of a session: a new file in the server's "logs" folder,
// written with every batch. A write that fails is reported once, and the run
// goes on in a new file, or without a log when none can be had.
class RunLog {
public:
    RunLog(std::string_view server_name, std::string_view profile_name)
        : server_name_(server_name), profile_name_(profile_name) {}

    // Opens this run's file, making the "logs" folder if it is missing.
    Result<void> open();
    // Writes a batch. After a failed write: the warning to show; the batch is
    // then in the new file, if one could be opened.
    std::optional<std::string> write(std::span<const BufferUpdate> updates);
    // Writes the warning's own lines to the new file, if there is one.
    void write_warning(std::span<const BufferUpdate> updates);
    // The open line that ends the file, taken out of it (for the next run's
    // log); nothing when it cannot be read back, and then it stays.
    std::string take_tail(size_t bytes);
    // Puts the open line taken from the last run's log at the start of this one.
    void put_back(std::string_view text);

private:
    Result<SessionLog> open_file() const;

    std::string_view server_name_;
    std::string_view profile_name_;
    std::optional<SessionLog> file_;
};

// The local time as "%Y-%m-%d_%H-%M-%S" (the TZ setting is honoured).
std::string local_time_stamp();

}  // namespace tavrin_core::session::runtime
