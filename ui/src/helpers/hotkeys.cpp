/*
 * Translates keys between their in-memory form and the text stored in a hotkey definition. Writing
 * goes through set_key_and_modifiers_from_maybe_physical, which asks key_text about each recorded
 * key; reading goes through hotkey_to_maybe_physical_key and modifiers_from_strings. Both
 * directions share the name tables at the top, so a name that is written can be found again.
 * Unidentified keys are the exception: whatever their stored text, they read back as the logical
 * Unidentified. The hash at the end lets a key serve in unordered containers.
 */
#include "ui/src/helpers/hotkeys.h"

#include <array>

#include <fmt/format.h>

#include "platform/variant/src/overloaded.h"

namespace tavrin_ui::helpers::hotkeys {

namespace {

// Turns each listed name into a string followed by a comma. A name's position in its array must
// equal the enumerator's numeric value, since lookups cast between the two in both directions.
#define TAVRIN_NAME_ITEM(name) #name,
constexpr std::array kKeyCodeNames = {TAVRIN_KEY_CODES(TAVRIN_NAME_ITEM)};
constexpr std::array kNamedKeyNames = {TAVRIN_NAMED_KEYS(TAVRIN_NAME_ITEM)};
#undef TAVRIN_NAME_ITEM

// The enumerator named `name`: the names are listed in enumerator order.
template <class Enum, const auto& names>
std::optional<Enum> enumerator_named(std::string_view name) {
    // Built once for each enum, on the first lookup. The views used as map keys point at string
    // literals, which live as long as the program.
    static const auto index = [] {
        std::unordered_map<std::string_view, Enum> index;
        for (size_t i = 0; i < names.size(); ++i) index.emplace(names[i], static_cast<Enum>(i));
        return index;
    }();
    auto it = index.find(name);
    if (it == index.end()) return std::nullopt;
    return it->second;
}

// The text between `open` and the last character (whatever that character is),
// when the text is `open` followed by at least one more byte.
std::optional<std::string_view> between_open_and_last(std::string_view text, std::string_view open) {
    // The text "Code(" alone is refused here, while "Code()" passes and yields an empty name.
    if (text.size() <= open.size() || !text.starts_with(open)) return std::nullopt;
    // Dropping the last character, not searching for a bracket, lets a bracket be the content:
    // "Character())" has 12 bytes, so last is 11 and the result is the one byte at 10, ")".
    size_t last = text.size() - 1;
    // The last character may span several bytes: step back over its continuation bytes.
    while (last > open.size() && (static_cast<unsigned char>(text[last]) & 0xC0) == 0x80) --last;
    return text.substr(open.size(), last - open.size());
}

// Exactly one of the two is set in each result of key_text.
struct KeyText {
    std::optional<std::string> key;
    std::optional<std::string_view> modifier;
};

// Other named keys, AltGraph, Meta and Hyper among them, are not modifiers here and are stored as
// ordinary key names.
std::optional<std::string_view> modifier_of(NamedKey key) {
    switch (key) {
        case NamedKey::Alt: return MODIFIER_ALT;
        case NamedKey::Control: return MODIFIER_CTRL;
        case NamedKey::Shift: return MODIFIER_SHIFT;
        case NamedKey::Super: return MODIFIER_SUPER;
        default: return std::nullopt;
    }
}

using platform::variant::overloaded;

// One recorded key as stored: a key text, or a modifier string for the four modifier keys.
KeyText key_text(const MaybePhysicalKey& key) {
    // Only logical keys can become modifiers: a physical left Control is stored as the key
    // "Code(ControlLeft)".
    return std::visit(
        overloaded{
            [](const MaybePhysicalKey::Physical& physical) -> KeyText {
                return std::visit(
                    overloaded{
                        [](const PhysicalKey::Code& code) -> KeyText {
                            return {fmt::format("Code({})", key_code_name(code.code)), std::nullopt};
                        },
                        [](const PhysicalKey::Unidentified& unidentified) -> KeyText {
                            return {fmt::format("PhysicalUnidentified({})", native_key_code_text(unidentified.native)),
                                    std::nullopt};
                        },
                    },
                    physical.key.value);
            },
            [](const MaybePhysicalKey::Key& logical) -> KeyText {
                return std::visit(overloaded{
                                      [](const LogicalKey::Named& named) -> KeyText {
                                          if (auto modifier = modifier_of(named.key)) return {std::nullopt, modifier};
                                          return {std::string(named_key_name(named.key)), std::nullopt};
                                      },
                                      [](const LogicalKey::Character& character) -> KeyText {
                                          return {fmt::format("Character({})", character.text), std::nullopt};
                                      },
                                      [](const LogicalKey::Unidentified&) -> KeyText {
                                          return {"UNIDENTIFIED", std::nullopt};
                                      },
                                  },
                                  logical.key.value);
            },
        },
        key.value);
}

}  // namespace

// A value beyond the name list makes at() throw std::out_of_range.
std::string_view key_code_name(KeyCode code) {
    return kKeyCodeNames.at(static_cast<size_t>(code));
}

std::optional<KeyCode> key_code_from_name(std::string_view name) {
    return enumerator_named<KeyCode, kKeyCodeNames>(name);
}

std::string_view named_key_name(NamedKey key) {
    return kNamedKeyNames.at(static_cast<size_t>(key));
}

std::optional<NamedKey> named_key_from_name(std::string_view name) {
    return enumerator_named<NamedKey, kNamedKeyNames>(name);
}

// For example "Xkb(200)". The text serves both the stored form and the hash, and it keeps equal
// numbers from different platforms apart.
std::string native_key_code_text(const NativeKeyCode& native) {
    return std::visit(overloaded{
                          [](const NativeKeyCode::Unidentified&) { return std::string("Unidentified"); },
                          [](const NativeKeyCode::Android& n) { return fmt::format("Android({})", n.code); },
                          [](const NativeKeyCode::MacOS& n) { return fmt::format("MacOS({})", n.code); },
                          [](const NativeKeyCode::Windows& n) { return fmt::format("Windows({})", n.code); },
                          [](const NativeKeyCode::Xkb& n) { return fmt::format("Xkb({})", n.code); },
                      },
                      native.value);
}

// Strings that match none of the four are skipped, and neither order nor repetition matters.
Modifiers modifiers_from_strings(const std::vector<std::string>& strings) {
    Modifiers modifiers;
    for (const auto& s : strings) {
        if (s == MODIFIER_ALT)
            modifiers.alt = true;
        else if (s == MODIFIER_CTRL)
            modifiers.control = true;
        else if (s == MODIFIER_SHIFT)
            modifiers.shift = true;
        else if (s == MODIFIER_SUPER)
            modifiers.super = true;
    }
    return modifiers;
}

// The wrapped form is tried first and a bare name second, so "Code(Enter)" is the physical key and
// "Enter" the logical one. An unknown name such as "Code(Nope)" falls through both later attempts
// and ends as Unidentified, as does a bare "a", which lacks its "Character(" wrapper.
MaybePhysicalKey hotkey_to_maybe_physical_key(std::string_view text) {
    if (auto name = between_open_and_last(text, "Code(")) {
        if (auto code = key_code_from_name(*name)) return MaybePhysicalKey::Physical{PhysicalKey::Code{*code}};
    }
    if (auto named = named_key_from_name(text)) return MaybePhysicalKey::Key{LogicalKey::Named{*named}};
    if (auto character = between_open_and_last(text, "Character(")) {
        return MaybePhysicalKey::Key{LogicalKey::Character{std::string(*character)}};
    }
    return MaybePhysicalKey::Key{LogicalKey::Unidentified{}};
}

// Only the first key that is not a modifier is kept, and later ones are dropped. Control, "a", "b"
// gives the key "Character(a)" with one modifier. Modifiers keep their recorded order and
// repetitions; with no ordinary key, or no keys at all, the key is "UNIDENTIFIED".
void set_key_and_modifiers_from_maybe_physical(tavrin_core::models::hotkeys::HotkeyDefinition& definition,
                                               std::vector<MaybePhysicalKey> keys) {
    std::optional<std::string> first_key;
    std::vector<std::string> modifiers;
    for (const auto& key : keys) {
        auto text = key_text(key);
        if (text.modifier)
            modifiers.emplace_back(*text.modifier);
        else if (!first_key)
            first_key = std::move(text.key);
    }
    definition.key = first_key.value_or("UNIDENTIFIED");
    definition.modifiers = std::move(modifiers);
}

}  // namespace tavrin_ui::helpers::hotkeys

// Equal keys must hash equally, so mix in nothing that the comparison ignores. The variant indexes
// go in as well as the values, because a physical and a logical key can carry the same number.
size_t std::hash<tavrin_ui::helpers::hotkeys::MaybePhysicalKey>::operator()(
    const tavrin_ui::helpers::hotkeys::MaybePhysicalKey& key) const noexcept {
    using namespace tavrin_ui::helpers::hotkeys;
    size_t seed = key.value.index();
    // The result depends on the order of the calls, as each step folds the seed so far into the
    // next.
    auto mix = [&seed](size_t h) { seed ^= h + 0x9e3779b97f4a7c15ULL + (seed << 6) + (seed >> 2); };
    if (auto* physical = std::get_if<MaybePhysicalKey::Physical>(&key.value)) {
        mix(physical->key.value.index());
        if (auto* code = std::get_if<PhysicalKey::Code>(&physical->key.value))
            mix(static_cast<size_t>(code->code));
        else
            mix(std::hash<std::string>{}(
                native_key_code_text(std::get<PhysicalKey::Unidentified>(physical->key.value).native)));
    } else {
        const auto& logical = std::get<MaybePhysicalKey::Key>(key.value).key;
        mix(logical.value.index());
        if (auto* named = std::get_if<LogicalKey::Named>(&logical.value)) mix(static_cast<size_t>(named->key));
        if (auto* character = std::get_if<LogicalKey::Character>(&logical.value))
            mix(std::hash<std::string>{}(character->text));
    }
    return seed;
}
