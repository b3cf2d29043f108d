#pragma once
// A two-dimensional value animated by a critically damped spring: it glides to
// its target without overshoot. The motion is advanced in closed form from the
// time elapsed since the last tick, so the frame rate does not change the path.
// Not thread-safe: one owner on the UI thread.

#include <chrono>
#include <cmath>
#include <variant>

namespace gui {

struct Vec2 {
    float x = 0;
    float y = 0;

    friend Vec2 operator+(Vec2 a, Vec2 b) { return {a.x + b.x, a.y + b.y}; }
    friend Vec2 operator-(Vec2 a, Vec2 b) { return {a.x - b.x, a.y - b.y}; }
    friend Vec2 operator*(Vec2 a, float k) { return {a.x * k, a.y * k}; }
    friend Vec2 operator/(Vec2 a, float k) { return {a.x / k, a.y / k}; }
    friend bool operator==(Vec2, Vec2) = default;
};

class Spring {
public:
    using Clock = std::chrono::steady_clock;

    // Glide toward `target` (from where the value is now, keeping its velocity).
    struct NewTarget {
        Vec2 target;
    };
    // Jump to the current target and stop.
    struct Settle {};
    // Jump to `value`, make it the target, and stop.
    struct SettleAt {
        Vec2 value;
    };
    // Advance the motion to `now`.
    struct FrameTick {
        Clock::time_point now;
    };
    using Event = std::variant<NewTarget, Settle, SettleAt, FrameTick>;

    // Closer than this to the target and slower than this per second, the
    // value snaps to the target and the spring comes to rest.
    static constexpr float kRestDistance = 1e-3f;

    // At rest at `value`; `response` is the period of the undamped spring, which
    // sets how quickly a glide ends (nearly there after one period).
    Spring(Vec2 value, Clock::duration response, Clock::time_point now);

    Vec2 value() const { return value_; }
    Vec2 target() const { return target_; }
    Vec2 velocity() const { return velocity_; }
    bool is_animating() const { return animating_; }

    // `now` is when a new target takes effect: a spring at rest starts its glide
    // from then. The other events ignore it.
    void apply(const Event& event, Clock::time_point now);

    void set_target(Vec2 target, Clock::time_point now);
    void settle_at(Vec2 value);
    void tick(Clock::time_point now);

private:
    Vec2 value_;
    Vec2 target_;
    Vec2 velocity_;
    double omega_;  // natural angular frequency, 2π / response
    Clock::time_point last_tick_;
    bool animating_ = false;
};

}  // namespace gui
