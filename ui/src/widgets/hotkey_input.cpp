/*
 * Records a key chord and shows it as text. A click, Space, Enter or an assistive tool's press
 * starts listening; from then on an application-wide filter catches the window's key presses and
 * key_pressed builds the chord from them. Modifiers alone keep it listening, and the first other
 * key ends it. A chord is not stored when recorded: it goes out through on_change_, and the keys
 * shown change only when set_keys is called.
 */
#include "ui/src/widgets/hotkey_input.h"

#include <QAccessibleWidget>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <type_traits>

#include "platform/text/src/text.h"
#include "ui/src/helpers/key_press.h"

namespace tavrin_ui::widgets::hotkey_input {

namespace hk = helpers::hotkeys;

namespace {

// The last branch takes every alternative not named above it, so a new one in LogicalKey would
// read "Unidentified" without a compile error.
std::string logical_text(const LogicalKey& key) {
    return std::visit(
        []<class K>(const K& k) -> std::string {
            if constexpr (std::is_same_v<K, LogicalKey::Named>)
                return "Named(" + std::string(hk::named_key_name(k.key)) + ")";
            else if constexpr (std::is_same_v<K, LogicalKey::Character>)
                return "Character(" + platform::text::debug_quoted(k.text) + ")";
            else
                return "Unidentified";
        },
        key.value);
}

std::string physical_text(const PhysicalKey& key) {
    return std::visit(
        []<class K>(const K& k) -> std::string {
            if constexpr (std::is_same_v<K, PhysicalKey::Code>)
                return "Code(" + std::string(hk::key_code_name(k.code)) + ")";
            else
                return "Unidentified(" + hk::native_key_code_text(k.native) + ")";
        },
        key.value);
}

// Tells key_pressed whether to go on listening. These are the four keys modifier_keys can list;
// any other key completes the chord.
bool is_modifier(const LogicalKey& key) {
    const auto* named = std::get_if<LogicalKey::Named>(&key.value);
    if (!named) return false;
    using N = hk::NamedKey;
    return named->key == N::Alt || named->key == N::Control || named->key == N::Shift || named->key == N::Super;
}

// The held modifiers as named keys, always Control, Alt, Shift, Super in that order.
std::vector<MaybePhysicalKey> modifier_keys(const Modifiers& modifiers) {
    // The fixed order gives the same held modifiers an equal list whichever was pressed first, so
    // set_keys sees no change between them.
    std::vector<MaybePhysicalKey> keys;
    auto add = [&](bool held, hk::NamedKey key) {
        if (held) keys.emplace_back(MaybePhysicalKey::Key{LogicalKey::Named{key}});
    };
    add(modifiers.control, hk::NamedKey::Control);
    add(modifiers.alt, hk::NamedKey::Alt);
    add(modifiers.shift, hk::NamedKey::Shift);
    add(modifiers.super, hk::NamedKey::Super);
    return keys;
}

// What an assistive tool sees of the recorder.
class AccessibleRecorder : public QAccessibleWidget {
public:
    explicit AccessibleRecorder(HotkeyInput* input) : QAccessibleWidget(input, QAccessible::Button) {}

    QString text(QAccessible::Text t) const override {
        // The text is painted, not held by a label, so it is handed to the tool as the
        // description.
        if (t == QAccessible::Description) return recorder()->text();
        return QAccessibleWidget::text(t);
    }
    QStringList actionNames() const override { return QStringList{pressAction()} + QAccessibleWidget::actionNames(); }
    void doAction(const QString& name) override {
        if (name == pressAction())
            recorder()->start_recording();
        else
            QAccessibleWidget::doAction(name);
    }

private:
    // The cast holds because the constructor accepts nothing but a HotkeyInput.
    HotkeyInput* recorder() const { return static_cast<HotkeyInput*>(widget()); }
};

QAccessibleInterface* accessible_recorder(const QString& class_name, QObject* object) {
    // Qt asks an installed factory about other classes too; nullptr leaves those to the other
    // factories.
    if (class_name != QLatin1StringView(HotkeyInput::staticMetaObject.className())) return nullptr;
    auto* input = qobject_cast<HotkeyInput*>(object);
    return input ? new AccessibleRecorder(input) : nullptr;
}

}  // namespace

std::string key_text(const MaybePhysicalKey& key) {
    if (const auto* physical = std::get_if<MaybePhysicalKey::Physical>(&key.value)) return physical_text(physical->key);
    return logical_text(std::get<MaybePhysicalKey::Key>(key.value).key);
}

HotkeyInput::HotkeyInput(int height, bool physical, OnChange on_change, QWidget* parent)
    : QWidget(parent), height_(height), physical_(physical), on_change_(std::move(on_change)) {
    setCursor(Qt::PointingHandCursor);
    setFocusPolicy(Qt::StrongFocus);
    setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
    show_text();
    // A function's static is initialised once, so the factory is installed with the first recorder
    // and not again for later ones.
    [[maybe_unused]] static const bool accessible = (QAccessible::installFactory(accessible_recorder), true);
}

QString HotkeyInput::create_text(const std::vector<MaybePhysicalKey>& keys, bool listening) {
    // Keys win over the listening state: once a held modifier has been given back through
    // set_keys, it shows in place of "listening...".
    if (keys.empty()) return listening ? QStringLiteral("listening...") : QStringLiteral("click to record");
    std::string text;
    for (const MaybePhysicalKey& key : keys) {
        if (!text.empty()) text += " + ";
        text += key_text(key);
    }
    return QString::fromStdString(text);
}

void HotkeyInput::set_keys(std::vector<MaybePhysicalKey> keys) {
    if (keys == keys_) return;
    keys_ = std::move(keys);
    show_text();
}

void HotkeyInput::show_text() {
    QString text = create_text(keys_, listening_);
    if (text == text_) return;
    text_ = std::move(text);
    // The size hint is as wide as the text, so the layout has to ask for it again.
    updateGeometry();
    update();
}

void HotkeyInput::publish(std::vector<MaybePhysicalKey> keys) {
    if (on_change_) on_change_(std::move(keys));
}

void HotkeyInput::set_listening(bool listening) {
    // Without this return, starting again while listening would install the filter anew and move
    // it ahead of filters added since.
    if (listening == listening_) return;
    listening_ = listening;
    // The focus may be anywhere in the window while listening: the presses are
    // taken on their way to whichever widget has it.
    if (listening)
        qApp->installEventFilter(this);
    else
        qApp->removeEventFilter(this);
}

// Returns true when the press is used up and false when it may travel on. K with Control held
// publishes Control and then K, ends listening and returns false. Only the last key follows
// physical_; the modifiers are logical keys in both modes.
bool HotkeyInput::key_pressed(const LogicalKey& logical, const PhysicalKey& physical, const Modifiers& modifiers) {
    if (!listening_) return false;
    std::vector<MaybePhysicalKey> chord = modifier_keys(modifiers);
    if (is_modifier(logical)) {
        publish(std::move(chord));
        return true;
    }
    // Ended before publishing, so a set_keys call from inside on_change_ already builds its text
    // for a recorder at rest.
    set_listening(false);
    if (physical_)
        chord.emplace_back(MaybePhysicalKey::Physical{physical});
    else
        chord.emplace_back(MaybePhysicalKey::Key{logical});
    publish(std::move(chord));
    // Needed even if the owner left the keys alone: with none set, the text must go from
    // "listening..." back to "click to record".
    show_text();
    return false;
}

bool HotkeyInput::eventFilter(QObject* watched, QEvent* event) {
    // Qt delivers a key to the native window object before the focused widget. Passing over what
    // is not a widget keeps one press from being heard twice, and the window check leaves other
    // windows their keys.
    if (!listening_ || !watched->isWidgetType() || static_cast<QWidget*>(watched)->window() != window()) return false;
    // While listening every key belongs to the chord: no shortcut takes it first.
    if (event->type() == QEvent::ShortcutOverride) {
        event->accept();
        return true;
    }
    if (event->type() != QEvent::KeyPress) return false;
    const auto& key_event = static_cast<const QKeyEvent&>(*event);
    // Space held down a little too long after starting would otherwise be recorded as the chord. A
    // fresh press of Space is no repeat, so it does get recorded.
    if (start_key_ != 0 && key_event.isAutoRepeat() && key_event.key() == start_key_) {
        event->accept();
        return true;
    }
    start_key_ = 0;
    // A modifier is taken; the press that completes the chord goes on to the
    // focused widget as any other would. Either way listening has ended or the
    // press is used up, so its way up to the parents is not heard again.
    const auto press = helpers::key_press::read_key_press(key_event);
    if (!key_pressed(press.logical, press.physical, press.modifiers)) {
        // Sent on to the recorder itself, the Space or Enter that ended the chord would start another.
        return watched == this;
    }
    event->accept();
    return true;
}

void HotkeyInput::keyPressEvent(QKeyEvent* event) {
    const bool starts =
        event->key() == Qt::Key_Space || event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    // Refusing repeats matters after a chord too: if Space ended it and is still held, its repeats
    // arrive here and would start a new recording.
    if (listening_ || !starts || event->isAutoRepeat()) {
        QWidget::keyPressEvent(event);
        return;
    }
    start_recording();
    start_key_ = event->key();
    event->accept();
}

void HotkeyInput::mousePressEvent(QMouseEvent* event) {
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint())) {
        QWidget::mousePressEvent(event);
        return;
    }
    start_recording();
    event->accept();
}

// Listening is set first so that an owner who clears the keys in answer to the empty list gets
// "listening..." at once. The old keys stay on show if the owner does not clear them.
void HotkeyInput::start_recording() {
    set_listening(true);
    setFocus(Qt::MouseFocusReason);
    publish({});
    show_text();
}

QSize HotkeyInput::sizeHint() const {
    return {fontMetrics().horizontalAdvance(text_), height_};
}

// An invalid colour turns the mark off.
void HotkeyInput::set_focus_mark(QColor color) {
    focus_mark_ = color;
    update();
}

void HotkeyInput::paintEvent(QPaintEvent*) {
    QPainter painter(this);
    painter.setPen(palette().color(QPalette::WindowText));
    painter.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
    // Reached by Tab, it shows where the keyboard is: under the text, clear of it.
    if (hasFocus() && focus_mark_.isValid()) painter.fillRect(0, height() - 1, width(), 1, focus_mark_);
}

}  // namespace tavrin_ui::widgets::hotkey_input
