/*
 * Converts hotkeys between JSON records and HotkeyDefinition, and bundles the conversions with the
 * kind into one Format that the generic loading and saving code works from. The member names are
 * spelled out separately for decoding, encoding and comparing, so a new field has to be added to
 * all three under the same name.
 */
#include "core/src/models/hotkeys.h"

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::hotkeys {

namespace {

constexpr definitions_file::Kind kKind{"hotkeys", "Hotkeys", true};

Result<HotkeyDefinition> decode_hotkey(const json::Value& value) {
    auto record = json::Record::open(value, "struct HotkeyDefinition");
    if (!record) return std::unexpected(std::move(record.error()));
    HotkeyDefinition hotkey;
    // All six reads run before first_error looks at them, so the order of the list decides which
    // error is reported when several fail.
    if (auto ok =
            json::first_error({record->required("key", hotkey.key), record->read("modifiers", hotkey.modifiers),
                               record->read("script", hotkey.script), record->read("package", hotkey.package),
                               record->read("language", hotkey.language), record->read("enabled", hotkey.enabled)});
        !ok)
        return std::unexpected(std::move(ok.error()));
    return hotkey;
}

nlohmann::ordered_json encode_hotkey(const HotkeyDefinition& hotkey) {
    nlohmann::ordered_json out = {{"key", hotkey.key}, {"modifiers", hotkey.modifiers}};
    // An absent script leaves its member out, while an absent package is written as null. A bare
    // F1 hotkey gives key, modifiers as [], package as null, language and enabled, in that order.
    if (hotkey.script) out["script"] = *hotkey.script;
    out["package"] = hotkey.package ? nlohmann::ordered_json(*hotkey.package) : nlohmann::ordered_json(nullptr);
    out["language"] = script_lang_name(hotkey.language);
    out["enabled"] = hotkey.enabled;
    return out;
}

std::vector<std::string_view> changed_hotkey_members(const HotkeyDefinition& before, const HotkeyDefinition& after) {
    return definitions_file::Changes(before, after)
        .field(&HotkeyDefinition::key, "key")
        .field(&HotkeyDefinition::modifiers, "modifiers")
        .field(&HotkeyDefinition::script, "script")
        .field(&HotkeyDefinition::package, "package")
        .field(&HotkeyDefinition::language, "language")
        .field(&HotkeyDefinition::enabled, "enabled")
        .keys();
}

constexpr definitions_file::Format<HotkeyDefinition> kFormat{kKind, decode_hotkey, encode_hotkey,
                                                             changed_hotkey_members};

}  // namespace

// The format has static storage, so callers may keep the reference.
const definitions_file::Format<HotkeyDefinition>& hotkeys_format() {
    return kFormat;
}

}  // namespace tavrin_core::models::hotkeys
