#pragma once
// Qt in tests: one QApplication for the whole test program (CTest runs tests on the
// offscreen platform) and an event-loop wait for a condition.

#include <QApplication>
#include <QElapsedTimer>

namespace tavrin_test {

// Never destroyed: tearing Qt down among the static destructors at exit crashes.
inline QApplication& qt_app() {
    static int argc = 1;
    static char name[] = "tavrin_tests";
    static char* argv[] = {name, nullptr};
    static QApplication* instance = new QApplication(argc, argv);
    return *instance;
}

// Runs the event loop until `done()` holds or a generous bound passes; returns done().
template <class F>
bool process_events_until(F done, int bound_ms = 30000) {
    qt_app();
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < bound_ms) QApplication::processEvents(QEventLoop::AllEvents, 20);
    return done();
}

}  // namespace tavrin_test
