/*
 * Takes window and widget ids from two separate atomic counters; relaxed order suffices because
 * just the number matters, not other memory around it.
 */
#include "platform/gui/src/ids.h"

#include <atomic>

namespace gui {

WindowId WindowId::unique() {
    static std::atomic<std::uint64_t> next{1};
    return WindowId(next.fetch_add(1, std::memory_order_relaxed));
}

std::string to_string(WindowId id) {
    return std::to_string(id.value());
}

WidgetId WidgetId::unique() {
    static std::atomic<std::uint64_t> next{0};
    return WidgetId("widget-" + std::to_string(next.fetch_add(1, std::memory_order_relaxed)));
}

}  // namespace gui
