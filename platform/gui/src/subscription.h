#pragma once
// Subscriptions: (identity, start) pairs. After every burst of updates the runtime
// asks the application for its subscription and diffs it by identity: new
// identities start their stream, vanished ones are stopped (destroyed), and the
// others keep running untouched.

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "platform/gui/src/stream.h"

namespace gui {

template <class Msg>
class Subscription {
public:
    struct Entry {
        std::string identity;
        std::function<std::unique_ptr<Stream<Msg>>()> start;
    };

    Subscription() = default;
    static Subscription none() { return {}; }
    // `identity` must tell this stream apart from every other the application runs.
    static Subscription run(std::string identity, std::function<std::unique_ptr<Stream<Msg>>()> start) {
        Subscription s;
        s.entries_.push_back(Entry{std::move(identity), std::move(start)});
        return s;
    }
    static Subscription batch(std::vector<Subscription> parts) {
        Subscription all;
        for (auto& part : parts)
            for (auto& entry : part.entries_) all.entries_.push_back(std::move(entry));
        return all;
    }

    // The same subscriptions with `tag` put in front of every identity, so that equal
    // subscriptions of two owners (two windows) stay apart.
    Subscription tagged(const std::string& tag) && {
        for (auto& entry : entries_) entry.identity = tag + "/" + entry.identity;
        return std::move(*this);
    }

    template <class F, class R = std::invoke_result_t<F&, Msg>>
    Subscription<R> map(F wrap) && {
        auto shared = std::make_shared<F>(std::move(wrap));
        Subscription<R> mapped;
        for (auto& entry : entries_) {
            mapped.push(typename Subscription<R>::Entry{
                std::move(entry.identity), [shared, start = std::move(entry.start)]() -> std::unique_ptr<Stream<R>> {
                    auto apply = [shared](Msg msg) { return (*shared)(std::move(msg)); };
                    return std::make_unique<MappedStream<Msg, decltype(apply)>>(start(), std::move(apply));
                }});
        }
        return mapped;
    }

    const std::vector<Entry>& entries() const { return entries_; }
    std::vector<Entry>& entries() { return entries_; }
    void push(Entry entry) { entries_.push_back(std::move(entry)); }

private:
    std::vector<Entry> entries_;
};

}  // namespace gui
