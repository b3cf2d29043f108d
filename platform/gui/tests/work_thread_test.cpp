/*
 * Checks that work runs on the one dedicated thread, that results and exceptions cross back to the
 * caller, and that a nested run() aborts.
 */
#include "platform/gui/src/work_thread.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>

namespace {

TEST(WorkThread, RunsWorkOnItsOwnThreadAndHandsBackWhatItReturnedOrThrew) {
    gui::WorkThread thread;
    EXPECT_FALSE(thread.runs_here());
    auto id = [] { return std::this_thread::get_id(); };
    const std::thread::id first = thread.run(id);
    EXPECT_NE(first, std::this_thread::get_id());
    // The same id again shows that the thread is kept between runs, not started anew for each.
    EXPECT_EQ(thread.run(id), first);
    EXPECT_TRUE(thread.run([&] { return thread.runs_here(); }));
    EXPECT_EQ(thread.run([] { return std::string("made there"); }), "made there");
    EXPECT_THROW(thread.run([]() -> int { throw std::runtime_error("failed there"); }), std::runtime_error);
}

TEST(WorkThread, RunFromItsOwnWorkEndsTheProcessInsteadOfWaitingForItself) {
    // This style runs the death test in a freshly executed process, which suits code that starts
    // threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(
        {
            gui::WorkThread thread;
            thread.run([&] { thread.run([] {}); });
        },
        "gui::WorkThread::run was called from the thread's own work");
}

}  // namespace
