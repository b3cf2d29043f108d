/*
 * Turns a Qt key event into a KeyPress: the logical key as it would be without modifiers, the
 * physical key, and the modifiers held. The native scan code drives both keys: a fixed table gives
 * the physical one, and the current keyboard layout, held by the single Keymap, gives the logical
 * one, with Qt's own key as the fallback. LayoutWatch only marks the Keymap stale, and the next
 * lookup reloads it. None of this state is locked, so key presses must be read on one thread, and
 * the first of them after the application object exists.
 */
#include "ui/src/helpers/key_press.h"

#include <qtguiglobal.h>
#include <QAbstractNativeEventFilter>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QKeyEvent>
#if QT_CONFIG(xcb)
#include <QtGui/qguiapplication_platform.h>
#include <xkbcommon/xkbcommon-x11.h>
#endif
#include <xkbcommon/xkbcommon.h>

#include <memory>
#include <optional>
#include <string>
#include <unordered_map>

#include "platform/logging/src/logging.h"

namespace tavrin_ui::helpers::key_press {

namespace {

using hotkeys::KeyCode;
using hotkeys::NamedKey;
using hotkeys::NativeKeyCode;

constexpr const char* kLogTarget = "tavrin_ui::helpers::key_press";

// Linux evdev key codes (input-event-codes.h) to key-code names.
const std::unordered_map<uint32_t, KeyCode>& evdev_key_codes() {
    // The codes stand for positions, not letters: 16 is KeyQ even on a layout that types "a"
    // there. A code that is absent, such as 84, makes physical_key_from_xkb_keycode fall back to
    // the raw number. Keep the codes unique, as the map silently drops a second entry for the same
    // one.
    static const std::unordered_map<uint32_t, KeyCode> table = {
        {1, KeyCode::Escape},
        {2, KeyCode::Digit1},
        {3, KeyCode::Digit2},
        {4, KeyCode::Digit3},
        {5, KeyCode::Digit4},
        {6, KeyCode::Digit5},
        {7, KeyCode::Digit6},
        {8, KeyCode::Digit7},
        {9, KeyCode::Digit8},
        {10, KeyCode::Digit9},
        {11, KeyCode::Digit0},
        {12, KeyCode::Minus},
        {13, KeyCode::Equal},
        {14, KeyCode::Backspace},
        {15, KeyCode::Tab},
        {16, KeyCode::KeyQ},
        {17, KeyCode::KeyW},
        {18, KeyCode::KeyE},
        {19, KeyCode::KeyR},
        {20, KeyCode::KeyT},
        {21, KeyCode::KeyY},
        {22, KeyCode::KeyU},
        {23, KeyCode::KeyI},
        {24, KeyCode::KeyO},
        {25, KeyCode::KeyP},
        {26, KeyCode::BracketLeft},
        {27, KeyCode::BracketRight},
        {28, KeyCode::Enter},
        {29, KeyCode::ControlLeft},
        {30, KeyCode::KeyA},
        {31, KeyCode::KeyS},
        {32, KeyCode::KeyD},
        {33, KeyCode::KeyF},
        {34, KeyCode::KeyG},
        {35, KeyCode::KeyH},
        {36, KeyCode::KeyJ},
        {37, KeyCode::KeyK},
        {38, KeyCode::KeyL},
        {39, KeyCode::Semicolon},
        {40, KeyCode::Quote},
        {41, KeyCode::Backquote},
        {42, KeyCode::ShiftLeft},
        {43, KeyCode::Backslash},
        {44, KeyCode::KeyZ},
        {45, KeyCode::KeyX},
        {46, KeyCode::KeyC},
        {47, KeyCode::KeyV},
        {48, KeyCode::KeyB},
        {49, KeyCode::KeyN},
        {50, KeyCode::KeyM},
        {51, KeyCode::Comma},
        {52, KeyCode::Period},
        {53, KeyCode::Slash},
        {54, KeyCode::ShiftRight},
        {55, KeyCode::NumpadMultiply},
        {56, KeyCode::AltLeft},
        {57, KeyCode::Space},
        {58, KeyCode::CapsLock},
        {59, KeyCode::F1},
        {60, KeyCode::F2},
        {61, KeyCode::F3},
        {62, KeyCode::F4},
        {63, KeyCode::F5},
        {64, KeyCode::F6},
        {65, KeyCode::F7},
        {66, KeyCode::F8},
        {67, KeyCode::F9},
        {68, KeyCode::F10},
        {69, KeyCode::NumLock},
        {70, KeyCode::ScrollLock},
        {71, KeyCode::Numpad7},
        {72, KeyCode::Numpad8},
        {73, KeyCode::Numpad9},
        {74, KeyCode::NumpadSubtract},
        {75, KeyCode::Numpad4},
        {76, KeyCode::Numpad5},
        {77, KeyCode::Numpad6},
        {78, KeyCode::NumpadAdd},
        {79, KeyCode::Numpad1},
        {80, KeyCode::Numpad2},
        {81, KeyCode::Numpad3},
        {82, KeyCode::Numpad0},
        {83, KeyCode::NumpadDecimal},
        {85, KeyCode::Lang5},
        {86, KeyCode::IntlBackslash},
        {87, KeyCode::F11},
        {88, KeyCode::F12},
        {89, KeyCode::IntlRo},
        {90, KeyCode::Lang3},
        {91, KeyCode::Lang4},
        {92, KeyCode::Convert},
        {93, KeyCode::KanaMode},
        {94, KeyCode::NonConvert},
        {96, KeyCode::NumpadEnter},
        {97, KeyCode::ControlRight},
        {98, KeyCode::NumpadDivide},
        {99, KeyCode::PrintScreen},
        {100, KeyCode::AltRight},
        {102, KeyCode::Home},
        {103, KeyCode::ArrowUp},
        {104, KeyCode::PageUp},
        {105, KeyCode::ArrowLeft},
        {106, KeyCode::ArrowRight},
        {107, KeyCode::End},
        {108, KeyCode::ArrowDown},
        {109, KeyCode::PageDown},
        {110, KeyCode::Insert},
        {111, KeyCode::Delete},
        {113, KeyCode::AudioVolumeMute},
        {114, KeyCode::AudioVolumeDown},
        {115, KeyCode::AudioVolumeUp},
        {116, KeyCode::Power},
        {117, KeyCode::NumpadEqual},
        {119, KeyCode::Pause},
        {121, KeyCode::NumpadComma},
        {122, KeyCode::Lang1},
        {123, KeyCode::Lang2},
        {124, KeyCode::IntlYen},
        {125, KeyCode::SuperLeft},
        {126, KeyCode::SuperRight},
        {127, KeyCode::ContextMenu},
        {128, KeyCode::BrowserStop},
        {129, KeyCode::Again},
        {130, KeyCode::Props},
        {131, KeyCode::Undo},
        {133, KeyCode::Copy},
        {134, KeyCode::Open},
        {135, KeyCode::Paste},
        {136, KeyCode::Find},
        {137, KeyCode::Cut},
        {138, KeyCode::Help},
        {140, KeyCode::LaunchApp2},
        {142, KeyCode::Sleep},
        {143, KeyCode::WakeUp},
        {155, KeyCode::LaunchMail},
        {156, KeyCode::BrowserFavorites},
        {157, KeyCode::LaunchApp1},
        {158, KeyCode::BrowserBack},
        {159, KeyCode::BrowserForward},
        {161, KeyCode::Eject},
        {163, KeyCode::MediaTrackNext},
        {164, KeyCode::MediaPlayPause},
        {165, KeyCode::MediaTrackPrevious},
        {166, KeyCode::MediaStop},
        {172, KeyCode::BrowserHome},
        {173, KeyCode::BrowserRefresh},
        {179, KeyCode::NumpadParenLeft},
        {180, KeyCode::NumpadParenRight},
        {183, KeyCode::F13},
        {184, KeyCode::F14},
        {185, KeyCode::F15},
        {186, KeyCode::F16},
        {187, KeyCode::F17},
        {188, KeyCode::F18},
        {189, KeyCode::F19},
        {190, KeyCode::F20},
        {191, KeyCode::F21},
        {192, KeyCode::F22},
        {193, KeyCode::F23},
        {194, KeyCode::F24},
        {205, KeyCode::Suspend},
        {217, KeyCode::BrowserSearch},
        {226, KeyCode::MediaSelect},
        {353, KeyCode::Select},
        {464, KeyCode::Fn},
    };
    return table;
}

// Keysyms of named keys; every other keysym is read as the text it types.
const std::unordered_map<xkb_keysym_t, NamedKey>& keysym_named_keys() {
    // Left, right and keypad variants fold into one named key, so a hotkey on Enter matches both
    // Enter keys by its logical side while the physical side still tells them apart. Space must be
    // listed, or it would be read as the character " ". Return, Tab and Escape must be too, or
    // they would end as Unidentified, since the text they produce is a control character.
    static const std::unordered_map<xkb_keysym_t, NamedKey> table = [] {
        std::unordered_map<xkb_keysym_t, NamedKey> t = {
            {XKB_KEY_Return, NamedKey::Enter},
            {XKB_KEY_KP_Enter, NamedKey::Enter},
            {XKB_KEY_Tab, NamedKey::Tab},
            {XKB_KEY_ISO_Left_Tab, NamedKey::Tab},
            {XKB_KEY_KP_Tab, NamedKey::Tab},
            {XKB_KEY_space, NamedKey::Space},
            {XKB_KEY_KP_Space, NamedKey::Space},
            {XKB_KEY_BackSpace, NamedKey::Backspace},
            {XKB_KEY_Escape, NamedKey::Escape},
            {XKB_KEY_Delete, NamedKey::Delete},
            {XKB_KEY_KP_Delete, NamedKey::Delete},
            {XKB_KEY_Insert, NamedKey::Insert},
            {XKB_KEY_KP_Insert, NamedKey::Insert},
            {XKB_KEY_Home, NamedKey::Home},
            {XKB_KEY_KP_Home, NamedKey::Home},
            {XKB_KEY_End, NamedKey::End},
            {XKB_KEY_KP_End, NamedKey::End},
            {XKB_KEY_Page_Up, NamedKey::PageUp},
            {XKB_KEY_KP_Page_Up, NamedKey::PageUp},
            {XKB_KEY_Page_Down, NamedKey::PageDown},
            {XKB_KEY_KP_Page_Down, NamedKey::PageDown},
            {XKB_KEY_Left, NamedKey::ArrowLeft},
            {XKB_KEY_KP_Left, NamedKey::ArrowLeft},
            {XKB_KEY_Right, NamedKey::ArrowRight},
            {XKB_KEY_KP_Right, NamedKey::ArrowRight},
            {XKB_KEY_Up, NamedKey::ArrowUp},
            {XKB_KEY_KP_Up, NamedKey::ArrowUp},
            {XKB_KEY_Down, NamedKey::ArrowDown},
            {XKB_KEY_KP_Down, NamedKey::ArrowDown},
            {XKB_KEY_KP_Begin, NamedKey::Clear},
            {XKB_KEY_Clear, NamedKey::Clear},
            {XKB_KEY_Shift_L, NamedKey::Shift},
            {XKB_KEY_Shift_R, NamedKey::Shift},
            {XKB_KEY_Control_L, NamedKey::Control},
            {XKB_KEY_Control_R, NamedKey::Control},
            {XKB_KEY_Alt_L, NamedKey::Alt},
            {XKB_KEY_Alt_R, NamedKey::Alt},
            {XKB_KEY_Meta_L, NamedKey::Meta},
            {XKB_KEY_Meta_R, NamedKey::Meta},
            {XKB_KEY_Super_L, NamedKey::Super},
            {XKB_KEY_Super_R, NamedKey::Super},
            {XKB_KEY_Hyper_L, NamedKey::Hyper},
            {XKB_KEY_Hyper_R, NamedKey::Hyper},
            {XKB_KEY_ISO_Level3_Shift, NamedKey::AltGraph},
            {XKB_KEY_Mode_switch, NamedKey::ModeChange},
            {XKB_KEY_Caps_Lock, NamedKey::CapsLock},
            {XKB_KEY_Num_Lock, NamedKey::NumLock},
            {XKB_KEY_Scroll_Lock, NamedKey::ScrollLock},
            {XKB_KEY_Pause, NamedKey::Pause},
            {XKB_KEY_Print, NamedKey::PrintScreen},
            {XKB_KEY_Menu, NamedKey::ContextMenu},
            {XKB_KEY_Help, NamedKey::Help},
            {XKB_KEY_Find, NamedKey::Find},
            {XKB_KEY_Cancel, NamedKey::Cancel},
            {XKB_KEY_Execute, NamedKey::Execute},
            {XKB_KEY_Select, NamedKey::Select},
            {XKB_KEY_Redo, NamedKey::Redo},
            {XKB_KEY_Undo, NamedKey::Undo},
            {XKB_KEY_Multi_key, NamedKey::Compose},
            {XKB_KEY_Henkan, NamedKey::Convert},
            {XKB_KEY_Muhenkan, NamedKey::NonConvert},
            {XKB_KEY_Hiragana, NamedKey::Hiragana},
            {XKB_KEY_Katakana, NamedKey::Katakana},
            {XKB_KEY_Hiragana_Katakana, NamedKey::HiraganaKatakana},
            {XKB_KEY_Zenkaku_Hankaku, NamedKey::ZenkakuHankaku},
            {XKB_KEY_Kanji, NamedKey::KanjiMode},
            {XKB_KEY_Hangul, NamedKey::HangulMode},
            {XKB_KEY_Hangul_Hanja, NamedKey::HanjaMode},
            {XKB_KEY_Eisu_toggle, NamedKey::Eisu},
            {XKB_KEY_Romaji, NamedKey::Romaji},
            {XKB_KEY_XF86AudioLowerVolume, NamedKey::AudioVolumeDown},
            {XKB_KEY_XF86AudioRaiseVolume, NamedKey::AudioVolumeUp},
            {XKB_KEY_XF86AudioMute, NamedKey::AudioVolumeMute},
            {XKB_KEY_XF86AudioPlay, NamedKey::MediaPlayPause},
            {XKB_KEY_XF86AudioPause, NamedKey::MediaPause},
            {XKB_KEY_XF86AudioStop, NamedKey::MediaStop},
            {XKB_KEY_XF86AudioNext, NamedKey::MediaTrackNext},
            {XKB_KEY_XF86AudioPrev, NamedKey::MediaTrackPrevious},
            {XKB_KEY_XF86AudioRecord, NamedKey::MediaRecord},
            {XKB_KEY_XF86AudioRewind, NamedKey::MediaRewind},
            {XKB_KEY_XF86AudioForward, NamedKey::MediaFastForward},
            {XKB_KEY_XF86Back, NamedKey::BrowserBack},
            {XKB_KEY_XF86Forward, NamedKey::BrowserForward},
            {XKB_KEY_XF86Refresh, NamedKey::BrowserRefresh},
            {XKB_KEY_XF86Stop, NamedKey::BrowserStop},
            {XKB_KEY_XF86Search, NamedKey::BrowserSearch},
            {XKB_KEY_XF86Favorites, NamedKey::BrowserFavorites},
            {XKB_KEY_XF86HomePage, NamedKey::BrowserHome},
            {XKB_KEY_XF86Mail, NamedKey::LaunchMail},
            {XKB_KEY_XF86Calculator, NamedKey::LaunchApplication2},
            {XKB_KEY_XF86MyComputer, NamedKey::LaunchApplication1},
            {XKB_KEY_XF86Eject, NamedKey::Eject},
            {XKB_KEY_XF86PowerOff, NamedKey::PowerOff},
            {XKB_KEY_XF86Sleep, NamedKey::Standby},
            {XKB_KEY_XF86WakeUp, NamedKey::WakeUp},
            {XKB_KEY_XF86MonBrightnessUp, NamedKey::BrightnessUp},
            {XKB_KEY_XF86MonBrightnessDown, NamedKey::BrightnessDown},
            {XKB_KEY_XF86Copy, NamedKey::Copy},
            {XKB_KEY_XF86Cut, NamedKey::Cut},
            {XKB_KEY_XF86Paste, NamedKey::Paste},
        };
        // Adds F1 to F35 by counting up from both ends, so i = 4 pairs the F5 symbol with
        // NamedKey::F5. This holds only while NamedKey declares its function keys one after
        // another without a gap.
        for (int i = 0; i < 35; ++i)
            t.emplace(XKB_KEY_F1 + i, static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + i));
        return t;
    }();
    return table;
}

// Qt keys of named keys, for events that carry no native code.
const std::unordered_map<int, NamedKey>& qt_named_keys() {
    // Qt reports Shift+Tab as Key_Backtab, which is why that maps to Tab as well. Qt's Meta is the
    // Super key on Linux, and modifiers_of treats it the same way; the keysym table, by contrast,
    // can tell Meta from Super.
    static const std::unordered_map<int, NamedKey> table = [] {
        std::unordered_map<int, NamedKey> t = {
            {Qt::Key_Return, NamedKey::Enter},      {Qt::Key_Enter, NamedKey::Enter},
            {Qt::Key_Tab, NamedKey::Tab},           {Qt::Key_Backtab, NamedKey::Tab},
            {Qt::Key_Space, NamedKey::Space},       {Qt::Key_Backspace, NamedKey::Backspace},
            {Qt::Key_Escape, NamedKey::Escape},     {Qt::Key_Delete, NamedKey::Delete},
            {Qt::Key_Insert, NamedKey::Insert},     {Qt::Key_Home, NamedKey::Home},
            {Qt::Key_End, NamedKey::End},           {Qt::Key_PageUp, NamedKey::PageUp},
            {Qt::Key_PageDown, NamedKey::PageDown}, {Qt::Key_Left, NamedKey::ArrowLeft},
            {Qt::Key_Right, NamedKey::ArrowRight},  {Qt::Key_Up, NamedKey::ArrowUp},
            {Qt::Key_Down, NamedKey::ArrowDown},    {Qt::Key_Clear, NamedKey::Clear},
            {Qt::Key_Shift, NamedKey::Shift},       {Qt::Key_Control, NamedKey::Control},
            {Qt::Key_Alt, NamedKey::Alt},           {Qt::Key_Meta, NamedKey::Super},
            {Qt::Key_Super_L, NamedKey::Super},     {Qt::Key_Super_R, NamedKey::Super},
            {Qt::Key_Hyper_L, NamedKey::Hyper},     {Qt::Key_Hyper_R, NamedKey::Hyper},
            {Qt::Key_AltGr, NamedKey::AltGraph},    {Qt::Key_CapsLock, NamedKey::CapsLock},
            {Qt::Key_NumLock, NamedKey::NumLock},   {Qt::Key_ScrollLock, NamedKey::ScrollLock},
            {Qt::Key_Pause, NamedKey::Pause},       {Qt::Key_Print, NamedKey::PrintScreen},
            {Qt::Key_Menu, NamedKey::ContextMenu},  {Qt::Key_Help, NamedKey::Help},
        };
        // The same counting as for the keysyms, with the same need for consecutive enumerators;
        // Qt's own function keys also run from F1 to F35 without a gap.
        for (int i = 0; i < 35; ++i)
            t.emplace(Qt::Key_F1 + i, static_cast<NamedKey>(static_cast<int>(NamedKey::F1) + i));
        return t;
    }();
    return table;
}

// libxkbcommon counts references, so deleting here means giving back the one reference that the
// pointer holds.
struct ContextDeleter {
    void operator()(xkb_context* c) const { xkb_context_unref(c); }
};
struct KeymapDeleter {
    void operator()(xkb_keymap* k) const { xkb_keymap_unref(k); }
};

// Marks the keymap stale when the keyboard layout changes: on the toolkit's layout
// change event, and under X11 on the server's keymap notifications (a new keyboard,
// a changed map, the core protocol's mapping change), which it watches on the
// connection it shares with the toolkit.
class LayoutWatch : public QObject
#if QT_CONFIG(xcb)
    ,
                    public QAbstractNativeEventFilter
#endif
{
public:
    // The watch belongs to the application object and writes through the reference it is given, so
    // the flag must outlive the application's last event. As a filter on the application it sees
    // the events of every object, so its work per event must stay small.
    LayoutWatch(bool& stale, QObject* app) : QObject(app), stale_(stale) {
        app->installEventFilter(this);
#if QT_CONFIG(xcb)
        // Qt gives no X11 interface on other platforms, such as Wayland. The constructor then
        // stops early, and Qt's layout change event is the only signal left.
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return;
        uint8_t base = 0;
        // Besides telling the server that this client uses XKB, the call reports the number that
        // the server gave to XKB events. If it fails, xkb_event_ stays empty and the filter below
        // reacts to the core mapping change alone.
        if (xkb_x11_setup_xkb_extension(x11->connection(), XKB_X11_MIN_MAJOR_XKB_VERSION, XKB_X11_MIN_MINOR_XKB_VERSION,
                                        XKB_X11_SETUP_XKB_EXTENSION_NO_FLAGS, nullptr, nullptr, &base, nullptr))
            xkb_event_ = base;
        QCoreApplication::instance()->installNativeEventFilter(this);
#endif
    }

protected:
    // Returning false passes the event on; the filter only looks.
    bool eventFilter(QObject*, QEvent* event) override {
        if (event->type() == QEvent::KeyboardLayoutChange) stale_ = true;
        return false;
    }

#if QT_CONFIG(xcb)
    bool nativeEventFilter(const QByteArray& type, void* message, qintptr*) override {
        // The message is an untyped pointer whose layout depends on the type string, so the string
        // must be checked before the cast.
        if (type != "xcb_generic_event_t") return false;
        const auto* event = static_cast<const xcb_generic_event_t*>(message);
        // The top bit marks events sent by another client and is not part of the event number.
        const uint8_t kind = event->response_type & 0x7f;
        // The second byte of an XKB event is its own type.
        constexpr uint8_t kNewKeyboardNotify = 0, kMapNotify = 1;
        // All XKB events share one number, hence the second check on their own type. Setting a
        // flag and not reloading here keeps a burst cheap: three notifications before the next key
        // press cost one load.
        if (kind == XCB_MAPPING_NOTIFY ||
            (xkb_event_ && kind == *xkb_event_ && (event->pad0 == kNewKeyboardNotify || event->pad0 == kMapNotify)))
            stale_ = true;
        return false;
    }
#endif

private:
    // Refers to Keymap's own stale_, which is the only link between the two classes.
    bool& stale_;
    // The first event number of the XKB extension, when the server has it.
    std::optional<uint8_t> xkb_event_;
};

// The keyboard layout: the X server's under X11, else the default one (which
// libxkbcommon takes from XKB_DEFAULT_LAYOUT and its siblings when they are set).
// Loaded at the first key press and again at the first one after a layout change.
class Keymap {
public:
    // The first call builds the keymap, so it must come after the application object exists:
    // without one the constructor makes no LayoutWatch, and nothing would mark the keymap stale
    // later.
    static Keymap& instance() {
        static Keymap keymap;
        return keymap;
    }

    // The symbol of the key at the base level of `layout`; NoSymbol when unknown.
    xkb_keysym_t unmodified_keysym(uint32_t keycode, uint32_t layout) {
        // load() needs a context, and this holds even when creating it failed: the constructor
        // then returns before making the watch, so stale_ stays false.
        if (stale_) load();
        // Without a keymap each lookup answers NoSymbol, and read_key_press goes on to Qt's key.
        if (!keymap_) return XKB_KEY_NoSymbol;
        xkb_layout_index_t layouts = xkb_keymap_num_layouts_for_key(keymap_.get(), keycode);
        // Also keeps the remainder below from dividing by zero.
        if (layouts == 0) return XKB_KEY_NoSymbol;
        const xkb_keysym_t* syms = nullptr;
        // A key may have fewer layouts than the keyboard, so the group wraps round: group 2 on a
        // key with one layout gives 2 % 1 = 0. Level 0 is the symbol without Shift, so Shift+1
        // still yields "1" and Shift shows up only among the modifiers.
        int n = xkb_keymap_key_get_syms_by_level(keymap_.get(), keycode, layout % layouts, 0, &syms);
        // A key that yields several symbols, or none, counts as unknown. The array belongs to the
        // keymap, so the symbol is copied out and the pointer is not kept.
        return n == 1 ? syms[0] : XKB_KEY_NoSymbol;
    }

private:
    Keymap() : context_(xkb_context_new(XKB_CONTEXT_NO_FLAGS)) {
        if (!context_) {
            TLOG_WARN(kLogTarget, "Failed to create the keyboard context; hotkeys match on physical keys only");
            return;
        }
        // The watch must come before load(): its constructor announces XKB to the server, which
        // has to happen before xkbcommon-x11 reads the keymap.
        if (QCoreApplication::instance()) new LayoutWatch(stale_, QCoreApplication::instance());
        load();
    }

    // The flag is cleared even when loading fails, so a failure is not retried at each key press
    // but only after the next layout change. The previous keymap is released either way.
    void load() {
        stale_ = false;
        keymap_.reset(load_x11());
        // Passing null for the names asks libxkbcommon for its default rules, model and layout.
        if (!keymap_) keymap_.reset(xkb_keymap_new_from_names(context_.get(), nullptr, XKB_KEYMAP_COMPILE_NO_FLAGS));
        if (!keymap_) TLOG_WARN(kLogTarget, "Failed to load the keyboard layout; hotkeys match on physical keys only");
    }

    // Returns a new reference that the caller must take over, or null on any failure, which sends
    // load() on to the default layout.
    xkb_keymap* load_x11() {
#if QT_CONFIG(xcb)
        auto* x11 = qGuiApp ? qGuiApp->nativeInterface<QNativeInterface::QX11Application>() : nullptr;
        if (!x11 || !x11->connection()) return nullptr;
        // The id is -1 on failure, so the sign is the error check.
        int32_t device = xkb_x11_get_core_keyboard_device_id(x11->connection());
        if (device < 0) return nullptr;
        return xkb_x11_keymap_new_from_device(context_.get(), x11->connection(), device, XKB_KEYMAP_COMPILE_NO_FLAGS);
#else
        return nullptr;
#endif
    }

    std::unique_ptr<xkb_context, ContextDeleter> context_;
    std::unique_ptr<xkb_keymap, KeymapDeleter> keymap_;
    // Set from outside by LayoutWatch, cleared by load(), and read at the start of each lookup.
    bool stale_ = false;
};

// The table is asked before the text conversion, because some named keys, such as Space, also have
// a text and would otherwise become characters.
LogicalKey logical_key_from_keysym(xkb_keysym_t keysym) {
    if (auto it = keysym_named_keys().find(keysym); it != keysym_named_keys().end())
        return LogicalKey::Named{it->second};
    char text[8] = {};
    // The count includes the closing zero byte: "a" gives 2, "é" gives 3, and a symbol without
    // text gives 0, so more than 1 means there is text. The cast to unsigned matters for "é",
    // whose first byte, 0xC3, would be negative as a signed char and fail the comparison with
    // 0x20.
    int written = xkb_keysym_to_utf8(keysym, text, sizeof text);
    // Control characters type nothing a hotkey could name.
    if (written > 1 && static_cast<unsigned char>(text[0]) >= 0x20 && text[0] != 0x7f)
        return LogicalKey::Character{std::string(text)};
    return LogicalKey::Unidentified{};
}

// The fallback for events without a usable scan code or symbol. It is less exact than the keymap:
// Shift+1 on a US layout arrives as "!" and stays so, where the keymap gives "1".
LogicalKey logical_key_from_qt(const QKeyEvent& event) {
    if (auto it = qt_named_keys().find(event.key()); it != qt_named_keys().end()) return LogicalKey::Named{it->second};
    // Qt's key has Shift applied for all but letters; lower case undoes it for those.
    auto key = static_cast<char32_t>(event.key());
    // Unicode ends below 0x110000, and Qt numbers its special keys from 0x01000000, so a special
    // key missing from the table is read from the event's text instead. Key_A is 0x41, which
    // becomes "A" and then "a".
    QString text = key > 0 && key < 0x110000 ? QString::fromUcs4(&key, 1) : event.text();
    text = text.toLower();
    if (text.isEmpty() || !text.at(0).isPrint()) return LogicalKey::Unidentified{};
    return LogicalKey::Character{text.toStdString()};
}

// The active layout group, which X11 carries in bits 13 and 14 of the key event's state.
uint32_t layout_group(const QKeyEvent& event) {
    // A state of 0x2010 shifted by 13 leaves 1, the second layout. Other platforms use group 0, as
    // their native modifiers need not have this format.
    return QGuiApplication::platformName() == QLatin1String("xcb") ? (event.nativeModifiers() >> 13) & 3 : 0;
}

Modifiers modifiers_of(const QKeyEvent& event) {
    Qt::KeyboardModifiers held = event.modifiers();
    // Qt's Meta modifier is the Super key here, in agreement with qt_named_keys. C++ requires
    // these initializers to stay in the order in which Modifiers declares its fields.
    return Modifiers{.shift = held.testFlag(Qt::ShiftModifier),
                     .control = held.testFlag(Qt::ControlModifier),
                     .alt = held.testFlag(Qt::AltModifier),
                     .super = held.testFlag(Qt::MetaModifier)};
}

}  // namespace

// X keycodes are evdev codes plus 8: 38 becomes 30, which is KeyA. Codes below 8 must skip the
// lookup, as the unsigned subtraction would wrap round to a huge number. Keycode 92 becomes 84,
// which the table lacks, so it is kept as Xkb 92 and can still be told from other unknown keys; 0
// means there is no native code to keep.
PhysicalKey physical_key_from_xkb_keycode(uint32_t keycode) {
    if (keycode >= 8) {
        auto it = evdev_key_codes().find(keycode - 8);
        if (it != evdev_key_codes().end()) return PhysicalKey::Code{it->second};
    }
    if (keycode == 0) return PhysicalKey::Unidentified{NativeKeyCode::Unidentified{}};
    return PhysicalKey::Unidentified{NativeKeyCode::Xkb{keycode}};
}

// On a US layout Shift+1 arrives with keycode 10, which gives the character "1", the physical key
// Digit1 (evdev code 2) and the shift modifier.
KeyPress read_key_press(const QKeyEvent& event) {
    uint32_t keycode = event.nativeScanCode();
    LogicalKey logical = LogicalKey::Unidentified{};
    // An event made by a program may carry no scan code; the keymap is then not consulted, nor
    // loaded if this would be its first use.
    if (keycode != 0) {
        xkb_keysym_t keysym = Keymap::instance().unmodified_keysym(keycode, layout_group(event));
        if (keysym != XKB_KEY_NoSymbol) logical = logical_key_from_keysym(keysym);
    }
    // Catches each way the first attempt can fail: no scan code, no keymap, no symbol for the key,
    // or a symbol that is neither named nor printable.
    if (std::holds_alternative<LogicalKey::Unidentified>(logical.value)) logical = logical_key_from_qt(event);
    return KeyPress{std::move(logical), physical_key_from_xkb_keycode(keycode), modifiers_of(event)};
}

}  // namespace tavrin_ui::helpers::key_press
