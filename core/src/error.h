#pragma once
// Errors with a chain of context messages, and the two ways paths appear in messages.

#include <expected>
#include <filesystem>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "platform/text/src/text.h"

namespace tavrin_core {

// An error message with the causes beneath it. `message()` is the outermost
// (most recently added) context; `causes()` run from the next one down to the
// original failure.
class Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }

    // An operating-system error, with the system's own text.
    static Error from_errno(int err);
    static Error from_error_code(const std::error_code& ec);

    // Wraps this error in a new outermost message.
    [[nodiscard]] Error context(std::string message) && {
        chain_.insert(chain_.begin(), std::move(message));
        return std::move(*this);
    }
    [[nodiscard]] Error context(std::string message) const& {
        Error copy = *this;
        return std::move(copy).context(std::move(message));
    }

    // One-line form: the outermost message only.
    const std::string& message() const { return chain_.front(); }
    std::vector<std::string> causes() const { return {chain_.begin() + 1, chain_.end()}; }
    const std::vector<std::string>& chain() const { return chain_; }

    // Detailed form: the message, then, when there are causes, an empty line,
    // "Caused by:" and each cause on its own indented line.
    std::string detailed() const;
    // The message and its causes on one line, joined by ": ", for a log record.
    std::string one_line() const;
    // The message on the first line and each cause on a line of its own below
    // it, for a player to read.
    std::string with_causes_below() const;

private:
    std::vector<std::string> chain_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> make_error(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

// Adds a context message to the error of a result, if it holds one.
template <typename T>
Result<T> with_context(Result<T> result, std::string message) {
    if (!result) return std::unexpected<Error>(std::move(result.error()).context(std::move(message)));
    return result;
}

// Text quoted for debug output (invalid UTF-8 bytes as \xNN), and the UTF-8
// helpers shared by messages and file readers: see platform/text.
using platform::text::debug_quoted;
using platform::text::is_valid_utf8;
using platform::text::utf8_lossy;

// A path as plain text: its bytes read as UTF-8, invalid sequences replaced by U+FFFD.
std::string path_plain(const std::filesystem::path& path);
// A path quoted as `debug_quoted` does it.
std::string path_quoted(const std::filesystem::path& path);

}  // namespace tavrin_core
