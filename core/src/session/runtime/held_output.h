#pragma once
// What the session adds to the pane itself (a command's echo, an echo, a
// notice) never lands inside a server line that is still arriving. While the
// pane's open line holds pieces of a line whose end has not come, that text
// waits here and shows after the line's end; `kLineEndWait` after it began to
// wait it shows all the same (the line is a prompt). A line whose pieces have
// sat in the pane for `kLineEndWait` while the session waited with nothing
// else to do is a prompt too: a command's echo then continues its row at once.
// Only a wait of the session's loop that ends at such a time, with nothing
// taken meanwhile, decides it: the connection reads while the loop waits, so a
// rest already on its way is never overtaken. Within the wait a line cut by
// the network stays whole for its triggers; once the session's text has gone
// onto a prompt's row, that row has ended for them as on screen (`LineJoin`).

#include <chrono>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin_core::session::runtime {

class HeldOutput {
public:
    using Clock = std::chrono::steady_clock;

    // Long enough for the rest of a line that a server wrote in two pieces (a
    // round trip, and the delayed acknowledgement of 40 ms that Nagle's
    // algorithm may wait for between them); short beside a player's pause.
    static constexpr std::chrono::milliseconds kLineEndWait{80};

    explicit HeldOutput(std::chrono::milliseconds wait = kLineEndWait) : wait_(wait) {}

    enum class Kind { CommandEcho, Echo, Warn };
    struct Text {
        Kind kind;
        std::string text;
    };

    bool empty() const { return texts_.empty(); }
    // Whether text comes after the open line at once: a line's pieces are open
    // in the pane (`arriving`), and it is not yet known to be a prompt.
    bool must_wait(bool arriving) const { return !texts_.empty() || (arriving && !prompt_); }
    // Text that waits from `now` (or from when the first of what waits began).
    void hold(Kind kind, std::string_view text, Clock::time_point now) {
        if (texts_.empty()) since_ = now;
        texts_.push_back(Text{kind, std::string(text)});
    }
    // What waits, in order; nothing waits after. The line is a prompt from now.
    std::vector<Text> take() {
        prompt_ = true;
        return std::exchange(texts_, {});
    }

    // The session's loop is about to wait with a line's pieces open in the
    // pane: from the first such moment, the line may be left open.
    void caught_up(Clock::time_point now) {
        if (!open_since_) open_since_ = now;
    }
    // When the loop's wait must end to decide (nothing when nothing is to decide).
    std::optional<Clock::time_point> decide_at() const {
        std::optional<Clock::time_point> at;
        if (!texts_.empty()) at = since_ + wait_;
        if (open_since_ && !prompt_ && (!at || *open_since_ + wait_ < *at)) at = *open_since_ + wait_;
        return at;
    }
    // The loop's wait ended at `now` with nothing taken: true when what waits
    // is due to show (its line is a prompt).
    bool waited(Clock::time_point now) {
        if (open_since_ && now >= *open_since_ + wait_) prompt_ = true;
        return !texts_.empty() && now >= since_ + wait_;
    }
    // A piece came, or the line ended.
    void line_moved() {
        open_since_.reset();
        prompt_ = false;
    }

private:
    std::chrono::milliseconds wait_;
    std::vector<Text> texts_;
    Clock::time_point since_;
    std::optional<Clock::time_point> open_since_;
    bool prompt_ = false;
};

}  // namespace tavrin_core::session::runtime
