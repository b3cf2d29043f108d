#pragma once
// Keeps an editable text widget and the state field it edits in step without
// ever writing the user's own typing back into the widget.
//
// A view calls sent() with every text the widget sends up, and on sync asks
// must_set() whether the state's value is to be written into the widget. Values
// the widget sent come back in order, possibly behind what the widget already
// shows; those are never written back. Any other value (the state was replaced:
// another script opened, a form cleared) is.

#include <deque>
#include <utility>

namespace gui {

template <class Text>
class TextEcho {
public:
    void sent(Text text) { pending_.push_back(std::move(text)); }

    // True when `state` differs from what the widget shows or is about to show.
    bool must_set(const Text& state) {
        for (auto it = pending_.begin(); it != pending_.end(); ++it) {
            if (*it == state) {
                pending_.erase(pending_.begin(), it + 1);
                last_ = state;
                return false;
            }
        }
        if (synced_ && state == last_) return false;
        pending_.clear();
        last_ = state;
        synced_ = true;
        return true;
    }

private:
    std::deque<Text> pending_;
    Text last_{};
    bool synced_ = false;
};

}  // namespace gui
