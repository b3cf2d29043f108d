#pragma once
// Drops telnet commands from the byte stream of a game server. Many servers open
// with option negotiation (IAC WILL/DO ...) and send keep-alives (IAC NOP) even to
// clients that never answer; none of it is text. Nothing is negotiated or answered.
//
// Dropped: IAC + command byte, IAC WILL/WONT/DO/DONT + option byte, and
// IAC SB ... IAC SE. IAC IAC stands for one 0xFF data byte. A command split across
// two reads is completed by the next read.

#include <cstdint>
#include <optional>
#include <span>
#include <string>

namespace tavrin_core::session::connection::telnet {

inline constexpr uint8_t IAC = 0xFF;
inline constexpr uint8_t SE = 0xF0;
inline constexpr uint8_t SB = 0xFA;
inline constexpr uint8_t WILL = 0xFB;  // WILL, WONT, DO and DONT are 0xFB to 0xFE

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
                return std::nullopt;
            case State::Option: state_ = State::Data; return std::nullopt;
            case State::Sub:
                if (b == IAC) state_ = State::SubIac;
                return std::nullopt;
            case State::SubIac: state_ = b == SE ? State::Data : State::Sub; return std::nullopt;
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
    State state_ = State::Data;
};

}  // namespace tavrin_core::session::connection::telnet
