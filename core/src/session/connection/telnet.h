#pragma once
// Drops telnet commands from the byte stream of a game server. Many servers open
// with option negotiation (IAC WILL/DO ...) and send keep-alives (IAC NOP) even to
// clients that never answer; none of it is text. Nothing is negotiated or answered.
//
// Dropped: IAC + command byte, IAC WILL/WONT/DO/DONT + option byte, and
// IAC SB ... IAC SE. IAC IAC stands for one 0xFF data byte. A command split across
// two reads is completed by the next read. A subnegotiation that another command
// interrupts ends at that command.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "platform/logging/src/logging.h"

namespace tavrin_core::session::connection::telnet {

inline constexpr uint8_t IAC = 0xFF;
inline constexpr uint8_t SE = 0xF0;
inline constexpr uint8_t SB = 0xFA;
inline constexpr uint8_t WILL = 0xFB;  // WILL, WONT, DO and DONT are 0xFB to 0xFE

// The most a subnegotiation may hold (its bytes after IAC SB). Real ones
// (terminal type, window size, charset, GMCP messages) are far shorter; one
// that is never ended would otherwise hide all later output. Past this it is
// abandoned and the bytes that follow are data again.
inline constexpr size_t kSubnegotiationLimit = size_t{64} << 10;

class TelnetFilter {
public:
    // True when no command is under way: the next byte is data unless it is IAC.
    bool idle() const { return state_ == State::Data; }

    // The data byte `b` stands for, or nothing when it is part of a command.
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
                state_ = b >= WILL ? State::Option : b == SB ? State::Sub : State::Data;
                sub_bytes_ = 0;
                return std::nullopt;
            case State::Option: state_ = State::Data; return std::nullopt;
            case State::Sub:
            case State::SubIac:
                if (state_ == State::SubIac && b == SE) {
                    state_ = State::Data;
                    return std::nullopt;
                }
                // Only SE or a doubled IAC may follow IAC here: any other command
                // means the server never ended the subnegotiation, so it ends now
                // and the command is read as one.
                if (state_ == State::SubIac && b != IAC) {
                    state_ = State::Iac;
                    return feed(b);
                }
                if (sub_bytes_ == kSubnegotiationLimit) {
                    abandon_subnegotiation();
                    return feed(b);
                }
                if (sub_bytes_++ == 0) option_ = b;
                state_ = state_ == State::Sub && b == IAC ? State::SubIac : State::Sub;
                return std::nullopt;
        }
        return std::nullopt;
    }

    // Appends the data bytes of `bytes` to `out`.
    void filter(std::span<const uint8_t> bytes, std::string& out) {
        for (uint8_t b : bytes)
            if (auto data = feed(b)) out.push_back(static_cast<char>(*data));
    }

private:
    enum class State : uint8_t { Data, Iac, Option, Sub, SubIac };

    void abandon_subnegotiation() {
        state_ = State::Data;
        TLOG_WARN("tavrin_core::session::connection",
                  "Telnet subnegotiation (option {}) not ended within {} bytes: abandoned, what follows is text",
                  option_, kSubnegotiationLimit);
    }

    State state_ = State::Data;
    uint8_t option_ = 0;    // the option of the subnegotiation under way
    size_t sub_bytes_ = 0;  // its bytes so far
};

}  // namespace tavrin_core::session::connection::telnet
