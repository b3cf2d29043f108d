/*
 * Prints prefixed messages for the user, and repeats skipped files in the application log.
 */
#include "core/src/models/console.h"

#include <cstdio>
#include <string>

#include "platform/logging/src/logging.h"

namespace tavrin_core::models::console {

namespace {

void write_line(std::FILE* stream, std::string_view prefix, std::string_view text) {
    // Built in full first so that the line goes out in a single fwrite.
    std::string line;
    line.reserve(prefix.size() + text.size() + 1);
    line.append(prefix).append(text).push_back('\n');
    std::fwrite(line.data(), 1, line.size(), stream);
    std::fflush(stream);
}

}  // namespace

void warning(std::string_view text) {
    write_line(stderr, "Warning: ", text);
}

void info(std::string_view text) {
    write_line(stdout, "Info: ", text);
}

// The console gets the short message, the log the error on one line.
void skipped(std::string_view text, const Error& error) {
    warning(std::string(text) + error.message());
    TLOG_WARN("tavrin_core::models", "{}{}", text, error.one_line());
}

}  // namespace tavrin_core::models::console
