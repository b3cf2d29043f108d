#pragma once
// Script-built widgets of a session pane, independent of the GUI toolkit.
//
// A ViewFn is an immutable description (kind, properties, shared children) made on the
// session thread. Calling it, on any thread, builds a fresh Element: a plain value tree
// that the pane's view turns into display-only widgets. Nothing here touches the
// script engine.
//
// JsxRoot is the session's root of named top-level widgets: an atomically swappable
// snapshot of an ordered map from name to ViewFn, plus a change notifier. Only the
// session thread writes (publish by exchange, then signal); readers load the snapshot
// without locking and may keep it as long as they like.

#include <atomic>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "jsx_widgets/src/hashed_arc.h"
#include "jsx_widgets/src/subscription.h"
#include "jsx_widgets/src/watch.h"

namespace jsx_widgets::widget {

using subscription::SessionId;

// A colour as the toolkit takes it: each channel in 0..1.
struct Rgba {
    float r = 0, g = 0, b = 0, a = 1;
    friend bool operator==(const Rgba&, const Rgba&) = default;
};

enum class Direction { Column, Row };

// Modifiers of a column or row; what is absent keeps the toolkit's defaults
// (sized by content, no gap, no padding).
struct Sizing {
    std::optional<float> width;
    std::optional<float> height;
    std::optional<float> spacing;
    std::optional<float> padding;
    friend bool operator==(const Sizing&, const Sizing&) = default;
};

template <class Child>
struct BasicContainer {
    Direction direction = Direction::Column;
    Sizing sizing;
    std::vector<Child> children;
    friend bool operator==(const BasicContainer&, const BasicContainer&) = default;
};

// A text label; without a colour it uses the theme's text style.
struct Label {
    std::string text;
    std::optional<Rgba> color;
    friend bool operator==(const Label&, const Label&) = default;
};

// A progress bar over min..max showing value (already limited: min <= value <= max).
// Without width/height the length fills the available space and the girth is 30 px;
// width always sets the horizontal size and height the vertical one. Without
// background the theme's track colour is used, without color opaque white.
struct ProgressBar {
    float min = 0;
    float max = 100;
    float value = 0;
    std::optional<Rgba> background;
    std::optional<Rgba> color;
    std::optional<float> width;
    std::optional<float> height;
    bool vertical = false;
    friend bool operator==(const ProgressBar&, const ProgressBar&) = default;
};

// The range of a progress bar from the script's values: absent ones take 0, 100 and 0;
// a maximum below the minimum is raised to it, and the value is limited to the range.
ProgressBar progress_range(std::optional<float> min, std::optional<float> max, std::optional<float> value);

struct Element;
using Container = BasicContainer<Element>;

// One freshly built widget tree.
struct Element {
    std::variant<Container, Label, ProgressBar> kind;
    friend bool operator==(const Element&, const Element&) = default;
};

// A shared, immutable, thread-safe widget description; each call builds a new Element.
class ViewFn {
public:
    struct Node;

    static ViewFn container(Direction direction, std::vector<ViewFn> children, Sizing sizing);
    static ViewFn label(std::string text, std::optional<Rgba> color);
    static ViewFn progress_bar(ProgressBar bar);

    Element operator()() const;
    const Node& node() const { return *node_; }

private:
    explicit ViewFn(std::shared_ptr<const Node> node) : node_(std::move(node)) {}
    std::shared_ptr<const Node> node_;
};

struct ViewFn::Node {
    std::variant<BasicContainer<ViewFn>, Label, ProgressBar> kind;
};

// The children of a column or row being collected; used on the session thread only.
class ViewFnVec {
public:
    void push(ViewFn view) { items_.push_back(std::move(view)); }
    // The whole content, leaving the list empty (it can be filled again).
    std::vector<ViewFn> take() { return std::exchange(items_, {}); }
    std::size_t size() const { return items_.size(); }

private:
    std::vector<ViewFn> items_;
};

// A published snapshot: the top-level widgets by name, ordered by the names' bytes.
// Never changed once published.
struct Inner {
    std::map<std::string, ViewFn, std::less<>> widgets;
};

// A session's root of script-built widgets. Copies share everything.
class JsxRoot {
public:
    // An empty map and a new notifier without subscribers.
    JsxRoot();

    // Sets or replaces the named top-level widget, publishes a new snapshot, then signals.
    void insert(std::string name, ViewFn view);
    // Removes the named widget if present; publishes and signals even when absent.
    void remove(std::string_view name);

    // The current snapshot, loaded without locking.
    std::shared_ptr<const Inner> snapshot() const { return snapshot_->load(std::memory_order_acquire); }
    const subscription::Notifier& notifier() const { return notifier_; }

    // The pane's change subscription: yields session_id after each change of the map.
    subscription::Subscription subscription(SessionId session_id) const { return {session_id, notifier_}; }

private:
    template <class Change>
    void publish(Change&& change);

    std::shared_ptr<std::atomic<std::shared_ptr<const Inner>>> snapshot_;
    subscription::Notifier notifier_;
};

}  // namespace jsx_widgets::widget
