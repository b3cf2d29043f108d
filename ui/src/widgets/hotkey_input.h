#pragma once
// A key-chord recorder: a click starts listening, as do Space and Enter once Tab
// brought the focus to it; the next key press that is not a bare modifier
// completes the chord (the held modifiers, then the key). While listening it
// hears every key press of its window, whichever widget has the focus: moving
// the focus or clicking elsewhere does not end listening.
//
// The widget keeps no copy of the chord: its owner passes the chord in with
// set_keys() on every sync, and every change is reported through `on_change`,
// so the owner's state is the only record of it. The widget keeps only whether
// it is listening. Assistive tools see a button that shows the chord as its
// description and whose press starts recording, as a click does. UI thread only.

#include <QColor>
#include <QWidget>
#include <functional>
#include <vector>

#include "ui/src/helpers/hotkeys.h"

namespace tavrin_ui::widgets::hotkey_input {

using helpers::hotkeys::LogicalKey;
using helpers::hotkeys::MaybePhysicalKey;
using helpers::hotkeys::Modifiers;
using helpers::hotkeys::PhysicalKey;

// The shown form of one key: Named(Control), Character("a"), Unidentified,
// Code(KeyA), Unidentified(Xkb(38)).
std::string key_text(const MaybePhysicalKey& key);

class HotkeyInput : public QWidget {
    Q_OBJECT

public:
    using OnChange = std::function<void(std::vector<MaybePhysicalKey>)>;

    // `physical`: the chord's final key is recorded as its physical key, else as
    // its logical key. Without `on_change` nothing is reported.
    HotkeyInput(int height, bool physical, OnChange on_change, QWidget* parent = nullptr);

    // The chord to show.
    void set_keys(std::vector<MaybePhysicalKey> keys);
    bool listening() const { return listening_; }
    // Clears the chord and listens for the next one.
    void start_recording();
    // The text shown.
    const QString& text() const { return text_; }
    // The line drawn under the recorder while it has the keyboard focus; none when invalid.
    void set_focus_mark(QColor color);

    // The keys joined by " + "; with no keys "listening..." or "click to record".
    static QString create_text(const std::vector<MaybePhysicalKey>& keys, bool listening);

    // A key press as the hotkey input reads it: the logical key without
    // modifiers, the physical key and the held modifiers. Returns whether the
    // recorder took it.
    bool key_pressed(const LogicalKey& logical, const PhysicalKey& physical, const Modifiers& modifiers);

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override { return sizeHint(); }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void paintEvent(QPaintEvent* event) override;

private:
    void set_listening(bool listening);
    void publish(std::vector<MaybePhysicalKey> keys);
    void show_text();

    int height_;
    bool physical_;
    OnChange on_change_;
    std::vector<MaybePhysicalKey> keys_;
    bool listening_ = false;
    // The key that started recording, while it may still repeat: its repeats
    // are not the chord.
    int start_key_ = 0;
    QString text_;
    QColor focus_mark_;
};

}  // namespace tavrin_ui::widgets::hotkey_input
