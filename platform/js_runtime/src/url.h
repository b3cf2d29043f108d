#pragma once
// URL parsing and resolution after the WHATWG URL rules, as far as this host
// needs them (module specifiers, `URL` for scripts, `fetch`): special schemes
// with hosts and default ports, dot segments, percent-encoding of paths, queries
// and fragments, relative references. Non-ASCII host names are not supported.
// Unlike the standard, a relative path also resolves against a base whose path
// is opaque ("ext:pkg/a.js" + "./b.js" gives "ext:pkg/b.js"), so embedded
// modules can import their neighbours.

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace js_runtime::url {

struct Url {
    std::string scheme;  // lower case, without ":"
    bool has_authority = false;
    std::string username, password, host, port;  // port empty when default or absent
    std::string path;                            // percent-encoded; "/..." or, when opaque, anything
    std::optional<std::string> query;            // without "?"
    std::optional<std::string> fragment;         // without "#"

    bool special() const;
    std::string href() const;
    std::string origin() const;
    std::string host_with_port() const { return port.empty() ? host : host + ":" + port; }
};

std::optional<Url> parse(std::string_view input, const Url* base = nullptr);

// The file system path of a "file:" URL (percent-decoded); empty when the URL is
// not a local file URL.
std::optional<std::filesystem::path> to_file_path(const Url& url);
// The "file:" URL of an absolute path; empty for a relative path.
std::optional<std::string> from_file_path(const std::filesystem::path& path);

std::string percent_decode(std::string_view text);

}  // namespace js_runtime::url
