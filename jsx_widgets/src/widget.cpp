/*
 * Builds shared view descriptions, expands them into plain element trees, and republishes a root's
 * widget map after each change. The factories wrap their arguments in a const node that copies of
 * a ViewFn share, and calling a ViewFn walks those nodes recursively. Insert and remove both hand
 * a small map edit to publish, which applies it to a private copy before readers can see it.
 */
#include "jsx_widgets/src/widget.h"

#include <algorithm>

namespace jsx_widgets::widget {

ProgressBar progress_range(std::optional<float> min, std::optional<float> max, std::optional<float> value) {
    ProgressBar bar;
    bar.min = min.value_or(0.0f);
    // The maximum is settled first because std::clamp needs low <= high: 10, 5, 7 becomes the
    // range 10..10 with value 10.
    bar.max = std::max(max.value_or(100.0f), bar.min);
    bar.value = std::clamp(value.value_or(0.0f), bar.min, bar.max);
    return bar;
}

ViewFn ViewFn::container(Direction direction, std::vector<ViewFn> children, Sizing sizing) {
    return ViewFn(std::make_shared<const Node>(Node{BasicContainer<ViewFn>{direction, sizing, std::move(children)}}));
}

ViewFn ViewFn::label(std::string text, std::optional<Rgba> color) {
    return ViewFn(std::make_shared<const Node>(Node{Label{std::move(text), color}}));
}

ViewFn ViewFn::progress_bar(ProgressBar bar) {
    return ViewFn(std::make_shared<const Node>(Node{bar}));
}

Element ViewFn::operator()() const {
    if (const auto* c = std::get_if<BasicContainer<ViewFn>>(&node_->kind)) {
        Container built{c->direction, c->sizing, {}};
        built.children.reserve(c->children.size());
        // Each child call recurses, so a container's whole subtree is built before the container
        // itself is returned.
        for (const ViewFn& child : c->children) built.children.push_back(child());
        return Element{std::move(built)};
    }
    if (const auto* label = std::get_if<Label>(&node_->kind)) return Element{*label};
    return Element{std::get<ProgressBar>(node_->kind)};
}

JsxRoot::JsxRoot()
    : snapshot_(std::make_shared<std::atomic<std::shared_ptr<const Inner>>>(std::make_shared<const Inner>())),
      notifier_(std::make_shared<watch::Sender>()) {}

// Copy the current map, change the copy, publish it by exchange (only the session
// thread writes, so no update is lost), then signal. The old snapshot is freed when its
// last reader lets go of it.
template <class Change>
void JsxRoot::publish(Change&& change) {
    auto next = std::make_shared<Inner>(*snapshot_->load(std::memory_order_acquire));
    change(next->widgets);
    snapshot_->exchange(std::shared_ptr<const Inner>(std::move(next)), std::memory_order_acq_rel);
    notifier_->send();
}

void JsxRoot::insert(std::string name, ViewFn view) {
    publish([&](auto& widgets) { widgets.insert_or_assign(std::move(name), std::move(view)); });
}

void JsxRoot::remove(std::string_view name) {
    publish([&](auto& widgets) {
        // The map's transparent comparator lets find take the string_view without making a
        // temporary string.
        if (auto it = widgets.find(name); it != widgets.end()) widgets.erase(it);
    });
}

}  // namespace jsx_widgets::widget
