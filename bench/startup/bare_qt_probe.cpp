// The baseline of bench_startup: a bare Qt Widgets program that registers the
// same embedded fonts and shows an empty 1024x768 window, ended at its first paint.
#include <unistd.h>

#include <QApplication>
#include <QEvent>
#include <QFontDatabase>
#include <QWidget>

namespace {
class EmptyWindow : public QWidget {
protected:
    bool event(QEvent* event) override {
        if (event->type() == QEvent::Paint) _exit(0);
        return QWidget::event(event);
    }
};
}  // namespace

int main(int argc, char** argv) {
    QApplication app(argc, argv);
    for (const char* path :
         {":/fonts/Geist-Regular.ttf", ":/fonts/GeistMono-Regular.ttf", ":/fonts/bootstrap-icons.woff"})
        QFontDatabase::addApplicationFont(path);
    QApplication::setFont(QFont("Geist", 16));
    EmptyWindow window;
    window.resize(1024, 768);
    window.show();
    return QApplication::exec();
}
