// The web interfaces: console, localStorage, fetch, URL and text coding.

#include <gtest/gtest.h>
#include <httplib.h>
#include <sqlite3.h>

#include <atomic>
#include <thread>

#include "platform/js_runtime/tests/runtime_fixture.h"
#include "test_support/src/temp_home.h"

using namespace js_runtime;
using js_runtime_test::drain;
using js_runtime_test::eval;
using js_runtime_test::make_runtime;

namespace {

// Runs JavaScript against the web interfaces and compares the strings that eval returns. The
// storage tests meet through a folder on disk: runtimes given the same folder see each other's
// items and share one quota. The fetch tests run an HTTP server on a second thread; their script
// is asynchronous, so eval only starts it, drain runs the event loop until it is finished, and the
// outcomes are then read from globalThis.out.
RuntimeOptions storage_options(const std::filesystem::path& dir) {
    RuntimeOptions options;
    options.web_storage_dir = dir;
    return options;
}

TEST(WebStorage, SurvivesTheRuntimeAndIsSharedByFolder) {
    tavrin_test::TempHome home;
    auto dir = home.home() / "server" / "localstorage";
    {
        // This runtime ends with the block, so what the next two read can only come from the
        // folder.
        auto rt = make_runtime(storage_options(dir));
        ASSERT_TRUE(rt);
        EXPECT_FALSE(std::filesystem::exists(dir));  // created on first use only
        // The number is stored as a string, and assigning a property stores an item just as
        // setItem does, so there are two. The quote mark must survive the way into the database.
        EXPECT_EQ(eval(*rt, "localStorage.setItem('k', 1); localStorage.quote = \"it's\"; localStorage.length"), "2");
    }
    auto first = make_runtime(storage_options(dir));
    auto second = make_runtime(storage_options(dir));
    ASSERT_TRUE(first && second);
    EXPECT_EQ(eval(*first, "localStorage.getItem('k') + ' ' + localStorage.quote"), "1 it's");
    eval(*first, "localStorage.setItem('shared', 'yes'); localStorage.removeItem('k')");
    // With 'k' removed, getItem gives null, which join() writes as nothing; 'quote' is now the
    // first key.
    EXPECT_EQ(eval(*second, "[localStorage.getItem('shared'), localStorage.getItem('k'), localStorage.key(0)].join()"),
              "yes,,quote");
    EXPECT_EQ(eval(*second, "Object.keys(localStorage).join()"), "quote,shared");
    eval(*second, "localStorage.clear()");
    EXPECT_EQ(eval(*first, "localStorage.length"), "0");

    auto without = make_runtime();
    ASSERT_TRUE(without);
    // Without a folder the global does not exist at all; typeof can ask for it without a
    // ReferenceError.
    EXPECT_EQ(eval(*without, "typeof localStorage"), "undefined");
}

TEST(WebStorage, AFileInPlaceOfTheFolderIsRefusedNamingTheFolder) {
    tavrin_test::TempHome home;
    auto dir = home.home() / "localstorage";
    tavrin_test::write_file(dir, "not a folder");
    // Making the runtime succeeds, because the folder is not touched until the first use. The
    // failure reaches the script as an exception it can catch.
    auto rt = make_runtime(storage_options(dir));
    ASSERT_TRUE(rt);
    EXPECT_EQ(eval(*rt, "try { localStorage.setItem('k', '1'); 'stored' } catch (e) { e.message }"),
              "Could not create the web storage folder \"" + dir.string() + "\": Not a directory");
}

TEST(WebStorage, AFolderHoldsFiveMegabytesAndAWritePastThatStoresNothing) {
    tavrin_test::TempHome home;
    auto dir = home.home() / "server" / "localstorage";
    auto first = make_runtime(storage_options(dir));
    auto second = make_runtime(storage_options(dir));  // the quota is the folder's, not the runtime's
    ASSERT_TRUE(first && second);
    // Tells a script's refusal apart in full: name, legacy code, Error inheritance and message in
    // one string. The %s is the place of the write.
    const std::string probe =
        "(() => { try { %s; return 'stored'; } catch (e) { return [e.name, e.code, "
        "e instanceof Error, e.message].join(); } })()";
    auto attempt = [&](Runtime& rt, const std::string& write) {
        std::string code = probe;
        code.replace(code.find("%s"), 2, write);
        return eval(rt, code);
    };
    const std::string refused_a = "QuotaExceededError,22,true,Setting the value of 'a' exceeded the quota of 5 MB";
    struct Step {
        // A reference, so that steps can switch between the two runtimes on the one folder.
        Runtime& rt;
        std::string write;
        std::string outcome;
    };
    // The steps run in order, each on what the last one left. Keys count as well as values: 'big'
    // is 3 bytes, and 3 + 5242877 is exactly 5 MB (5242880). An 'é' is 2 bytes, so with the 1-byte
    // key 2621439 of them make 5242879, which fits, and one more makes 5242881, which does not.
    std::vector<Step> steps = {
        {*first, "localStorage.setItem('big', 'x'.repeat(5 * 1024 * 1024 - 3))", "stored"},  // exactly full
        {*second, "localStorage.setItem('a', '1')", refused_a},
        {*second, "localStorage.b = '1'",
         "QuotaExceededError,22,true,Setting the value of 'b' exceeded the quota of 5 MB"},
        {*first, "localStorage.big = 'small'; localStorage.a = 'fits now'", "stored"},  // shrinking is always allowed
        {*first, "localStorage.clear(); localStorage.setItem('k', 'é'.repeat(2621439))", "stored"},  // UTF-8 bytes
        {*second, "localStorage.setItem('k', 'é'.repeat(2621440))",
         "QuotaExceededError,22,true,Setting the value of 'k' exceeded the quota of 5 MB"},
        {*second, "localStorage.clear(); localStorage.setItem('a', 'x'.repeat(100 * 1024 * 1024))", refused_a},
    };
    for (const Step& step : steps) EXPECT_EQ(attempt(step.rt, step.write), step.outcome) << step.write.substr(0, 60);
    // The last step cleared the folder before its write was refused, so neither the key nor a part
    // of the value may be there.
    EXPECT_EQ(eval(*first, "localStorage.length + ' ' + localStorage.getItem('a')"), "0 null");

    // A file from before the quota was counted: what it holds counts at once.
    auto old_dir = home.home() / "old" / "localstorage";
    // SQLite creates a missing file but not a missing folder.
    std::filesystem::create_directories(old_dir);
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open((old_dir / "local_storage.sqlite3").c_str(), &db), SQLITE_OK);
    // The printf call repeats 'o' 4194304 times: a 4 MB value, written without the runtime having
    // seen it.
    ASSERT_EQ(sqlite3_exec(db,
                           "CREATE TABLE data (key TEXT PRIMARY KEY NOT NULL, value TEXT NOT NULL);"
                           "INSERT INTO data VALUES ('old', printf('%.*c', 4194304, 'o'));",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(db);
    auto reopened = make_runtime(storage_options(old_dir));
    ASSERT_TRUE(reopened);
    // The old item takes 4194304 + 3 bytes. Another 2 MB would make 6291460, past 5242880; the 512
    // KB of the next line make 4718596 and fit.
    EXPECT_EQ(attempt(*reopened, "localStorage.setItem('a', 'x'.repeat(2 * 1024 * 1024))"), refused_a);
    EXPECT_EQ(attempt(*reopened, "localStorage.setItem('a', 'x'.repeat(512 * 1024))"), "stored");
    EXPECT_EQ(eval(*reopened, "localStorage.getItem('old').length"), "4194304");
}

TEST(Fetch, TalksToALocalServer) {
    httplib::Server server;
    server.Get("/data", [](const httplib::Request& req, httplib::Response& res) {
        // The script sends X-Token and reads x-echo: header names must match whatever their case,
        // in both directions.
        res.set_header("X-Echo", req.get_header_value("x-token"));
        res.set_content(R"({"rooms": [1, 2], "name": "Moor\u00e9"})", "application/json");
    });
    server.Post("/echo", [](const httplib::Request& req, httplib::Response& res) {
        res.status = 201;
        res.set_content(req.method + " " + req.body, "text/plain");
    });
    // Binding here, before the thread starts, gives a free port whose number is known when the
    // script is written.
    int port = server.bind_to_any_port("127.0.0.1");
    // listen_after_bind blocks until stop() is called, so it needs a thread of its own.
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    std::string base = "http://127.0.0.1:" + std::to_string(port);
    // The catch at the end turns an unexpected failure into an entry of out, so the comparison
    // below shows it.
    eval(*rt, "globalThis.base = '" + base +
                  "'; globalThis.out = [];"
                  R"(
        (async () => {
            const r = await fetch(base + '/data', { headers: { 'X-Token': 'abc' } });
            const body = await r.json();
            out.push(`${r.status} ${r.ok} ${r.headers.get('x-echo')} ${body.rooms.length} ${body.name}`);
            const p = await fetch(new Request(base + '/echo', { method: 'POST', body: 'hello' }));
            out.push(`${p.status} ${await p.text()}`);
            const missing = await fetch(base + '/nothing');
            out.push(`${missing.status} ${missing.ok}`);
            try { await fetch('http://127.0.0.1:1/'); } catch (e) { out.push(e.name); }
            try { await fetch('file:///etc/passwd'); } catch (e) { out.push(e.name); }
        })().catch((e) => out.push('failed ' + e));
    )");
    EXPECT_EQ(drain(*rt), "");
    // A 404 is still a response, with ok false. Only a fetch that gets no response rejects:
    // nothing listens on the port, or the scheme is file:.
    EXPECT_EQ(eval(*rt, "out.join('|')"), "200 true abc 2 Moor\u00e9|201 POST hello|404 false|TypeError|TypeError");
    // stop() makes listen_after_bind return; join() would wait for ever without it.
    server.stop();
    serving.join();
}

TEST(Fetch, AnEndlessBodyRejectsAtTheLimitAndTheRuntimeGoesOn) {
    httplib::Server server;
    // Written on a server thread and read by the test, hence atomic.
    std::atomic<size_t> served{0};
    server.Get("/endless", [&](const httplib::Request&, httplib::Response& res) {
        // Called again and again, with offset the number of body bytes sent so far; each call adds
        // one chunk of 1 MB.
        res.set_chunked_content_provider("text/plain", [&](size_t offset, httplib::DataSink& sink) {
            static const std::string chunk(1 << 20, 'z');
            if (offset >= (size_t{1} << 30)) {  // bounded all the same
                sink.done();
                return true;
            }
            served += chunk.size();
            // The write fails once the client has closed the connection, and false ends the
            // response.
            return sink.write(chunk.data(), chunk.size());
        });
    });
    server.Get("/small",
               [](const httplib::Request&, httplib::Response& res) { res.set_content("fine", "text/plain"); });
    int port = server.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { server.listen_after_bind(); });
    while (!server.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));

    auto rt = make_runtime();
    ASSERT_TRUE(rt);
    eval(*rt, "globalThis.base = 'http://127.0.0.1:" + std::to_string(port) +
                  "'; globalThis.out = [];"
                  R"(
        (async () => {
            try { await (await fetch(base + '/endless')).text(); out.push('kept it all'); }
            catch (e) { out.push(`${e.name}: ${e.message}`); }
            out.push(await (await fetch(base + '/small')).text());
        })().catch((e) => out.push('failed ' + e));
    )");
    EXPECT_EQ(drain(*rt), "");
    // The second entry comes from a fetch after the refused one, so the failure did not harm later
    // requests.
    EXPECT_EQ(eval(*rt, "out.join('|')"), "TypeError: fetch failed: the response body is larger than 64 MB|fine");
    // Less than the full 1 GB was served: the client broke off at its limit and did not read to
    // the end first.
    EXPECT_LT(served.load(), size_t{1} << 30);
    server.stop();
    serving.join();
}

TEST(WebInterfaces, ConsoleUrlAndTextCoding) {
    // Declared before the runtime, whose console callback writes here, so that it outlives it.
    std::vector<std::pair<ConsoleLevel, std::string>> printed;
    RuntimeOptions options;
    options.console = [&](ConsoleLevel level, const std::string& text) { printed.emplace_back(level, text); };
    auto rt = make_runtime(std::move(options));
    ASSERT_TRUE(rt);
    // Without a format string the arguments are joined by spaces and objects are written out; a %s
    // in the first argument takes the next one.
    eval(*rt, "console.log('a', 1, {b: [2]}, 'x'); console.error('%s!', 'bad'); console.debug(null)");
    // Stops the test on a wrong count, since the lines below index the entries.
    ASSERT_EQ(printed.size(), 3u);
    EXPECT_EQ(printed[0], std::make_pair(ConsoleLevel::Info, std::string("a 1 { b: [ 2 ] } x")));
    EXPECT_EQ(printed[1], std::make_pair(ConsoleLevel::Error, std::string("bad!")));
    EXPECT_EQ(printed[2], std::make_pair(ConsoleLevel::Debug, std::string("null")));

    struct Case {
        const char* code;
        const char* expected;
    };
    // All cases run in one runtime and share its global scope: a second case declaring const u
    // would be a SyntaxError. The parser writes a space as %20, searchParams as "+". In the
    // decoder case the first three bytes are a byte order mark and vanish, 104 is 'h', and the
    // invalid 0xFF becomes U+FFFD, which is EF BF BD in UTF-8.
    const Case cases[] = {
        {"new URL('../c/d?x=1#f', 'HTTPS://Example.COM:443/a/b/').href", "https://example.com/a/c/d?x=1#f"},
        {"new URL('http://h:8080/p q').pathname + ' ' + new URL('http://h:8080/').host", "/p%20q h:8080"},
        {"new URL('file:///tmp/a b.ts').href", "file:///tmp/a%20b.ts"},
        {"new URL('ext:pkg/dir/a.ts').href", "ext:pkg/dir/a.ts"},
        {"new URL('https://x.org/?a=1&b=two%20words').searchParams.get('b')", "two words"},
        {"const u = new URL('https://x.org/p'); u.searchParams.append('q', 'a b'); u.href", "https://x.org/p?q=a+b"},
        {"try { new URL('nope'); } catch (e) { e.name }", "TypeError"},
        {"URL.canParse('http://')", "false"},
        {"new TextEncoder().encode('h\\u00e9').join()", "104,195,169"},
        {"new TextDecoder().decode(new Uint8Array([0xEF, 0xBB, 0xBF, 104, 0xFF]))", "h\xEF\xBF\xBD"},
        {"try { new TextDecoder('utf-8', {fatal: true}).decode(new Uint8Array([0xC3])) } catch (e) { e.name }",
         "TypeError"},
    };
    for (const Case& c : cases) EXPECT_EQ(eval(*rt, c.code), c.expected) << c.code;
}

}  // namespace
