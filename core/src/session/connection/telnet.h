#pragma once
// Drops telnet commands from the byte stream of a game server. Many servers open
// with option negotiation (IAC WILL/DO ...) and send keep-alives (IAC NOP) even to
// clients that never answer; none of it is text. Nothing is negotiated or answered.
// One option is heeded: IAC WILL ECHO says the server echoes what the player types
// (a password at its prompt), IAC WONT ECHO that it no longer does.
//
// Dropped: IAC + command byte, IAC WILL/WONT/DO/DONT + option byte, and
// IAC SB ... IAC SE. IAC IAC stands for one 0xFF data byte. A command split across
// two reads is completed by the next read. A subnegotiation that another command
// interrupts ends at that command. One that is given up (too long, or open too
// long) is not lost: the bytes it held after IAC SB are data again.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "platform/logging/src/logging.h"

namespace tavrin_core::session::connection::telnet {

inline constexpr uint8_t IAC = 0xFF;
inline constexpr uint8_t SE = 0xF0;
inline constexpr uint8_t SB = 0xFA;
inline constexpr uint8_t WILL = 0xFB;  // WILL, WONT, DO and DONT are 0xFB to 0xFE
inline constexpr uint8_t WONT = 0xFC;
inline constexpr uint8_t OPTION_ECHO = 0x01;  // (ECHO is a macro of termios.h)

// The most a subnegotiation may hold (its bytes after IAC SB, besides the IAC of
// its end). Real ones (terminal type, window size, charset, GMCP messages) are far
// shorter; one that is never ended would otherwise hide all later output.
inline constexpr size_t kSubnegotiationLimit = size_t{64} << 10;

class TelnetFilter {
public:
    // True when no command is under way: the next byte is data unless it is IAC.
    bool idle() const { return state_ == State::Data; }
    // True from IAC SB until the subnegotiation ends or is given up.
    bool in_subnegotiation() const { return state_ >= State::Sub; }
    // True when the subnegotiation holds all it may and `feed` refused a byte: it
    // has to be given up before the byte is fed again.
    bool full() const { return state_ == State::Full; }
    // How many subnegotiations have begun: tells one open now from one open before.
    size_t subnegotiations_begun() const { return subnegotiations_begun_; }
    // What the last IAC WILL ECHO (true) or IAC WONT ECHO (false) fed since the
    // last call said: whether the server echoes what the player types.
    std::optional<bool> take_server_echo() { return std::exchange(server_echo_, std::nullopt); }

    // The data byte `b` stands for, or nothing when it is part of a command (or was
    // refused: see `full`).
    std::optional<uint8_t> feed(uint8_t b) {
        switch (state_) {
            case State::Data:
                if (b != IAC) return b;
                state_ = State::Iac;
                return std::nullopt;
            case State::Iac:
                if (b == IAC) {
                    state_ = State::Data;
                    return b;
                }
                if (b == SB) {
                    begin_subnegotiation();
                } else if (b >= WILL) {
                    command_ = b;
                    state_ = State::Option;
                } else {
                    state_ = State::Data;
                }
                return std::nullopt;
            case State::Option:
                if (b == OPTION_ECHO && command_ <= WONT) server_echo_ = command_ == WILL;
                state_ = State::Data;
                return std::nullopt;
            case State::Sub:
            case State::SubIac:
            case State::Full: return feed_subnegotiation(b);
        }
        return std::nullopt;
    }

    // Ends the subnegotiation under way (`in_subnegotiation`) without IAC SE, with a
    // warning that says it was not ended within `bound`, and hands over the bytes
    // it held after IAC SB, to be fed again as they came. They cannot begin a
    // subnegotiation: inside one, IAC SB would have ended it.
    std::string give_up(std::string_view bound) {
        TLOG_WARN("tavrin_core::session::connection",
                  "Telnet subnegotiation (option {}) not ended within {}: abandoned, its bytes and what follows are "
                  "text",
                  held_.empty() ? 0 : static_cast<uint8_t>(held_[0]), bound);
        state_ = State::Data;
        return std::move(held_);
    }

    // Appends the data bytes of `bytes` to `out`; a subnegotiation too long is
    // given up on the way. Stops after a command that says whether the server
    // echoes (`take_server_echo`), so that the caller hears of it in its place
    // among the data; returns how many bytes it took.
    size_t filter(std::span<const uint8_t> bytes, std::string& out) {
        for (size_t i = 0; i < bytes.size(); ++i) {
            const uint8_t b = bytes[i];
            std::optional<uint8_t> data = feed(b);
            if (full()) {
                for (char held : give_up(limit_text())) {
                    if (auto d = feed(static_cast<uint8_t>(held))) out.push_back(static_cast<char>(*d));
                }
                data = feed(b);
            }
            if (data) out.push_back(static_cast<char>(*data));
            if (server_echo_) return i + 1;
        }
        return bytes.size();
    }

    // How a warning names the size limit.
    static std::string limit_text() { return std::to_string(kSubnegotiationLimit) + " bytes"; }

private:
    // From Sub on: within a subnegotiation.
    enum class State : uint8_t { Data, Iac, Option, Sub, SubIac, Full };

    // Out of line, so that `feed` stays small enough to be inlined per byte.
    [[gnu::noinline]] void begin_subnegotiation() {
        state_ = State::Sub;
        held_.clear();
        ++subnegotiations_begun_;
    }

    [[gnu::noinline]] std::optional<uint8_t> feed_subnegotiation(uint8_t b) {
        if (state_ == State::Full) return std::nullopt;
        if (state_ == State::SubIac && b == SE) {
            state_ = State::Data;
            return std::nullopt;
        }
        // Only SE or a doubled IAC may follow IAC here: any other command means
        // the server never ended the subnegotiation, so it ends now and the
        // command is read as one.
        if (state_ == State::SubIac && b != IAC) {
            state_ = State::Iac;
            return feed(b);
        }
        // Past the limit only an IAC that may begin IAC SE is taken.
        if (held_.size() >= kSubnegotiationLimit && (state_ == State::SubIac || b != IAC)) {
            state_ = State::Full;
            return std::nullopt;
        }
        held_.push_back(static_cast<char>(b));
        state_ = state_ == State::Sub && b == IAC ? State::SubIac : State::Sub;
        return std::nullopt;
    }

    State state_ = State::Data;
    uint8_t command_ = 0;  // WILL, WONT, DO or DONT, while its option byte is awaited
    std::optional<bool> server_echo_;
    std::string held_;  // the bytes of the subnegotiation under way, after IAC SB
    size_t subnegotiations_begun_ = 0;
};

}  // namespace tavrin_core::session::connection::telnet
