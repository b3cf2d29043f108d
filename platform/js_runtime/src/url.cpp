/*
 * Parses URL text into a `Url`, writes it back out, and converts between file URLs and file system
 * paths. `parse` cleans the input, finds the scheme, cuts off fragment and query, and then reads
 * either an authority with a path, a path alone, or a reference completed from the base.
 * Components are percent-encoded as they are stored, so `href` only has to join them. Failure is
 * an empty optional or false, not an exception. The functions keep no state between calls, but
 * `parse` works on views into its own local buffers, so the order in which those are refilled
 * matters.
 */
#include "platform/js_runtime/src/url.h"

#include <algorithm>
#include <cctype>
#include <vector>

namespace js_runtime::url {
namespace {

// Compares exactly, so the scheme must already be lower case, as `parse` leaves it.
bool is_special_scheme(std::string_view s) {
    return s == "http" || s == "https" || s == "ws" || s == "wss" || s == "ftp" || s == "file";
}

// Empty for "file" and unknown schemes. A parsed port has at least one digit, so it never equals
// that and is kept.
std::string_view default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return "80";
    if (scheme == "https" || scheme == "wss") return "443";
    if (scheme == "ftp") return "21";
    return {};
}

// Characters percent-encoded in each component (besides controls, space and non-ASCII).
constexpr std::string_view kPathSet = "\"#<>?`{}";
constexpr std::string_view kQuerySet = "\"#<>";
// The apostrophe is the one addition for special schemes.
constexpr std::string_view kSpecialQuerySet = "\"#<>'";
constexpr std::string_view kFragmentSet = "\"<>`";
// Covers the characters that delimit an authority, so an encoded name or password cannot be
// mistaken for one when the URL is parsed again.
constexpr std::string_view kUserinfoSet = "\"#<>?`{}/:;=@[\\]^|";

// Works byte by byte: a space becomes "%20" and a two-byte UTF-8 character becomes two escapes.
// The component sets above leave out "%", so escapes already in the input pass through and are not
// encoded twice.
std::string encode(std::string_view text, std::string_view set) {
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    out.reserve(text.size());
    for (unsigned char c : text) {
        if (c <= 0x20 || c >= 0x7F || set.find(static_cast<char>(c)) != std::string_view::npos) {
            out += '%';
            out += hex[c >> 4];
            out += hex[c & 15];
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

// Encoding leaves "%2e" as it is, so the escaped spellings of a dot reach this point and have to
// count as dots too.
bool is_single_dot(std::string_view s) {
    return s == "." || s == "%2e" || s == "%2E";
}
bool is_double_dot(std::string_view s) {
    // The accepted spellings run from ".." (2) to "%2e%2e" (6), so other lengths are turned away
    // without a copy.
    if (s.size() < 2 || s.size() > 6) return false;
    std::string lower(s);
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

// Normalises a path: splits on "/", drops "." and applies "..". `absolute`
// paths keep their leading "/".
std::string normalize_path(std::string_view path, bool absolute) {
    // Example: "/a/b/../c/." pushes a and b, drops b, pushes c, and the final "." sets the
    // trailing slash, which gives "/a/c/".
    std::vector<std::string> out;
    std::size_t start = absolute && !path.empty() && path[0] == '/' ? 1 : 0;
    bool trailing_slash = false;
    // The bound is inclusive so that a path ending in "/" yields one last empty segment: "/a/"
    // becomes {"a", ""} and joins back to "/a/". An empty absolute path becomes "/" the same way.
    while (start <= path.size()) {
        std::size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        std::string_view segment = path.substr(start, end - start);
        bool last = end == path.size();
        if (is_double_dot(segment)) {
            // A ".." at the top is ignored, so "/../a" gives "/a".
            if (!out.empty()) out.pop_back();
            trailing_slash = last;
        } else if (is_single_dot(segment)) {
            trailing_slash = last;
        } else {
            out.emplace_back(segment);
            trailing_slash = false;
        }
        start = end + 1;
    }
    std::string result = absolute ? "/" : "";
    for (std::size_t i = 0; i < out.size(); ++i) {
        if (i) result += '/';
        result += out[i];
    }
    // With no segments left, an absolute result is already "/", and a second slash would change
    // the path.
    if (trailing_slash && !out.empty()) result += '/';
    return result;
}

bool parse_host(std::string_view raw, bool special, std::string& host) {
    // A bracketed literal is checked only for its characters, not for a well-formed address, and
    // keeps its brackets in `host`.
    if (!raw.empty() && raw.front() == '[') {
        if (raw.back() != ']') return false;
        for (char c : raw.substr(1, raw.size() - 2))
            if (!std::isxdigit(static_cast<unsigned char>(c)) && c != ':' && c != '.') return false;
        host = std::string(raw);
        std::transform(host.begin(), host.end(), host.begin(), [](unsigned char c) { return std::tolower(c); });
        return true;
    }
    // Decoding comes before the checks, so "ex%61mple.com" becomes "example.com" and an escaped
    // "/" is refused like a plain one.
    std::string decoded = special ? percent_decode(raw) : std::string(raw);
    constexpr std::string_view forbidden = " #/:<>?@[\\]^|";
    for (unsigned char c : decoded) {
        if (c < 0x20 || c == 0x7F || forbidden.find(static_cast<char>(c)) != std::string_view::npos) return false;
        if (special && c >= 0x80) return false;  // no IDNA
        // A "%" still present after decoding belongs to a malformed or doubly encoded escape.
        if (special && c == '%') return false;
    }
    if (special) {
        std::transform(decoded.begin(), decoded.end(), decoded.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        host = std::move(decoded);
    } else {
        host = encode(decoded, "");
    }
    return true;
}

// Parses "userinfo@host:port" into the URL.
bool parse_authority(std::string_view authority, Url& url) {
    bool special = url.special();
    // The last "@" ends the userinfo: "a@b@host" gives the user name "a%40b" and the host "host".
    std::size_t at = authority.rfind('@');
    if (at != std::string_view::npos) {
        std::string_view userinfo = authority.substr(0, at);
        authority = authority.substr(at + 1);
        // The first colon separates the two parts, so "u:p:q" has the password "p%3Aq".
        std::size_t colon = userinfo.find(':');
        url.username = encode(userinfo.substr(0, colon), kUserinfoSet);
        if (colon != std::string_view::npos) url.password = encode(userinfo.substr(colon + 1), kUserinfoSet);
    }
    std::string_view host = authority;
    std::string_view port;
    // A colon before "]" belongs to an IPv6 literal: "[::1]" has no port, while "[::1]:8080" has
    // 8080.
    std::size_t colon = authority.rfind(':');
    std::size_t bracket = authority.rfind(']');
    if (colon != std::string_view::npos && (bracket == std::string_view::npos || colon > bracket)) {
        host = authority.substr(0, colon);
        port = authority.substr(colon + 1);
    }
    // A colon with nothing after it is accepted as no port.
    if (!port.empty()) {
        if (!std::all_of(port.begin(), port.end(), [](unsigned char c) { return std::isdigit(c); })) return false;
        std::size_t first = port.find_first_not_of('0');
        // Leading zeros go first, so "00080" is read as 80 and, for http, dropped as the default.
        // The length test has to come before `stoul`, which would throw on a number too large for
        // it.
        std::string digits = first == std::string_view::npos ? "0" : std::string(port.substr(first));
        if (digits.size() > 5 || std::stoul(digits) > 65535) return false;
        url.port = digits == default_port(url.scheme) ? "" : digits;
    }
    if (!parse_host(host, special, url.host)) return false;
    if (special && url.scheme != "file" && url.host.empty()) return false;
    if (url.scheme == "file" && url.host == "localhost") url.host.clear();
    return true;
}

void split_rest(std::string_view& rest, std::optional<std::string>& query, std::optional<std::string>& fragment,
                bool special) {
    // The fragment is cut first because a "?" after "#" belongs to it: "a#b?c" has the fragment
    // "b?c" and no query. A bare "?" gives a query that is present but empty, so `href` still
    // writes the "?".
    std::size_t hash = rest.find('#');
    if (hash != std::string_view::npos) {
        fragment = encode(rest.substr(hash + 1), kFragmentSet);
        rest = rest.substr(0, hash);
    }
    std::size_t question = rest.find('?');
    if (question != std::string_view::npos) {
        query = encode(rest.substr(question + 1), special ? kSpecialQuerySet : kQuerySet);
        rest = rest.substr(0, question);
    }
}

// Trims controls and spaces at both ends, then drops tabs and line breaks anywhere inside, even in
// the middle of a scheme.
std::string clean_input(std::string_view input) {
    std::size_t begin = 0, end = input.size();
    while (begin < end && static_cast<unsigned char>(input[begin]) <= 0x20) ++begin;
    while (end > begin && static_cast<unsigned char>(input[end - 1]) <= 0x20) --end;
    std::string out;
    for (char c : input.substr(begin, end - begin))
        if (c != '\t' && c != '\n' && c != '\r') out += c;
    return out;
}

}  // namespace

bool Url::special() const {
    return is_special_scheme(scheme);
}

std::string Url::href() const {
    std::string out = scheme + ":";
    if (has_authority) {
        out += "//";
        if (!username.empty() || !password.empty()) {
            out += username;
            if (!password.empty()) out += ":" + password;
            out += "@";
        }
        out += host_with_port();
    } else if (path.size() > 1 && path[0] == '/' && path[1] == '/') {
        // Without an authority, a path starting with "//" would be read back as a host.
        // "web:/.//x" keeps it a path, and parsing drops the "." again.
        out += "/.";
    }
    out += path;
    if (query) out += "?" + *query;
    if (fragment) out += "#" + *fragment;
    return out;
}

std::string Url::origin() const {
    // "null" stands for an origin that has no scheme, host and port to compare.
    if (!special() || scheme == "file") return "null";
    return scheme + "://" + host_with_port();
}

std::optional<Url> parse(std::string_view raw_input, const Url* base) {
    std::string cleaned = clean_input(raw_input);
    std::string_view input = cleaned;
    Url url;

    // Scheme.
    std::size_t colon = input.find(':');
    bool has_scheme = false;
    // A slash is not a scheme character, so "a/b:c" stays a relative reference.
    if (colon != std::string_view::npos && colon > 0 && std::isalpha(static_cast<unsigned char>(input[0]))) {
        has_scheme = std::all_of(input.begin(), input.begin() + colon,
                                 [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
    }
    std::string rest_buffer;
    std::string_view rest;
    if (has_scheme) {
        url.scheme = std::string(input.substr(0, colon));
        std::transform(url.scheme.begin(), url.scheme.end(), url.scheme.begin(),
                       [](unsigned char c) { return std::tolower(c); });
        rest = input.substr(colon + 1);
        // "http:foo" relative to an http base reads as a relative reference.
        if (url.special() && base && base->scheme == url.scheme &&
            (rest.empty() || (rest[0] != '/' && rest[0] != '\\'))) {
            return parse(rest, base);
        }
    } else {
        // A relative reference means nothing without a base.
        if (!base) return std::nullopt;
        url.scheme = base->scheme;
        rest = input;
    }
    bool special = url.special();
    if (special) {
        // `rest` keeps viewing the unmodified text until it is pointed at this buffer, so the
        // original query and fragment can be copied back after the replacement.
        rest_buffer = std::string(rest);
        std::replace(rest_buffer.begin(), rest_buffer.end(), '\\', '/');
        // Keep backslashes inside the query and fragment as they are.
        std::size_t cut = std::string_view(rest).find_first_of("?#");
        if (cut != std::string_view::npos) rest_buffer.replace(cut, std::string::npos, rest.substr(cut));
        rest = rest_buffer;
    }

    split_rest(rest, url.query, url.fragment, special);

    bool authority = rest.size() >= 2 && rest[0] == '/' && rest[1] == '/';
    if (special && has_scheme && url.scheme != "file" && !authority) {
        // "https:/host" and "https:host" still name a host.
        while (!rest.empty() && rest[0] == '/') rest.remove_prefix(1);
        // The new string is complete before it is assigned, so `rest` may still view the old
        // buffer here; it has to be set again straight afterwards.
        rest_buffer = "//" + std::string(rest);
        rest = rest_buffer;
        authority = true;
    }
    if (authority) {
        rest.remove_prefix(2);
        if (special)
            while (!rest.empty() && rest[0] == '/' && url.scheme != "file") rest.remove_prefix(1);
        // A reference such as "//host/p" also comes here: it takes only the scheme from the base.
        std::size_t slash = rest.find('/');
        std::string_view auth = rest.substr(0, slash);
        url.has_authority = true;
        if (!parse_authority(auth, url)) return std::nullopt;
        rest = slash == std::string_view::npos ? std::string_view{} : rest.substr(slash);
        // A special URL without a path gets "/", while another scheme keeps it empty.
        url.path = rest.empty() && !special ? "" : normalize_path(encode(rest, kPathSet), true);
        return url;
    }

    if (has_scheme) {
        if (!rest.empty() && rest[0] == '/') {
            url.path = normalize_path(encode(rest, kPathSet), true);
        } else if (special) {  // "file:a/b"
            url.has_authority = url.scheme == "file";
            url.path = normalize_path("/" + encode(rest, kPathSet), true);
        } else {
            // Not split into segments, so dots in it stay as written.
            url.path = encode(rest, "");  // opaque path
        }
        if (url.scheme == "file") url.has_authority = true;
        return url;
    }

    // A relative reference against `base`.
    url.has_authority = base->has_authority;
    // `base` is not null from here on: input without a scheme returned earlier when there was
    // none, and input with one has returned by now.
    url.username = base->username;
    url.password = base->password;
    url.host = base->host;
    url.port = base->port;
    if (rest.empty()) {
        url.path = base->path;
        // An empty reference or a lone fragment keeps the base's query; "?" replaces it with an
        // empty one. The base's fragment is not carried over.
        if (!url.query && (input.empty() || input[0] == '#')) url.query = base->query;
        return url;
    }
    bool base_hierarchical = !base->path.empty() && base->path[0] == '/';
    if (rest[0] == '/') {
        url.path = normalize_path(encode(rest, kPathSet), true);
    } else {
        std::string merged;
        // The base's last segment is replaced: "/a/b" with "../c" merges to "/a/../c" and
        // normalises to "/c". An authority with an empty path supplies the "/" itself.
        std::size_t last = base->path.rfind('/');
        if (last != std::string::npos)
            merged = base->path.substr(0, last + 1);
        else if (base->has_authority)
            merged = "/";
        merged += encode(rest, kPathSet);
        // An opaque base without an authority gives a result with no leading "/".
        bool absolute = base_hierarchical || base->has_authority;
        url.path = normalize_path(merged, absolute);
    }
    return url;
}

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        // Both hex digits must be present, so "100%" or "%zz" stays as written and `stoi` cannot
        // throw. The result is raw bytes and need not be valid UTF-8.
        if (text[i] == '%' && i + 2 < text.size() && std::isxdigit(static_cast<unsigned char>(text[i + 1])) &&
            std::isxdigit(static_cast<unsigned char>(text[i + 2]))) {
            out += static_cast<char>(std::stoi(std::string(text.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else {
            out += text[i];
        }
    }
    return out;
}

std::optional<std::filesystem::path> to_file_path(const Url& url) {
    // A file URL naming another host has no local path.
    if (url.scheme != "file" || !url.host.empty()) return std::nullopt;
    std::string path = percent_decode(url.path);
    // Checked after decoding because "%00" yields a zero byte, at which system calls would end the
    // path.
    if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return std::nullopt;
    return std::filesystem::path(path);
}

std::optional<std::string> from_file_path(const std::filesystem::path& path) {
    if (!path.is_absolute()) return std::nullopt;
    // The path-segment set: controls, space, non-ASCII, "\"#<>?`{}" and "%", and the
    // backslash, which the parser of a file URL would take for a "/".
    return "file://" + encode(path.string(), "\"#<>?`{}%\\");
}

}  // namespace js_runtime::url
