/*
 * Tests the widget root, view building and progress range directly in C++, without a script
 * engine. Views are made through the factories, inserted into a root and read back from snapshots,
 * partly on a second thread. Comparisons of whole elements rely on their value equality, while
 * comparisons of snapshots are by pointer and show whether a new one was published.
 */
#include "jsx_widgets/src/widget.h"

#include <gtest/gtest.h>

#include <thread>

namespace jsx_widgets::widget {
namespace {

std::vector<std::string> names(const Inner& inner) {
    std::vector<std::string> out;
    for (const auto& [name, view] : inner.widgets) out.push_back(name);
    return out;
}

// Builds the element first, and std::get throws if the view is not a label.
std::string label_text(const ViewFn& view) {
    return std::get<Label>(view().kind).text;
}

TEST(JsxRoot, InsertKeepsNameOrderAndReplacesInPlace) {
    JsxRoot root;
    EXPECT_TRUE(root.snapshot()->widgets.empty());
    root.insert("b", ViewFn::label("first b", std::nullopt));
    root.insert("a", ViewFn::label("a", std::nullopt));
    // The UTF-8 bytes of a non-ASCII letter, which sort after ASCII because strings compare as
    // unsigned bytes: B is 0x42, a is 0x61, b is 0x62 and this starts with 0xc3.
    root.insert("\xc3\xa9", ViewFn::label("e acute", std::nullopt));
    root.insert("B", ViewFn::label("capital", std::nullopt));
    auto before = root.snapshot();
    root.insert("b", ViewFn::label("second b", std::nullopt));

    auto now = root.snapshot();
    EXPECT_EQ(names(*now), (std::vector<std::string>{"B", "a", "b", "\xc3\xa9"}));
    EXPECT_EQ(label_text(now->widgets.at("b")), "second b");
    // A snapshot held by a reader is never changed by later writes.
    EXPECT_EQ(label_text(before->widgets.at("b")), "first b");

    // A copied root shares the published map, so removing through the copy shows in the original.
    JsxRoot copy = root;
    copy.remove("a");
    EXPECT_EQ(names(*root.snapshot()), (std::vector<std::string>{"B", "b", "\xc3\xa9"}));
}

TEST(JsxRoot, RemovingAnAbsentNamePublishesAndSignals) {
    JsxRoot root;
    root.insert("hp", ViewFn::label("x", std::nullopt));
    auto stream = root.subscription(1).start();
    auto before = root.snapshot();
    root.remove("missing");
    // The content is equal, but the pointer differs because the removal published a copy.
    EXPECT_NE(root.snapshot(), before);
    EXPECT_EQ(names(*root.snapshot()), std::vector<std::string>{"hp"});
    EXPECT_TRUE(stream.ready());
}

TEST(ViewFn, BuildsTheTreeOnAnotherThread) {
    ViewFnVec children;
    children.push(ViewFn::label("HP: 42", Rgba{1, 0, 0, 0.5f}));
    children.push(ViewFn::progress_bar(progress_range(10, 5, 7)));
    // take() hands over the children and leaves the collector empty, as the next check shows.
    auto column = ViewFn::container(Direction::Column, children.take(), Sizing{200, std::nullopt, 4, std::nullopt});
    EXPECT_EQ(children.size(), 0u);

    JsxRoot root;
    root.insert("status", column);
    Element built;
    // The temporary snapshot lives until the call has returned, and the result is a value that
    // needs neither snapshot nor root.
    std::thread ui([&] { built = root.snapshot()->widgets.at("status")(); });
    ui.join();

    ProgressBar bar;
    bar.min = 10, bar.max = 10, bar.value = 10;
    Element expected{Container{Direction::Column,
                               Sizing{200, std::nullopt, 4, std::nullopt},
                               {Element{Label{"HP: 42", Rgba{1, 0, 0, 0.5f}}}, Element{bar}}}};
    EXPECT_EQ(built, expected);
    // Every call builds a fresh, equal tree.
    EXPECT_EQ(column(), expected);
}

TEST(ProgressBar, RangeAndValueAreLimited) {
    struct Case {
        std::optional<float> min, max, value;
        float want_min, want_max, want_value;
    };
    // In the last case the default maximum of 100 lies below the minimum of 200, so it is raised
    // to 200 and the value 1 follows it.
    const Case cases[] = {
        {std::nullopt, std::nullopt, 50, 0, 100, 50},
        {10, 5, 7, 10, 10, 10},
        {std::nullopt, std::nullopt, 150, 0, 100, 100},
        {std::nullopt, std::nullopt, -3, 0, 100, 0},
        {std::nullopt, std::nullopt, std::nullopt, 0, 100, 0},
        {-20, -10, -15, -20, -10, -15},
        {200, std::nullopt, 1, 200, 200, 200},
    };
    for (const Case& c : cases) {
        ProgressBar bar = progress_range(c.min, c.max, c.value);
        EXPECT_EQ(bar.min, c.want_min);
        EXPECT_EQ(bar.max, c.want_max);
        EXPECT_EQ(bar.value, c.want_value);
    }
}

}  // namespace
}  // namespace jsx_widgets::widget
