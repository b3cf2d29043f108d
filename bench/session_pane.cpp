// The session pane on screen (offscreen platform, real paint events), each
// against a baseline measured in the same run:
// - HeadlessSession: a session reads 1,000,000 coloured lines from a local
//   sender, its events drained by a plain consumer thread (the baseline);
// - ShownPane: the same stream into a shown pane driven by the UI layer's
//   runtime: lines_per_s, vs_headless, paints, and the worst lateness of a
//   10 ms timer on the UI thread during the flood (worst_timer_delay_ms);
// - Paint/SplitTerminalPane and Paint/PlainTextEdit: one 1920x1080 paint of
//   coloured 100-column lines from a warm cache, and AppendAndPaint/...: 10,000
//   new lines appended, then one paint; vs_plain_text_edit on the pane's rows;
// - LongLine/OneLine: 100 MB without a line end into a shown pane against the
//   same bytes as 100-column lines (LongLine/ShortLines): vs_short_lines (time
//   to take in and paint), worst_timer_delay_ms, and peak_vs_line_bytes, the
//   peak resident memory above the shown pane's idle memory (the session's copy
//   of the open line included) per byte of the line;
// - Memory: heap of a pane holding 10,000 laid-out lines against the buffer alone.

#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTimer>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <memory>
#include <thread>

#include "core/src/models/profile.h"
#include "core/src/models/server.h"
#include "core/src/session.h"
#include "core/src/tagged_union.h"
#include "platform/gui/src/runtime.h"
#include "test_support/src/heap_usage.h"
#include "test_support/src/loopback.h"
#include "test_support/src/mud_corpus.h"
#include "test_support/src/qt_app.h"
#include "test_support/src/stream_sender.h"
#include "test_support/src/temp_home.h"
#include "ui/src/components/session_pane.h"
#include "ui/src/components/session_pane/streams.h"
#include "ui/src/components/session_pane/view.h"
#include "ui/src/widgets/split_terminal_pane.h"

namespace {

using tavrin_test::heap_in_use;

using namespace tavrin_core;
using namespace tavrin_core::session;
using Clock = std::chrono::steady_clock;
using tavrin_core::terminal_buffer::Selection;
using tavrin_core::terminal_buffer::TerminalBuffer;
using tavrin_ui::components::session_pane::Message;
using tavrin_ui::components::session_pane::SessionPane;
using tavrin_ui::components::session_pane::SessionPaneView;
using tavrin_ui::widgets::split_terminal_pane::SplitTerminalPane;

// Also the numerator of the rate in BM_ShownPane, which doesn't count lines itself;
// BM_HeadlessSession counts the line ends it receives.
constexpr size_t kStreamLines = 1'000'000;

// The stream: whole corpus lines, exactly kStreamLines of them.
const std::string& stream() {
    // Built on the first call and kept until exit. Setup's sender takes it while Setup is being
    // built, so the text is complete before Setup is and is destroyed after it.
    static const std::string text = tavrin_test::mud_corpus_lines(kStreamLines);
    return text;
}

// The data folder: the server "flood" at the sender, the profile "hero".
struct Setup {
    // The members are ready before this body runs: the temporary home exists before the models
    // write to it, and the sender already has the port that the server entry needs.
    Setup() {
        tavrin_test::qt_app();
        (void)stream();
        // The server comes first because the profile is stored under its name. A failure throws
        // out of the static in setup(), which then stays unbuilt, so the next call would try
        // again.
        if (!models::server::create_server("flood", {"127.0.0.1", sender.port()}) ||
            !models::profile::create_profile("flood", "hero", {"", ""}))
            throw std::runtime_error("cannot set up the data folder");
    }
    tavrin_test::TempHome home;
    tavrin_test::StreamSender sender{stream()};
};

// One data folder and one sender for the whole process, built on first use. The paint and memory
// benchmarks call it too, since it also creates the QApplication that their widgets need.
Setup& setup() {
    static Setup s;
    return s;
}

// For a line as the session appends it: "Connection lost" must be the whole text, while
// "Connection failed" may be followed by more.
bool is_end(std::string_view text) {
    return text == "Connection lost" || text.starts_with("Connection failed");
}
// For a line as the buffer holds it, where the end message may follow unfinished text: "The goblin
// Connection lost" matches here but not in is_end.
bool ends_with_end(std::string_view text) {
    return text.ends_with("Connection lost") || text.find("Connection failed") != std::string_view::npos;
}

// Set by BM_HeadlessSession and read by BM_ShownPane. It stays 0 when a filter leaves the baseline
// out, and vs_headless is then not reported.
double g_headless_lines_per_s = 0;

// Reads the session's events on this thread with no UI. Each iteration makes a session, connects
// it once its runtime is ready, counts line ends until the end message, and takes the session down
// outside the measured time.
void BM_HeadlessSession(benchmark::State& state) {
    setup();
    size_t lines = 0;
    double seconds = 0;
    // Each iteration takes a new session id. The other benchmarks start at 100, 200 and 300, so no
    // id is used twice in a process.
    uint32_t id = 0;
    for (auto _ : state) {
        auto params = std::make_shared<SessionParams>();
        params->server_name = make_shared_string("flood");
        params->profile_name = make_shared_string("hero");
        params->caption = make_shared_string("");
        params->session_id = SessionId{++id};
        auto session = spawn(std::move(params));
        std::optional<runtime::ActionSender> tx;
        Clock::time_point start;
        lines = 0;
        // The loop also ends when next() yields no event, so a session that closes without an end
        // message doesn't hang the benchmark.
        while (auto event = session->next()) {
            if (auto* ready = get_if<SessionEvent::RuntimeReady>(event->event)) {
                tx = ready->sender;
                // The clock starts just before Connect is sent: connecting is measured, building
                // the runtime is not.
                start = Clock::now();
                (void)tx->send(runtime::RuntimeAction::Connect{make_shared_string("127.0.0.1"), setup().sender.port(),
                                                               std::nullopt});
            } else if (auto* update = get_if<SessionEvent::UpdateBuffer>(event->event)) {
                bool done = false;
                // The batch is read to its end even after the end message is found, so line ends
                // that follow it in the same batch still count.
                for (const auto& u : *update->updates) {
                    if (holds<BufferUpdate::EnsureNewLine>(u))
                        ++lines;
                    else if (auto* append = get_if<BufferUpdate::Append>(u); append && is_end(append->line.text()))
                        done = true;
                }
                if (done) break;
            }
        }
        const double run = std::chrono::duration<double>(Clock::now() - start).count();
        state.SetIterationTime(run);
        seconds += run;
        // Teardown comes after the time is taken. Joining the threads keeps this session's work
        // from running into the next iteration's measurement.
        if (tx) (void)tx->send(runtime::RuntimeAction::Shutdown{});
        session.reset();
        runtime::join_runtime_threads();
    }
    // lines holds the last iteration's count alone, so it is multiplied by the iterations to match
    // the summed seconds: two runs of 1,000,000 lines in 0.5 s each give 2,000,000 / 1.0 s.
    g_headless_lines_per_s = static_cast<double>(lines) * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines"] = static_cast<double>(lines);
    state.counters["lines_per_s"] = g_headless_lines_per_s;
}

// Counts the paint events a widget gets.
class PaintCounter : public QObject {
public:
    size_t paints = 0;
    // Returning false passes the event on, so the widget still paints.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::Paint) ++paints;
        return false;
    }
};

// What one stream shown in a pane cost.
struct ShownRun {
    double seconds = 0;
    double worst_timer_delay_ms = 0;
    size_t paints = 0;
    uint64_t lines = 0;
    size_t peak_rss_above_idle = 0;  // the whole process: the session's copy of an open line too
};

// Resident set size and its peak, in bytes.
size_t rss_field(const char* field) {
    // Finds the line that starts with field, which must include the colon, and converts its kB
    // figure: "VmRSS: 2048 kB" gives 2,097,152. The result is 0 if the file can't be opened or has
    // no such line.
    FILE* status = std::fopen("/proc/self/status", "r");
    if (!status) return 0;
    char line[256];
    size_t kb = 0;
    while (std::fgets(line, sizeof line, status))
        if (std::strncmp(line, field, std::strlen(field)) == 0)
            kb = std::strtoull(line + std::strlen(field), nullptr, 10);
    std::fclose(status);
    return kb * 1024;
}

// Starts counting the peak resident set size afresh from now.
void reset_peak_rss() {
    // On Linux, writing 5 here sets VmHWM back to the current resident size. If the file can't be
    // opened, the earlier peak stays in force.
    if (FILE* f = std::fopen("/proc/self/clear_refs", "w")) {
        std::fputs("5", f);
        std::fclose(f);
    }
}

// A session of `server` shown in a 1920x1080 pane driven by the UI layer's
// runtime, from its connection until the stream's end is shown.
ShownRun show_stream(uint32_t id, const char* server) {
    // The runtime's callbacks hold references to the locals above it, so pane, view, counter and
    // loop must be declared before it: they are then destroyed after it.
    ShownRun out;
    auto created = SessionPane::create(SessionId{id}, server, "hero");
    SessionPane& pane = created.first;
    SessionPaneView view(pane, [](Message) {});
    view.resize(1920, 1080);
    view.show();
    PaintCounter counter;
    view.output()->installEventFilter(&counter);
    QEventLoop loop;
    std::optional<Clock::time_point> start;
    bool done = false;
    // Read once the view is shown but before the runtime starts the session, so the pane's own
    // idle cost is left out of the peak. The peak is reset after this reading.
    const size_t idle = rss_field("VmRSS:");
    reset_peak_rss();
    // The cycle: session events arrive through the subscription as messages, update hands each to
    // the pane and returns the follow-up task, and sync_views brings the view up to date and
    // watches for the end.
    gui::Runtime<Message> runtime({
        .update = [&](Message msg) { return pane.update(std::move(msg)).task; },
        .subscription =
            [&] {
                // The pane has no session parameters at first; until it has, there is nothing to
                // subscribe to.
                if (!pane.params()) return gui::Subscription<Message>::batch({});
                return tavrin_ui::components::session_pane::session_subscription(pane.params())
                    .map([](TaggedSessionEvent e) { return Message(Message::SessionEvent{std::move(e.event)}); });
            },
        .sync_views =
            [&] {
                view.sync(pane, true, true);
                // The first sync that finds the runtime's sender starts the clock, the counterpart
                // of RuntimeReady in the headless run.
                if (!start && pane.runtime_sender()) start = Clock::now();
                // Looks at the last three lines, newest first. Numbers start at 1: with 10 lines
                // it reads 10, 9 and 8. Writing n + 3 > total instead of n > total - 3 keeps the
                // unsigned arithmetic from wrapping when there are fewer than three.
                const auto& buffer = *pane.buffer();
                // The end joins an open line: a line that ends with it counts.
                for (uint64_t n = buffer.total_lines(); !done && n + 3 > buffer.total_lines() && n > 0; --n)
                    if (auto* line = buffer.line(n); line && ends_with_end(line->line.text())) done = true;
                if (done) loop.quit();
            },
        .open_window = [](const gui::WindowSettings&) { return gui::WindowId::unique(); },
        .exit = [] {},
    });
    // How late a 10 ms timer on the UI thread fires while the stream runs.
    QTimer timer;
    QElapsedTimer since;
    double worst = 0;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        // A tick 37 ms after the previous one counts as 27 ms late. Ticks before the stream starts
        // are not judged but still restart the stopwatch, so idle time doesn't add up into the
        // first measured one.
        if (start) worst = std::max(worst, static_cast<double>(since.nsecsElapsed()) / 1e6 - 10);
        since.restart();
    });
    since.start();
    timer.start(10);
    runtime.start(std::move(created.second));
    // Upper limit of two minutes for a stream whose end never shows; the results then cover what
    // had arrived. With loop as its context, the shot is dropped once this function has returned.
    QTimer::singleShot(120'000, &loop, &QEventLoop::quit);
    loop.exec();
    view.output()->repaint();  // what arrived last is on screen
    // Includes the repaint above, which paints before it returns. If the clock was never started,
    // the time is about zero.
    out.seconds = std::chrono::duration<double>(Clock::now() - start.value_or(Clock::now())).count();
    out.worst_timer_delay_ms = worst;
    out.paints = counter.paints;
    out.lines = pane.buffer()->total_lines();
    // The min keeps the unsigned difference from wrapping: a peak of 350 MB over 200 MB idle gives
    // 150 MB, and a peak below idle gives 0.
    out.peak_rss_above_idle = rss_field("VmHWM:") - std::min(idle, rss_field("VmHWM:"));
    return out;
}

// The time and the worst delay cover all iterations; lines_seen and paints are those of the last
// one.
void BM_ShownPane(benchmark::State& state) {
    setup();
    uint32_t id = 100;
    double seconds = 0, worst_delay_ms = 0;
    ShownRun run;
    for (auto _ : state) {
        run = show_stream(++id, "flood");
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        worst_delay_ms = std::max(worst_delay_ms, run.worst_timer_delay_ms);
    }
    tavrin_core::session::runtime::join_runtime_threads();
    // Rests on the whole stream having been shown; lines_seen beside it tells whether it was.
    const double rate = static_cast<double>(kStreamLines) * static_cast<double>(state.iterations()) / seconds;
    state.counters["lines_seen"] = static_cast<double>(run.lines);
    state.counters["lines_per_s"] = rate;
    if (g_headless_lines_per_s > 0) state.counters["vs_headless"] = rate / g_headless_lines_per_s;
    state.counters["paints"] = static_cast<double>(run.paints);
    state.counters["worst_timer_delay_ms"] = worst_delay_ms;
}

// 100 MB of words without a line end, and the same bytes cut into 100-column
// lines; the sender then closes the connection.
constexpr size_t kLongLineBytes = 100u << 20;

const std::string& long_line_text() {
    static const std::string text = [] {
        static const char* const words[] = {"The", "goblin", "swings", "at", "you", "and", "misses."};
        std::string s;
        // The loop can overshoot by at most 7 bytes, the longest word with its blank being 8, so
        // the spare 16 avoid a second allocation before the text is cut to size.
        s.reserve(kLongLineBytes + 16);
        for (size_t i = 0; s.size() < kLongLineBytes; ++i) (s += words[i % 7]) += ' ';
        s.resize(kLongLineBytes);
        return s;
    }();
    return text;
}

const std::string& short_lines_text() {
    static const std::string text = [] {
        const std::string& line = long_line_text();
        std::string s;
        // Room for one line end per 100 bytes and one for a shorter last piece. With 104,857,600
        // bytes the cut is even: 1,048,576 lines of 100 columns.
        s.reserve(line.size() + line.size() / 100 + 1);
        for (size_t at = 0; at < line.size(); at += 100) s.append(line, at, 100) += '\n';
        return s;
    }();
    return text;
}

// Kept apart from Setup so that the two large texts are made only when a LongLine benchmark runs.
// setup() has to come before the models are called, since it provides the data folder.
struct LongLineSetup {
    LongLineSetup() {
        setup();
        if (!models::server::create_server("long", {"127.0.0.1", long_line.port()}) ||
            !models::profile::create_profile("long", "hero", {"", ""}) ||
            !models::server::create_server("short", {"127.0.0.1", short_lines.port()}) ||
            !models::profile::create_profile("short", "hero", {"", ""}))
            throw std::runtime_error("cannot set up the data folder");
    }
    tavrin_test::StreamSender long_line{long_line_text()};
    tavrin_test::StreamSender short_lines{short_lines_text()};
};

LongLineSetup& long_line_setup() {
    static LongLineSetup s;
    return s;
}

// Mean seconds per run of the short lines, left by BM_LongLine<false> for BM_LongLine<true>; 0
// means that it hasn't run.
double g_short_lines_seconds = 0;

// The stream in, to the last paint: the long line against the short lines.
template <bool kOneLine>
void BM_LongLine(benchmark::State& state) {
    long_line_setup();
    // Separate id ranges, as both variants run in one process.
    uint32_t id = kOneLine ? 300 : 200;
    ShownRun run;
    double seconds = 0, worst_delay_ms = 0;
    size_t peak = 0;
    for (auto _ : state) {
        run = show_stream(++id, kOneLine ? "long" : "short");
        state.SetIterationTime(run.seconds);
        seconds += run.seconds;
        worst_delay_ms = std::max(worst_delay_ms, run.worst_timer_delay_ms);
        peak = std::max(peak, run.peak_rss_above_idle);
        // Joined within the loop, so the session's threads have ended before the next run reads
        // its idle memory.
        tavrin_core::session::runtime::join_runtime_threads();
    }
    // From the sum to the mean, so that both variants compare per run. A mean of 4 s against 2 s
    // for the short lines gives vs_short_lines 2: above 1, the long line is slower.
    seconds /= static_cast<double>(state.iterations());
    if (!kOneLine)
        g_short_lines_seconds = seconds;
    else if (g_short_lines_seconds > 0)
        state.counters["vs_short_lines"] = seconds / g_short_lines_seconds;
    state.counters["worst_timer_delay_ms"] = worst_delay_ms;
    // A peak of 300 MiB above idle reads as 3.0. The short lines are divided by the same figure,
    // their line ends not counted.
    state.counters["peak_vs_line_bytes"] = static_cast<double>(peak) / static_cast<double>(kLongLineBytes);
    state.counters["paints"] = static_cast<double>(run.paints);
}

// A coloured 100-column line: words in changing 24-bit colours.
styled_line::StyledLine coloured_line(size_t n) {
    // The text and colours depend on n alone, so the pane and the plain editor are filled with
    // identical lines.
    static const char* const words[] = {"The", "goblin", "swings", "at", "you", "and", "misses.", "You", "hit", "hard"};
    size_t i = n;
    std::string text;
    std::vector<styled_line::VtSpan> spans;
    while (text.size() < 100) {
        std::string word = std::string(words[i % 10]) + " ";
        // The ten words with their blanks make 50 bytes, so twenty of them fill a line exactly
        // from any starting word. The cut keeps the width at 100 should the words change.
        if (text.size() + word.size() > 100) word.resize(100 - text.size());
        styled_line::Style style;
        // The remainder is taken before the addition, so each channel fits a byte: red is 40 to
        // 239, green 80 to 249, blue 60 to 249. For i = 6, red is 40 + 222 % 200 = 62.
        style.fg =
            styled_line::Color::Rgb{static_cast<uint8_t>(40 + i * 37 % 200), static_cast<uint8_t>(80 + i * 13 % 170),
                                    static_cast<uint8_t>(60 + i * 71 % 190)};
        // Half-open byte ranges that join without gaps, the blank belonging to its word: for n = 0
        // they begin 0-4, 4-11, 11-18.
        spans.push_back(styled_line::VtSpan{style, text.size(), text.size() + word.size()});
        text += word;
        ++i;
    }
    return styled_line::StyledLine(text, spans);
}

// Ending each line straight after its text makes the next append start a new one.
void fill(TerminalBuffer& buffer, size_t from, size_t count) {
    for (size_t n = from; n < from + count; ++n) {
        buffer.append(coloured_line(n));
        buffer.ensure_new_line();
    }
}

QColor qcolor(const styled_line::Color& color) {
    auto c = terminal_buffer::Rgba8::from(color.display_color());
    return QColor(c.r, c.g, c.b, c.a);
}

// The editor's counterpart of the fill above: one insertion per span, each with its own colour.
void fill(QPlainTextEdit& edit, size_t from, size_t count) {
    QTextCursor cursor(edit.document());
    cursor.movePosition(QTextCursor::End);
    for (size_t n = from; n < from + count; ++n) {
        auto line = coloured_line(n);
        // The break goes before a line rather than after it, and not into an empty document, so no
        // blank block is left at either end.
        if (!edit.document()->isEmpty()) cursor.insertBlock();
        for (const auto& span : line.spans()) {
            QTextCharFormat format;
            format.setForeground(qcolor(span.style.fg));
            cursor.insertText(QString::fromUtf8(line.text().data() + span.begin_pos,
                                                static_cast<qsizetype>(span.end_pos - span.begin_pos)),
                              format);
        }
    }
}

// The pane under test shares its buffer with the benchmark, which writes to it directly and must
// then call invalidate(). It is never shown, only rendered to the canvas.
struct PaneUnderTest {
    PaneUnderTest() : buffer(std::make_shared<TerminalBuffer>(TerminalBuffer::kPaneMaxLines)) {
        split = std::make_unique<SplitTerminalPane>(buffer, std::make_shared<Selection>());
        split->resize(1920, 1080);
    }
    std::shared_ptr<TerminalBuffer> buffer;
    std::unique_ptr<SplitTerminalPane> split;
};

// Set up to match the pane: same size, line limit and terminal font, wrapping at the widget's
// width, so the ratio compares like with like.
struct PlainUnderTest {
    PlainUnderTest() {
        edit.resize(1920, 1080);
        edit.setMaximumBlockCount(static_cast<int>(TerminalBuffer::kPaneMaxLines));
        edit.setReadOnly(true);
        edit.setFont(tavrin_ui::widgets::split_terminal_pane::terminal_pane::terminal_font());
        edit.setLineWrapMode(QPlainTextEdit::WidgetWidth);
    }
    QPlainTextEdit edit;
};

// One image for all renders, so allocating it stays out of the timed loops once a warm-up has made
// it. Premultiplied ARGB is a format that Qt's raster painter draws to quickly.
QImage& canvas() {
    static QImage image(1920, 1080, QImage::Format_ARGB32_Premultiplied);
    return image;
}

// Nanoseconds per iteration of the plain editor, left for the pane's benchmarks; 0 means not
// measured.
double g_plain_paint_ns = 0, g_plain_append_ns = 0;

// The plain editor's run stores its time; the pane's run divides that by its own. 6,000 ns against
// 2,000 ns gives 3: above 1 the pane is faster, the reverse of vs_short_lines.
void report(benchmark::State& state, double ns, double& plain_ns, bool is_plain) {
    if (is_plain)
        plain_ns = ns;
    else if (plain_ns > 0)
        state.counters["vs_plain_text_edit"] = plain_ns / ns;
}

template <class Target>
void BM_Paint(benchmark::State& state) {
    setup();
    Target target;
    QWidget* widget;
    if constexpr (std::is_same_v<Target, PaneUnderTest>) {
        fill(*target.buffer, 0, 10'000);
        target.split->invalidate();
        widget = target.split.get();
    } else {
        fill(target.edit, 0, 10'000);
        // The editor is scrolled to its end, so the paint covers its last lines.
        target.edit.verticalScrollBar()->setValue(target.edit.verticalScrollBar()->maximum());
        widget = &target.edit;
    }
    widget->render(&canvas());  // warm
    // Timed by hand next to the library's own timing, because report() needs the figure as a
    // number to carry over to another benchmark. The warm-up paint is left out.
    auto t0 = Clock::now();
    for (auto _ : state) widget->render(&canvas());
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / state.iterations();
    report(state, ns, g_plain_paint_ns, std::is_same_v<Target, PlainUnderTest>);
}

template <class Target>
void BM_AppendAndPaint(benchmark::State& state) {
    setup();
    Target target;
    // Each iteration goes on where the last one stopped, at 0, 10,000, 20,000, so the lines
    // appended are new ones.
    size_t next = 0;
    QWidget* widget = nullptr;
    if constexpr (std::is_same_v<Target, PaneUnderTest>)
        widget = target.split.get();
    else
        widget = &target.edit;
    // The span timed includes making the lines in coloured_line. Both targets bear that same cost,
    // which draws their ratio towards 1.
    auto t0 = Clock::now();
    for (auto _ : state) {
        if constexpr (std::is_same_v<Target, PaneUnderTest>) {
            fill(*target.buffer, next, 10'000);
            target.split->invalidate();
        } else {
            fill(target.edit, next, 10'000);
            target.edit.verticalScrollBar()->setValue(target.edit.verticalScrollBar()->maximum());
        }
        next += 10'000;
        widget->render(&canvas());
    }
    const double ns = std::chrono::duration<double, std::nano>(Clock::now() - t0).count() / state.iterations();
    report(state, ns, g_plain_append_ns, std::is_same_v<Target, PlainUnderTest>);
}

void BM_Memory(benchmark::State& state) {
    setup();
    {  // what any pane's first paint makes once (the canvas, fonts, glyph caches) is not the pane's
        PaneUnderTest warm;
        fill(*warm.buffer, 0, 100);
        warm.split->render(&canvas());
    }
    for (auto _ : state) {
        // Read before the pane exists, so both differences below include constructing it.
        const size_t before = heap_in_use();
        PaneUnderTest pane;
        fill(*pane.buffer, 0, 10'000);
        // Taken before the first paint: the filled buffer plus the still empty widget. What
        // invalidate() and render() add afterwards is reported as pane_bytes.
        const size_t buffer_only = heap_in_use() - before;
        pane.split->invalidate();
        pane.split->render(&canvas());
        const size_t with_pane = heap_in_use() - before;
        state.counters["buffer_bytes"] = static_cast<double>(buffer_only);
        state.counters["pane_bytes"] = static_cast<double>(with_pane - buffer_only);
        // The whole against the buffer: 20 MB before the paint and 30 MB after it give 1.5, with
        // pane_bytes at 10 MB.
        state.counters["pane_vs_buffer"] = static_cast<double>(with_pane) / static_cast<double>(buffer_only);
        state.counters["laid_out_lines"] = static_cast<double>(pane.split->live_pane().cache().size());
    }
}

}  // namespace

// Benchmarks run in the order registered here, so each baseline must stand before the one that
// reads its result. Manual time makes the library use the seconds given to SetIterationTime,
// leaving setup and teardown out.
BENCHMARK(BM_HeadlessSession)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_ShownPane)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
// The short lines go first: the one-line run needs their mean.
BENCHMARK(BM_LongLine<false>)
    ->Name("LongLine/ShortLines")
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(2);
BENCHMARK(BM_LongLine<true>)->Name("LongLine/OneLine")->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);
BENCHMARK(BM_Paint<PlainUnderTest>)->Name("Paint/PlainTextEdit")->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_Paint<PaneUnderTest>)->Name("Paint/SplitTerminalPane")->Unit(benchmark::kMicrosecond);
// The iteration count is fixed because each pass adds 10,000 lines: both targets take in the same
// 50,000, however fast they are.
BENCHMARK(BM_AppendAndPaint<PlainUnderTest>)
    ->Name("AppendAndPaint/PlainTextEdit")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
BENCHMARK(BM_AppendAndPaint<PaneUnderTest>)
    ->Name("AppendAndPaint/SplitTerminalPane")
    ->Unit(benchmark::kMillisecond)
    ->Iterations(5);
// A single pass is enough, as the result is in the counters and not in the time.
BENCHMARK(BM_Memory)->Iterations(1);

BENCHMARK_MAIN();
