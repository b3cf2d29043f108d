/*
 * Checks the conversion between the text a HotkeyDefinition stores for its key and the
 * MaybePhysicalKey values the UI works with, in both directions, along with modifier strings and
 * the hashing of keys. Most tests walk a table of cases and attach the case's text or name to a
 * failure. The small builders at the top spell out the nested variants, so the tables stay
 * readable.
 */
#include "ui/src/helpers/hotkeys.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace tavrin_ui::helpers::hotkeys {
namespace {

using tavrin_core::models::hotkeys::HotkeyDefinition;

MaybePhysicalKey code(KeyCode c) {
    return MaybePhysicalKey::Physical{PhysicalKey::Code{c}};
}
// For keys known only by a platform's raw number; the platform is part of the value.
MaybePhysicalKey native(NativeKeyCode n) {
    return MaybePhysicalKey::Physical{PhysicalKey::Unidentified{n}};
}
MaybePhysicalKey named(NamedKey k) {
    return MaybePhysicalKey::Key{LogicalKey::Named{k}};
}
MaybePhysicalKey character(std::string text) {
    return MaybePhysicalKey::Key{LogicalKey::Character{std::move(text)}};
}
// This is the logical Unidentified, which the reader returns for any text it can't place, even
// text that begins like a physical key. The physical one is native(NativeKeyCode::Unidentified{}).
MaybePhysicalKey unidentified() {
    return MaybePhysicalKey::Key{LogicalKey::Unidentified{}};
}

TEST(HotkeyKeyText, ReadsEveryForm) {
    struct Case {
        std::string text;
        MaybePhysicalKey expected;
    };
    const std::vector<Case> cases = {
        {"Code(KeyA)", code(KeyCode::KeyA)},
        {"Code(F35)", code(KeyCode::F35)},
        {"Code(NumpadMemorySubtract)", code(KeyCode::NumpadMemorySubtract)},
        // The last character closes the name, whatever it is.
        {"Code(KeyA]", code(KeyCode::KeyA)},
        {"Code(KeyA\u00e9", code(KeyCode::KeyA)},
        {"Code(NoSuchKey)", unidentified()},
        {"Code()", unidentified()},
        {"Code(", unidentified()},
        // A list-B name only as the whole text, never inside Code(...).
        {"Code(Control)", unidentified()},
        {"Enter", named(NamedKey::Enter)},
        {"ArrowUp", named(NamedKey::ArrowUp)},
        {"F1", named(NamedKey::F1)},
        {"TVInputHDMI4", named(NamedKey::TVInputHDMI4)},
        {"enter", unidentified()},
        {"KeyA", unidentified()},
        {"Character(k)", character("k")},
        {"Character(1)", character("1")},
        {"Character())", character(")")},
        {"Character(\u00e9)", character("\u00e9")},
        {"Character(ab\u00e9", character("ab")},
        {"Character()", character("")},
        {"Character(", unidentified()},
        {"PhysicalUnidentified(MacOS(10))", unidentified()},
        {"PhysicalUnidentified(Unidentified)", unidentified()},
        {"UNIDENTIFIED", unidentified()},
        {"", unidentified()},
    };
    for (const auto& c : cases) EXPECT_EQ(hotkey_to_maybe_physical_key(c.text), c.expected) << c.text;
}

TEST(HotkeyKeyText, NameTablesRoundTrip) {
    // Walks the enum by number, so it relies on the values running from 0 without gaps and on F35
    // being the last. A key added after F35 would go untested unless this bound moves with it.
    for (size_t i = 0; i <= static_cast<size_t>(KeyCode::F35); ++i) {
        auto code = static_cast<KeyCode>(i);
        // Two keys sharing one name would fail here as well, since the name can lead back to only
        // one of them.
        EXPECT_EQ(key_code_from_name(key_code_name(code)), code) << key_code_name(code);
    }
    for (size_t i = 0; i <= static_cast<size_t>(NamedKey::F35); ++i) {
        auto key = static_cast<NamedKey>(i);
        EXPECT_EQ(named_key_from_name(named_key_name(key)), key) << named_key_name(key);
    }
    EXPECT_EQ(key_code_name(KeyCode::Backquote), "Backquote");
    EXPECT_EQ(named_key_name(NamedKey::ZoomToggle), "ZoomToggle");
    EXPECT_EQ(key_code_from_name("F36"), std::nullopt);
}

TEST(HotkeyKeyText, WritesRecordedChords) {
    struct Case {
        std::string name;
        std::vector<MaybePhysicalKey> recorded;
        std::string key;
        std::vector<std::string> modifiers;
    };
    // Modifiers are collected from the whole recording, but only the first other key is kept:
    // KeyQ, Shift, x gives "Code(KeyQ)" with SHIFT, although Shift came after the key. A recording
    // without such a key writes "UNIDENTIFIED" and still keeps its modifiers.
    const std::vector<Case> cases = {
        {"control shift k",
         {named(NamedKey::Control), named(NamedKey::Shift), character("k")},
         "Character(k)",
         {"CTRL", "SHIFT"}},
        {"modifiers keep recorded order",
         {named(NamedKey::Super), named(NamedKey::Alt), code(KeyCode::KeyA)},
         "Code(KeyA)",
         {"SUPER", "ALT"}},
        {"only alt", {named(NamedKey::Alt)}, "UNIDENTIFIED", {"ALT"}},
        {"nothing", {}, "UNIDENTIFIED", {}},
        {"named key", {named(NamedKey::Control), named(NamedKey::Enter)}, "Enter", {"CTRL"}},
        {"AltGraph is a key, not a modifier", {named(NamedKey::AltGraph)}, "AltGraph", {}},
        {"unidentified logical", {unidentified()}, "UNIDENTIFIED", {}},
        {"native mac", {native(NativeKeyCode::MacOS{10})}, "PhysicalUnidentified(MacOS(10))", {}},
        {"native xkb", {native(NativeKeyCode::Xkb{300})}, "PhysicalUnidentified(Xkb(300))", {}},
        {"native android", {native(NativeKeyCode::Android{7})}, "PhysicalUnidentified(Android(7))", {}},
        {"native windows", {native(NativeKeyCode::Windows{65535})}, "PhysicalUnidentified(Windows(65535))", {}},
        {"native unknown", {native(NativeKeyCode::Unidentified{})}, "PhysicalUnidentified(Unidentified)", {}},
        {"later keys are dropped",
         {code(KeyCode::KeyQ), named(NamedKey::Shift), character("x")},
         "Code(KeyQ)",
         {"SHIFT"}},
    };
    for (const auto& c : cases) {
        // Starts with a key and modifiers that no case expects, so leftovers would show: the
        // "nothing" case must clear all three modifiers, not merely add none. The other fields are
        // set to non-default values to prove that they are left alone.
        HotkeyDefinition definition{.key = "Code(KeyZ)",
                                    .modifiers = {"CTRL", "ALT", "SHIFT"},
                                    .script = "kill rat",
                                    .package = "pkg",
                                    .enabled = false};
        set_key_and_modifiers_from_maybe_physical(definition, c.recorded);
        EXPECT_EQ(definition.key, c.key) << c.name;
        EXPECT_EQ(definition.modifiers, c.modifiers) << c.name;
        EXPECT_EQ(definition.script, "kill rat") << c.name;
        EXPECT_EQ(definition.package, "pkg") << c.name;
        EXPECT_FALSE(definition.enabled) << c.name;
    }
}

TEST(HotkeyKeyText, WrittenTextReadsBack) {
    // Covers only forms that survive the trip. Native codes are left out because their
    // "PhysicalUnidentified(...)" text reads back as a plain unidentified key. The ")" checks that
    // a key equal to the closing mark is not lost.
    for (const auto& key : {code(KeyCode::Digit1), named(NamedKey::PageDown), character("\u00f6"), character(")")}) {
        HotkeyDefinition definition;
        set_key_and_modifiers_from_maybe_physical(definition, {key});
        EXPECT_EQ(hotkey_to_maybe_physical_key(definition.key), key) << definition.key;
    }
}

TEST(HotkeyModifiers, OnlyTheExactUpperCaseStringsCount) {
    struct Case {
        std::vector<std::string> strings;
        Modifiers expected;
    };
    // Unknown strings are skipped without failing the rest, and neither order nor repetition
    // matters. "CTRL " with its trailing space is as unknown as "CONTROL".
    const std::vector<Case> cases = {
        {{}, {}},
        {{"CTRL"}, {.control = true}},
        {{"ctrl"}, {}},
        {{"Shift", "CONTROL", "META", "CTRL "}, {}},
        {{"SUPER", "ALT", "SHIFT", "CTRL"}, {.shift = true, .control = true, .alt = true, .super = true}},
        {{"SHIFT", "SHIFT"}, {.shift = true}},
    };
    for (const auto& c : cases) EXPECT_EQ(modifiers_from_strings(c.strings), c.expected);
}

TEST(MaybePhysicalKey, EqualKeysHashEqualAndKindsStayApart) {
    // Six entries must stay six: the Enter key by position and by meaning are different keys, and
    // so are code 38 from Xkb and code 38 from Android.
    std::unordered_map<MaybePhysicalKey, int> map;
    map[character("a")] = 1;
    map[code(KeyCode::KeyA)] = 2;
    map[named(NamedKey::Enter)] = 3;
    map[code(KeyCode::Enter)] = 4;
    map[native(NativeKeyCode::Xkb{38})] = 5;
    map[native(NativeKeyCode::Android{38})] = 6;
    EXPECT_EQ(map.size(), 6u);
    // Looks up with a separately built string, so the hash has to depend on the text and not on
    // where it is stored.
    EXPECT_EQ(map.at(character(std::string("a"))), 1);
    EXPECT_EQ(map.at(code(KeyCode::Enter)), 4);
    EXPECT_EQ(map.at(native(NativeKeyCode::Xkb{38})), 5);
    EXPECT_FALSE(map.contains(character("A")));
}

}  // namespace
}  // namespace tavrin_ui::helpers::hotkeys
