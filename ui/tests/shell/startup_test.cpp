// The whole program started as a child process: without a display it ends with
// status 1 and an "Error: " line, never with Qt's abort.
#include <gtest/gtest.h>

#include <regex>

#include <QProcess>
#include <QProcessEnvironment>

#include "test_support/src/temp_home.h"

namespace {

struct NoDisplayCase {
    const char* name;
    const char* platform;  // QT_QPA_PLATFORM, or null for the default
    const char* display;   // DISPLAY, or null for none
};

TEST(Startup, WithoutADisplayExitsWithAnErrorAndNoClosingRecord) {
    tavrin_test::TempHome home;
    for (const auto& c :
         {NoDisplayCase{"no display at all", nullptr, nullptr}, NoDisplayCase{"X11 without DISPLAY", "xcb", nullptr},
          NoDisplayCase{"a display nobody serves", "xcb", ":4711"}}) {
        SCOPED_TRACE(c.name);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY", "QT_QPA_PLATFORM"}) env.remove(name);
        if (c.platform) env.insert("QT_QPA_PLATFORM", c.platform);
        if (c.display) env.insert("DISPLAY", c.display);
        QProcess tavrin;
        tavrin.setProcessEnvironment(env);
        tavrin.start(TAVRIN_BINARY, {});
        ASSERT_TRUE(tavrin.waitForFinished(60000));
        EXPECT_EQ(tavrin.exitStatus(), QProcess::NormalExit);
        EXPECT_EQ(tavrin.exitCode(), 1);
        const QString err = QString::fromUtf8(tavrin.readAllStandardError());
        EXPECT_TRUE(err.startsWith("Error: ")) << err.toStdString();

        const std::string log = tavrin_test::read_file(home.data_folder() / "tavrin.log");
        EXPECT_EQ(log.find("[INFO] tavrin started; version "), 9u) << log;
        // The program says when it was built.
        EXPECT_TRUE(std::regex_search(
            log, std::regex(R"(version [a-z0-9_-]+ \([0-9.]+, built on \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\)\n)")))
            << log;
        EXPECT_EQ(log.find("Application closing"), std::string::npos);
    }
}

}  // namespace
