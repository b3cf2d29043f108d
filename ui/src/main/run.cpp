#include "ui/src/main/run.h"

#include <QApplication>
#include <QString>
#include <cstdio>
#include <cstdlib>
#include <string_view>
#include <vector>

#include "core/src/logging.h"
#include "core/src/session.h"
#include "platform/js_runtime/src/platform.h"
#include "platform/logging/src/logging.h"
#include "ui/src/assets/fonts.h"
#include "ui/src/main/app.h"

namespace tavrin_ui {

namespace {
constexpr const char* kTarget = "tavrin_ui";

bool is_set(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0';
}

// Qt's platform set-up ends in qFatal, which aborts the process (and may dump
// core). Until the application object exists, its messages are kept, and a fatal
// one becomes our error line and exit status 1.
std::vector<std::string>& startup_messages() {
    static std::vector<std::string> messages;
    return messages;
}

void startup_message_handler(QtMsgType type, const QMessageLogContext&, const QString& text) {
    std::string message = text.toStdString();
    if (type != QtFatalMsg) {
        startup_messages().push_back(std::move(message));
        return;
    }
    // The first paragraph of each says what failed; the rest is Qt's advice on reinstalling.
    auto first_paragraph = [](const std::string& text) { return text.substr(0, text.find("\n\n")); };
    auto& earlier = startup_messages();
    tavrin_core::Error error(first_paragraph(earlier.empty() ? message : earlier.front()));
    for (std::size_t i = 1; i < earlier.size(); ++i) error = std::move(error).context(first_paragraph(earlier[i]));
    if (!earlier.empty()) error = std::move(error).context(first_paragraph(message));
    std::string line = "Error: Failed to start the user interface: " + error.detailed() + "\n";
    std::fwrite(line.data(), 1, line.size(), stderr);
    std::fflush(stderr);
    std::_Exit(1);
}

class FirstPaintWatcher : public QObject {
public:
    explicit FirstPaintWatcher(std::function<void()> painted) : painted_(std::move(painted)) {}

protected:
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (painted_ && event->type() == QEvent::Paint && watched->objectName() == "tavrin_window") {
            auto painted = std::exchange(painted_, nullptr);
            painted();
        }
        return false;
    }

private:
    std::function<void()> painted_;
};
}  // namespace

std::optional<std::string> display_problem() {
    const char* chosen = std::getenv("QT_QPA_PLATFORM");
    const std::string platforms = chosen ? chosen : "";
    const bool x11 = is_set("DISPLAY"), wayland = is_set("WAYLAND_DISPLAY");
    if (platforms.empty()) {
        if (x11 || wayland) return std::nullopt;
        return "No display: neither DISPLAY nor WAYLAND_DISPLAY is set (QT_QPA_PLATFORM=offscreen runs without one)";
    }
    // Qt tries each platform of a ';'-separated list; one that can start is enough.
    std::string_view rest = platforms;
    while (!rest.empty()) {
        auto cut = rest.find(';');
        auto entry = rest.substr(0, cut);
        auto name = entry.substr(0, entry.find(':'));
        const bool usable = name == "xcb" ? x11 : name.starts_with("wayland") ? wayland : !name.empty();
        if (usable) return std::nullopt;
        rest = cut == std::string_view::npos ? std::string_view{} : rest.substr(cut + 1);
    }
    return "No display for the platform '" + platforms + "': DISPLAY or WAYLAND_DISPLAY is not set";
}

tavrin_core::Result<void> main(const RunOptions& options) {
    tavrin_core::init_logging(options.built_on);
    js_runtime::initialize();
    if (auto problem = display_problem()) return tavrin_core::make_error(*problem);

    static int argc = 1;
    static char name[] = "tavrin";
    static char* argv[] = {name, nullptr};
    auto previous_handler = qInstallMessageHandler(startup_message_handler);
    QApplication qt(argc, argv);
    qInstallMessageHandler(previous_handler);
    for (const auto& message : startup_messages()) TLOG_WARN(kTarget, "{}", message);

    // Only the application decides when the run ends: when its last main window goes.
    QApplication::setQuitOnLastWindowClosed(false);
    for (const auto& path : assets::fonts::register_fonts())
        TLOG_WARN(kTarget, "Failed to register font {}", path.toStdString());
    assets::fonts::set_default_font();

    FirstPaintWatcher watcher(options.on_main_window_painted);
    if (options.on_main_window_painted) qt.installEventFilter(&watcher);
    {
        App app([] { QCoreApplication::quit(); });
        app.start();
        if (int status = QApplication::exec(); status != 0)
            return tavrin_core::make_error("The user interface ended with status " + std::to_string(status));
        // Leaving this scope drops every window and pane; each pane tells its session to end.
    }
    TLOG_INFO(kTarget, "Application closing");
    tavrin_core::session::runtime::join_runtime_threads();
    return {};
}

}  // namespace tavrin_ui
