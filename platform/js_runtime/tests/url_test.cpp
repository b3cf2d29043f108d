// Module URLs: file URLs from paths and back, and resolution against the kinds
// of base the loader meets.

#include <gtest/gtest.h>

#include "platform/js_runtime/src/url.h"

using namespace js_runtime;

namespace {

TEST(Url, FileUrlsFromPathsAndBack) {
    // Spaces and '#' are escaped; a single quote is not (it is legal in a URL path).
    EXPECT_EQ(url::from_file_path("/srv/my mods/it's #1.ts"), "file:///srv/my%20mods/it's%20%231.ts");
    EXPECT_EQ(url::from_file_path("relative/a.js"), std::nullopt);
    // A backslash is escaped: unescaped, the parser would read it as a "/".
    EXPECT_EQ(url::from_file_path("/m/back\\slash.js"), "file:///m/back%5Cslash.js");
    EXPECT_EQ(url::to_file_path(*url::parse("file:///m/back%5Cslash.js")), std::filesystem::path("/m/back\\slash.js"));
    auto parsed = url::parse("file:///srv/my%20mods/caf%C3%A9.ts");
    ASSERT_TRUE(parsed);
    EXPECT_EQ(url::to_file_path(*parsed), std::filesystem::path("/srv/my mods/caf\xC3\xA9.ts"));
    EXPECT_EQ(url::to_file_path(*url::parse("file://otherhost/x.js")), std::nullopt);
    EXPECT_EQ(url::to_file_path(*url::parse("ext:pkg/x.js")), std::nullopt);
}

TEST(Url, ResolvesAgainstEachKindOfBase) {
    struct Case {
        const char* input;
        const char* base;
        const char* expected;  // "" when it does not parse
    };
    const Case cases[] = {
        {"./b.tsx", "file:///m/a.ts", "file:///m/b.tsx"},
        {"../lib/c.js", "file:///m/sub/a.ts", "file:///m/lib/c.js"},
        {"/abs.js", "file:///m/a.ts", "file:///abs.js"},
        {"./util.ts", "ext:widgets/dir/main.ts", "ext:widgets/dir/util.ts"},
        {"../top.ts", "ext:widgets/dir/main.ts", "ext:widgets/top.ts"},
        {"file:///x/y.js", "app://modules", "file:///x/y.js"},
        {"./z.js", "app://modules", "app://modules/z.js"},
        {"HTTP://Example.com:80/a/./b/../c", nullptr, "http://example.com/a/c"},
        {"https://h/p?q=a b#f g", nullptr, "https://h/p?q=a%20b#f%20g"},
        {"http://[::1]:8080/", nullptr, "http://[::1]:8080/"},
        {"http://h:99999/", nullptr, ""},
        {"http://exa mple.com/", nullptr, ""},
        {"no-scheme", nullptr, ""},
    };
    for (const Case& c : cases) {
        std::optional<url::Url> base = c.base ? url::parse(c.base) : std::nullopt;
        auto parsed = url::parse(c.input, base ? &*base : nullptr);
        EXPECT_EQ(parsed ? parsed->href() : "", c.expected) << c.input;
    }
}

}  // namespace
