#pragma once
// Errors of the runtime host: a chain of messages, outermost first, and for a
// thrown script exception its stack trace.

#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace js_runtime {

// Where the engine says a script error happened: the script's name (a module's
// URL), and line and column, both from 1.
struct Location {
    std::string script;
    int line = 0;
    int column = 0;
    bool operator==(const Location&) const = default;
};

class Error {
public:
    explicit Error(std::string message) { chain_.push_back(std::move(message)); }
    Error(std::string message, std::string stack) : stack_(std::move(stack)) { chain_.push_back(std::move(message)); }

    Error(std::string message, std::string stack, std::optional<Location> location)
        : stack_(std::move(stack)), location_(std::move(location)) {
        chain_.push_back(std::move(message));
    }

    // Wraps this error in a new outermost message.
    [[nodiscard]] Error context(std::string message) && {
        chain_.insert(chain_.begin(), std::move(message));
        return std::move(*this);
    }

    // One-line form: the outermost message. For a script exception this is the
    // exception's string form ("TypeError: boom").
    const std::string& message() const { return chain_.front(); }
    const std::vector<std::string>& chain() const { return chain_; }
    // The stack trace of a script exception ("TypeError: boom\n    at f (file:///a.js:1:7)"),
    // empty when there is none.
    const std::string& stack() const { return stack_; }
    // Where a thrown script error (a syntax error included) happened, when the
    // engine tells; a context added later keeps it.
    const std::optional<Location>& location() const { return location_; }

    // The message, then, when there are causes, an empty line, "Caused by:" and
    // each cause on its own indented line; then the stack trace, when present.
    std::string detailed() const;

private:
    std::vector<std::string> chain_;
    std::string stack_;
    std::optional<Location> location_;
};

template <typename T>
using Result = std::expected<T, Error>;

inline std::unexpected<Error> make_error(std::string message) {
    return std::unexpected<Error>(Error(std::move(message)));
}

}  // namespace js_runtime
