// A whole session at full speed, against the raw TCP read rate of the same
// stream in the same run:
// - RawTcpRead: a plain client reads the 1,000,000-line stream from a local
//   sender in 64 KiB reads and counts its lines (the baseline);
// - Session/N: a real session (its thread, its script engine, the VT decoder,
//   N triggers loaded from a triggers.json, the event channel drained by a
//   consumer thread the way the pane does) reads the same stream; lines_per_s
//   and vs_raw (its rate over the baseline's);
// - IdleSession: one connected session without traffic for 10 s: the share of
//   one core the process uses (cpu_percent), against a timer that wakes every
//   100 microseconds over the same time (vs_ticking).
//
// Against another server, without the benchmarks:
//   bench_session_pipeline --host H --port P [--send TEXT]... [--triggers FILE]
//                          [--until REGEX]
// connects, sends each TEXT as typed once connected, and stops at the first line
// matching REGEX (or when the server closes); it prints lines per second and the
// lines seen.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <re2/re2.h>
#include <sys/resource.h>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <asio.hpp>

#include "core/src/models/json.h"
#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/models/triggers.h"
#include "core/src/session.h"
#include "core/src/tagged_union.h"
#include "test_support/src/definition_files.h"
#include "test_support/src/loopback.h"
#include "test_support/src/mud_corpus.h"
#include "test_support/src/stream_sender.h"
#include "test_support/src/temp_home.h"

namespace {

using namespace tavrin_core;
using namespace tavrin_core::session;
using runtime::RuntimeAction;
using Clock = std::chrono::steady_clock;

constexpr size_t kStreamLines = 1'000'000;

// The stream: whole corpus lines, exactly kStreamLines of them.
const std::string& stream() {
    static const std::string text = tavrin_test::mud_corpus_lines(kStreamLines);
    return text;
}

tavrin_test::StreamSender& sender() {
    static tavrin_test::StreamSender s(stream());
    return s;
}

// Triggers in the style of a MUD's: anchored and free patterns with captures;
// the stream makes none of them fire.
std::unordered_map<std::string, models::triggers::TriggerDefinition> make_triggers(size_t count) {
    std::mt19937 rng(11);
    auto word = [&] {
        std::string w;
        for (int i = 0, n = 6 + static_cast<int>(rng() % 4); i < n; ++i) w += static_cast<char>('a' + rng() % 26);
        return w;
    };
    std::unordered_map<std::string, models::triggers::TriggerDefinition> triggers;
    for (size_t i = 0; i < count; ++i) {
        std::string k = word();
        std::string pattern;
        switch (i % 4) {
            case 0: pattern = "^(\\w+) " + k + " you '(.*)'$"; break;
            case 1: pattern = "^You " + k + " (?:the )?(\\w+) for (\\d+) damage\\.$"; break;
            case 2: pattern = "(\\w+) " + k + "s: (.*)"; break;
            default: pattern = "(\\d+) " + k + " coins?"; break;
        }
        models::triggers::TriggerDefinition def;
        def.patterns = std::vector<std::string>{pattern};
        def.script = "say $1";
        triggers.emplace(fmt::format("t{}", i), std::move(def));
    }
    return triggers;
}

// The data folder of every run: one server per trigger count, all at the sender.
tavrin_test::TempHome& home() {
    static tavrin_test::TempHome h;
    return h;
}

std::string server_for(size_t triggers) {
    std::string name = fmt::format("bench{}", triggers);
    static std::unordered_map<std::string, bool> made;
    if (!made[name]) {
        (void)home();
        if (!models::server::create_server(name, {"127.0.0.1", sender().port()}) ||
            !models::profile::create_profile(name, "hero", {"", ""}) ||
            !tavrin_test::save_definitions(models::triggers::triggers_format(), name, make_triggers(triggers)))
            throw std::runtime_error("cannot set up the data folder");
        made[name] = true;
    }
    return name;
}

// What the pane does with one session, without drawing: sends the server's
// triggers and the connect on RuntimeReady, then counts complete lines.
struct Run {
    size_t lines = 0;
    double seconds = 0;
    bool matched = false;
};

struct ConsumerOptions {
    std::string server;
    std::string host;
    uint16_t port = 0;
    std::vector<std::string> sends;
    const RE2* until = nullptr;
    // Stop once connected (the idle measurement drives the rest itself).
    bool stop_when_connected = false;
};

Run consume(SessionStream& stream, const ConsumerOptions& options) {
    Run run;
    std::optional<runtime::ActionSender> tx;
    Clock::time_point start{};
    std::string open_line;
    while (auto event = stream.next()) {
        if (auto* ready = get_if<SessionEvent::RuntimeReady>(event->event)) {
            tx = ready->sender;
            auto batch = std::make_shared<runtime::DefinitionBatch>();
            if (auto triggers = tavrin_test::read_definitions(models::triggers::triggers_format(), options.server))
                for (auto& [name, def] : *triggers) batch->triggers.emplace_back(make_shared_string(name), def);
            (void)tx->send(RuntimeAction::AddDefinitions{std::move(batch)});
            start = Clock::now();
            (void)tx->send(RuntimeAction::Connect{make_shared_string(options.host), options.port, std::nullopt});
        } else if (holds<SessionEvent::Connected>(event->event)) {
            for (const auto& text : options.sends) (void)tx->send(RuntimeAction::Send{make_shared_string(text)});
            if (options.stop_when_connected) break;
        } else if (auto* update = get_if<SessionEvent::UpdateBuffer>(event->event)) {
            bool done = false;
            for (const auto& u : *update->updates) {
                if (auto* append = get_if<BufferUpdate::Append>(u)) {
                    if (options.until) open_line += append->line.text();
                    if (append->line.text() == "Connection lost" ||
                        append->line.text().starts_with("Connection failed"))
                        done = true;
                } else if (holds<BufferUpdate::EnsureNewLine>(u)) {
                    ++run.lines;
                    if (options.until && RE2::PartialMatch(open_line, *options.until)) {
                        run.matched = done = true;
                        break;
                    }
                    open_line.clear();
                }
            }
            if (done) break;
        }
    }
    run.seconds = std::chrono::duration<double>(Clock::now() - start).count();
    if (tx) (void)tx->send(RuntimeAction::Shutdown{});
    return run;
}

std::unique_ptr<SessionStream> start_session(const std::string& server, uint32_t id) {
    auto params = std::make_shared<SessionParams>();
    params->server_name = make_shared_string(server);
    params->profile_name = make_shared_string("hero");
    params->caption = make_shared_string("");
    params->session_id = SessionId{id};
    return spawn(std::move(params));
}

double g_raw_lines_per_second = 0;

void BM_RawTcpRead(benchmark::State& state) {
    size_t lines = 0;
    double seconds = 0;
    for (auto _ : state) {
        auto t0 = Clock::now();
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in addr{};
        addr.sin_family = AF_INET;
        addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        addr.sin_port = htons(sender().port());
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) throw std::runtime_error("connect");
        std::vector<char> buffer(65536);
        lines = 0;
        for (;;) {
            ssize_t n = ::read(fd, buffer.data(), buffer.size());
            if (n <= 0) break;
            for (const char* p = buffer.data();
                 (p = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(buffer.data() + n - p)))); ++p)
                ++lines;
        }
        ::close(fd);
        seconds += std::chrono::duration<double>(Clock::now() - t0).count();
    }
    g_raw_lines_per_second = static_cast<double>(lines) * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = g_raw_lines_per_second;
}

void BM_Session(benchmark::State& state) {
    const size_t triggers = static_cast<size_t>(state.range(0));
    ConsumerOptions options;
    options.server = server_for(triggers);
    options.host = "127.0.0.1";
    options.port = sender().port();
    size_t lines = 0;
    double seconds = 0;
    uint32_t id = 1000;
    for (auto _ : state) {
        auto stream = start_session(options.server, ++id);
        Run run = consume(*stream, options);
        lines = run.lines;
        seconds += run.seconds;
        state.SetIterationTime(run.seconds);
        stream.reset();
        runtime::join_runtime_threads();
    }
    double rate = static_cast<double>(lines) * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = rate;
    if (g_raw_lines_per_second > 0) state.counters["vs_raw"] = rate / g_raw_lines_per_second;
}

double process_cpu_seconds() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
    return seconds(usage.ru_utime) + seconds(usage.ru_stime);
}

// The share of one core the process spends while `wait` runs.
template <typename F>
double cpu_percent_during(F wait) {
    double cpu0 = process_cpu_seconds();
    auto t0 = Clock::now();
    wait();
    double wall = std::chrono::duration<double>(Clock::now() - t0).count();
    return 100.0 * (process_cpu_seconds() - cpu0) / wall;
}

void BM_IdleSession(benchmark::State& state) {
    // A server that accepts and then says nothing.
    asio::io_context quiet_io;
    asio::ip::tcp::acceptor acceptor(quiet_io, {asio::ip::make_address("127.0.0.1"), 0});
    std::optional<asio::ip::tcp::socket> client;
    acceptor.async_accept([&](std::error_code, asio::ip::tcp::socket s) { client.emplace(std::move(s)); });
    std::thread quiet_thread([&] { quiet_io.run(); });

    std::string server = "idle";
    (void)home();
    (void)models::server::create_server(server, {"127.0.0.1", acceptor.local_endpoint().port()});
    (void)models::profile::create_profile(server, "hero", {"", ""});

    double session_percent = 0, ticking_percent = 0;
    for (auto _ : state) {
        auto stream = start_session(server, 999);
        ConsumerOptions options{server, "127.0.0.1", acceptor.local_endpoint().port(), {}, nullptr, true};
        std::optional<runtime::ActionSender> tx;
        (void)consume(*stream, options);
        // The pane keeps reading while the session is idle.
        std::thread pane([&] {
            while (stream->next()) {}
        });
        session_percent = cpu_percent_during([] { std::this_thread::sleep_for(std::chrono::seconds(10)); });
        stream->stop();
        pane.join();
        stream.reset();
        runtime::join_runtime_threads();

        // The baseline: a timer that wakes every 100 microseconds.
        ticking_percent = cpu_percent_during([] {
            asio::io_context io;
            asio::steady_timer timer(io);
            auto end = Clock::now() + std::chrono::seconds(2);
            std::function<void(std::error_code)> tick = [&](std::error_code) {
                if (Clock::now() >= end) return;
                timer.expires_after(std::chrono::microseconds(100));
                timer.async_wait(tick);
            };
            tick({});
            io.run();
        });
    }
    quiet_io.stop();
    quiet_thread.join();
    state.counters["cpu_percent"] = session_percent;
    state.counters["ticking_cpu_percent"] = ticking_percent;
    state.counters["vs_ticking"] = ticking_percent > 0 ? session_percent / ticking_percent : 0;
}

BENCHMARK(BM_RawTcpRead)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_Session)->Arg(0)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(3);
BENCHMARK(BM_IdleSession)->Unit(benchmark::kSecond)->Iterations(1);

// --host H --port P [--send TEXT]... [--triggers FILE] [--until REGEX]
int run_against_server(int argc, char** argv) {
    ConsumerOptions options;
    std::optional<std::string> triggers_file, until;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        auto value = [&]() -> std::string {
            if (i + 1 >= argc) throw std::runtime_error(arg + " needs a value");
            return argv[++i];
        };
        if (arg == "--host")
            options.host = value();
        else if (arg == "--port")
            options.port = static_cast<uint16_t>(std::stoi(value()));
        else if (arg == "--send")
            options.sends.push_back(value());
        else if (arg == "--triggers")
            triggers_file = value();
        else if (arg == "--until")
            until = value();
        else
            throw std::runtime_error("unknown option " + arg);
    }
    (void)home();
    options.server = "remote";
    if (!models::server::create_server(options.server, {options.host, options.port}) ||
        !models::profile::create_profile(options.server, "hero", {"", ""}))
        throw std::runtime_error("cannot set up the data folder");
    if (triggers_file) {
        std::filesystem::copy_file(*triggers_file, home().data_folder() / "remote" / "triggers" / "triggers.json",
                                   std::filesystem::copy_options::overwrite_existing);
        if (auto loaded = tavrin_test::read_definitions(models::triggers::triggers_format(), "remote"); !loaded)
            throw std::runtime_error(loaded.error().detailed());
    }
    std::optional<RE2> until_re;
    if (until) {
        until_re.emplace(*until);
        if (!until_re->ok()) throw std::runtime_error("--until: " + until_re->error());
        options.until = &*until_re;
    }
    auto stream = start_session(options.server, 1);
    Run run = consume(*stream, options);
    stream.reset();
    runtime::join_runtime_threads();
    fmt::print("lines seen: {}\nlines per second: {:.0f}\n{}", run.lines,
               run.seconds > 0 ? static_cast<double>(run.lines) / run.seconds : 0.0,
               until ? (run.matched ? "stopped at the first line matching --until\n" : "--until never matched\n") : "");
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--host") == 0) {
            try {
                return run_against_server(argc, argv);
            } catch (const std::exception& e) {
                fmt::print(stderr, "Error: {}\n", e.what());
                return 1;
            }
        }
    }
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
