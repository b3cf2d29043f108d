#pragma once
// What the session adds to the pane itself (a command's echo, an echo, a
// notice) while a server row is undecided: it shows after that row, in the
// order it came, so that nothing lands inside a row still arriving and an
// answer typed at a prompt continues the prompt's row.

#include <chrono>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace tavrin_core::session::runtime {

class HeldOutput {
public:
    // How long the server may be silent inside a row before the row is a
    // prompt: long enough for the rest of a line that a server wrote in two
    // pieces (a round trip, and the delayed acknowledgement of 40 ms that
    // Nagle's algorithm may wait for between them); short beside a player's
    // pause.
    static constexpr std::chrono::milliseconds kLineEndWait{80};

    enum class Kind { CommandEcho, Echo, Warn };
    struct Text {
        Kind kind;
        std::string text;
    };

    bool empty() const { return texts_.empty(); }
    void hold(Kind kind, std::string_view text) { texts_.push_back(Text{kind, std::string(text)}); }
    // What waits, in order; nothing waits after.
    std::vector<Text> take() { return std::exchange(texts_, {}); }

private:
    std::vector<Text> texts_;
};

}  // namespace tavrin_core::session::runtime
