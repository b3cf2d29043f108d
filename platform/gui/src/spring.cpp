/*
 * Moves a 2D value to its target by solving the spring equation per axis, starting from the offset
 * and velocity the last step left. Events reach set_target(), settle_at() or tick() through
 * apply(). While animating_ is set, value_ and velocity_ hold for the moment last_tick_, so those
 * three change together.
 */
#include "platform/gui/src/spring.h"

#include <numbers>
#include <type_traits>

namespace gui {

namespace {

struct Axis {
    double offset;  // value - target
    double velocity;
};

// Critically damped motion: offset(t) = (c1 + c2 t) e^(-ωt), with c1 the offset
// and c2 = v + ω c1 at t = 0.
Axis advance(Axis start, double omega, double seconds) {
    double c1 = start.offset;
    // From rest at offset 10 with ω = 2 and 0.5 s: c2 = 20, decay ≈ 0.368, new offset (10 + 10) ·
    // 0.368 ≈ 7.36.
    double c2 = start.velocity + omega * c1;
    double decay = std::exp(-omega * seconds);
    return {(c1 + c2 * seconds) * decay, (start.velocity - omega * c2 * seconds) * decay};
}

}  // namespace

Spring::Spring(Vec2 value, Clock::duration response, Clock::time_point now)
    : value_(value),
      target_(value),
      omega_(2 * std::numbers::pi / std::chrono::duration<double>(response).count()),
      last_tick_(now) {}

void Spring::apply(const Event& event, Clock::time_point now) {
    std::visit(
        [&]<class E>(const E& e) {
            if constexpr (std::is_same_v<E, NewTarget>) {
                set_target(e.target, now);
            } else if constexpr (std::is_same_v<E, Settle>) {
                settle_at(target_);
            } else if constexpr (std::is_same_v<E, SettleAt>) {
                settle_at(e.value);
            } else {
                tick(e.now);
            }
        },
        event);
}

void Spring::set_target(Vec2 target, Clock::time_point now) {
    if (target == target_) return;
    // Mid-glide, bring the motion up to `now` so the new glide starts from there.
    if (animating_) tick(now);
    target_ = target;
    // A resting spring has an old last_tick_; without this the first tick would count the idle
    // time and leap ahead.
    last_tick_ = now;
    animating_ = true;
}

void Spring::settle_at(Vec2 value) {
    value_ = value;
    target_ = value;
    velocity_ = {};
    animating_ = false;
}

void Spring::tick(Clock::time_point now) {
    if (!animating_) return;
    double seconds = std::chrono::duration<double>(now - last_tick_).count();
    if (seconds <= 0) return;
    last_tick_ = now;
    Axis x = advance({double(value_.x) - target_.x, velocity_.x}, omega_, seconds);
    Axis y = advance({double(value_.y) - target_.y, velocity_.y}, omega_, seconds);
    value_ = {float(target_.x + x.offset), float(target_.y + y.offset)};
    velocity_ = {float(x.velocity), float(y.velocity)};
    bool near = std::abs(x.offset) < kRestDistance && std::abs(y.offset) < kRestDistance;
    bool slow = std::abs(x.velocity) < kRestDistance && std::abs(y.velocity) < kRestDistance;
    // Near alone is not enough: a value with speed left may just be crossing the target.
    if (near && slow) settle_at(target_);
}

}  // namespace gui
