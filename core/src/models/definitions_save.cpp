/*
 * Plans the new text of each definitions file and then puts a set of such plans on disk together.
 * plan_file merges what the editor holds with what it kept aside and passes on the fingerprint of
 * the file as last read or written. save_all_or_none stages all the plans, compares each file with
 * that fingerprint, and commits last. The stages must keep this order: until commit is reached, a
 * failure can be returned with nothing to put back.
 */
#include "core/src/models/definitions_save.h"

#include <fmt/format.h>

#include "core/src/files.h"
#include "core/src/models/aliases.h"
#include "core/src/models/hotkeys.h"
#include "core/src/models/triggers.h"

namespace tavrin_core::models::definitions_save {

using definitions_file::Fingerprint;

template <typename Def>
std::expected<std::optional<PlannedFile>, std::string> plan_file(const definitions_file::Format<Def>& format,
                                                                 const std::string& server,
                                                                 const std::map<std::string, const Held<Def>*>& held,
                                                                 const KeptFile<Def>& kept) {
    const std::string_view kind = format.kind.folder;
    // With nothing held there is nothing to lose, so the kind is passed over and the other kinds
    // can still be saved. With something held, passing over it silently would drop the player's
    // edits, hence the error.
    if (kept.unreadable) {
        if (held.empty()) return std::nullopt;
        return std::unexpected(fmt::format(
            "Failed to save {0}: {0}.json could not be read when the editor opened, so it is left as it is", kind));
    }
    // Refused even when nothing is held, unlike the unreadable case: a readable file would
    // otherwise be planned from the kept definitions alone.
    if (!kept.duplicate_names.empty()) {
        return std::unexpected(
            fmt::format("Failed to save {}: {} gives the name '{}' more than once and a save would keep only one "
                        "definition of it, so it is left as it is",
                        kind, format.kind.file_name(), kept.duplicate_names.front()));
    }
    std::map<std::string, nlohmann::ordered_json> objects;
    // Held definitions go in first, so that a kept one of the same name cannot take their place.
    // The map also sorts by name, which makes the file's order independent of the unordered map of
    // kept ones.
    for (const auto& [name, definition] : held)
        objects.emplace(name, definitions_file::written_object(format, definition->definition, definition->origin));
    for (const auto& [name, origin] : kept.unplaced)
        if (origin.as_read && !objects.contains(name)) objects.emplace(name, origin.as_read->object);
    // The names are unique and in order already: appended, not looked up (a
    // lookup in an ordered object is a scan, so each one would cost a pass).
    nlohmann::ordered_json doc = nlohmann::ordered_json::object();
    auto& members = doc.get_ref<nlohmann::ordered_json::object_t&>();
    members.reserve(objects.size());
    // Moving out of the map is fine because nothing reads it after this loop.
    for (auto& [name, object] : objects) members.emplace_back(name, std::move(object));
    auto prepared = definitions_file::prepare(format.kind, server, doc);
    if (!prepared) return std::unexpected(fmt::format("Failed to save {}: {}", kind, prepared.error().one_line()));
    return PlannedFile{format.kind, std::move(*prepared), kept.fingerprint};
}

// The template's body is in this source file, so other sources can only link to the instantiations
// listed here. A new kind of definition needs one of its own.
template std::expected<std::optional<PlannedFile>, std::string> plan_file(
    const definitions_file::Format<aliases::AliasDefinition>&, const std::string&,
    const std::map<std::string, const Held<aliases::AliasDefinition>*>&, const KeptFile<aliases::AliasDefinition>&);
template std::expected<std::optional<PlannedFile>, std::string> plan_file(
    const definitions_file::Format<hotkeys::HotkeyDefinition>&, const std::string&,
    const std::map<std::string, const Held<hotkeys::HotkeyDefinition>*>&, const KeptFile<hotkeys::HotkeyDefinition>&);
template std::expected<std::optional<PlannedFile>, std::string> plan_file(
    const definitions_file::Format<triggers::TriggerDefinition>&, const std::string&,
    const std::map<std::string, const Held<triggers::TriggerDefinition>*>&,
    const KeptFile<triggers::TriggerDefinition>&);

std::expected<void, SaveFailure> save_all_or_none(const std::string& server, std::span<const PlannedFile> planned) {
    files::Replacement replacement;
    for (const PlannedFile& file : planned) {
        // Each plan is staged once and in order, so an index that commit reports is also an index
        // into the planned files.
        if (auto staged = replacement.stage(file.prepared.file, file.prepared.text); !staged) {
            return std::unexpected(SaveFailure{fmt::format(
                "Failed to save {}: {}: {}", file.kind.folder,
                definitions_file::write_context(file.kind, server, file.prepared.file), staged.error().one_line())});
        }
    }
    // Checked once every new file is ready, so that nothing comes between the check and the renames but the renames.
    for (const PlannedFile& file : planned) {
        // A file that cannot be read cannot be compared, so it stops the whole save.
        auto now = files::read_text_if_exists(file.prepared.file);
        if (!now)
            return std::unexpected(
                SaveFailure{fmt::format("Failed to save {}: could not read {} to check it: {}", file.kind.folder,
                                        file.kind.file_name(), now.error().one_line())});
        // One mismatch refuses every file, including those that matched. The flag lets the caller
        // tell this case from a failed write.
        if (Fingerprint::of(*now) != file.read)
            return std::unexpected(SaveFailure{
                .message = fmt::format(
                    "{} for server '{}' was changed outside this editor window after it was read, so nothing was saved",
                    file.kind.file_name(), server),
                .changed_outside = true});
    }
    if (auto committed = replacement.commit(); !committed) {
        const PlannedFile& failed = planned[committed.error().index];
        SaveFailure out{fmt::format("Failed to save {}: {}: {}", failed.kind.folder,
                                    definitions_file::write_context(failed.kind, server, failed.prepared.file),
                                    committed.error().error.one_line())};
        // If the rename of planned[2] fails and planned[0] cannot be restored, the message names
        // planned[2] first, then adds planned[0], and files_changed tells the caller that the disk
        // no longer matches the state before the save.
        for (const auto& [index, error] : committed.error().not_restored) {
            out.message += fmt::format("; {} could not be put back as it was and holds the new content: {}",
                                       planned[index].kind.file_name(), error.one_line());
            out.files_changed = true;
        }
        return std::unexpected(std::move(out));
    }
    return {};
}

}  // namespace tavrin_core::models::definitions_save
