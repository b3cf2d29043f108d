/*
 * Builds errors from operating-system codes and renders an error's chain, outermost message first,
 * in three text layouts that differ in how the causes are set out.
 */
#include "core/src/error.h"

#include <cstring>

#include <fmt/format.h>

namespace tavrin_core {

Error Error::from_errno(int err) {
    return Error(fmt::format("{} (os error {})", std::strerror(err), err));
}

Error Error::from_error_code(const std::error_code& ec) {
    // On POSIX both categories carry errno values, which strerror can describe; another category
    // numbers its errors its own way, so its own message is used.
    if (ec.category() == std::system_category() || ec.category() == std::generic_category())
        return from_errno(ec.value());
    return Error(ec.message());
}

std::string Error::detailed() const {
    std::string out = chain_.front();
    if (chain_.size() == 1) return out;
    out += "\n\nCaused by:";
    // A lone cause goes unnumbered; with more, the chain {a, b, c} lists "0: b" then "1: c".
    if (chain_.size() == 2) {
        out += "\n    " + chain_[1];
        return out;
    }
    for (size_t i = 1; i < chain_.size(); ++i) out += fmt::format("\n    {}: {}", i - 1, chain_[i]);
    return out;
}

std::string Error::one_line() const {
    std::string out = chain_.front();
    // Without causes the loop never runs and the bare message comes back.
    for (size_t i = 1; i < chain_.size(); ++i) out.append(": ").append(chain_[i]);
    return out;
}

std::string Error::with_causes_below() const {
    std::string out = chain_.front();
    for (size_t i = 1; i < chain_.size(); ++i) out.append("\n").append(chain_[i]);
    return out;
}

std::string path_plain(const std::filesystem::path& path) {
    return utf8_lossy(path.native());
}

std::string path_quoted(const std::filesystem::path& path) {
    return debug_quoted(path.native());
}

}  // namespace tavrin_core
