#pragma once
// How a view sends messages: a Send<Msg> is called from widget signals on the UI
// thread. A child view gets its parent's Send wrapped into the child's message type.

#include <functional>
#include <memory>
#include <utility>

namespace gui {

template <class Msg>
using Send = std::function<void(Msg)>;

// A Send for a child's messages that wraps each one into the owner's message.
template <class Child, class Owner, class Wrap>
Send<Child> map_send(Send<Owner> owner, Wrap wrap) {
    return [owner = std::move(owner), wrap = std::move(wrap)](Child msg) { owner(wrap(std::move(msg))); };
}

}  // namespace gui
