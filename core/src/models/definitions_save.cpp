#include "core/src/models/definitions_save.h"

#include <fmt/format.h>

#include "core/src/files.h"

namespace tavrin_core::models::definitions_save {

using definitions_file::Fingerprint;

std::expected<void, SaveFailure> save_all_or_none(const std::string& server, std::span<const PlannedFile> planned) {
    files::Replacement replacement;
    for (const PlannedFile& file : planned) {
        if (auto staged = replacement.stage(file.prepared.file, file.prepared.text); !staged) {
            return std::unexpected(SaveFailure{fmt::format(
                "Failed to save {}: {}: {}", file.kind.folder,
                definitions_file::write_context(file.kind, server, file.prepared.file), staged.error().one_line())});
        }
    }
    // Checked once every new file is ready, so that nothing comes between the check and the renames but the renames.
    for (const PlannedFile& file : planned) {
        auto now = files::read_text_if_exists(file.prepared.file);
        if (!now)
            return std::unexpected(
                SaveFailure{fmt::format("Failed to save {}: could not read {} to check it: {}", file.kind.folder,
                                        file.kind.file_name(), now.error().one_line())});
        if (Fingerprint::of(*now) != *file.fingerprint)
            return std::unexpected(SaveFailure{fmt::format(
                "{} for server '{}' was changed outside this editor window after it was read, so nothing was saved; "
                "reopen the editor to pick up the change",
                file.kind.file_name(), server)});
    }
    if (auto committed = replacement.commit(); !committed) {
        const PlannedFile& failed = planned[committed.error().index];
        SaveFailure out{fmt::format("Failed to save {}: {}: {}", failed.kind.folder,
                                    definitions_file::write_context(failed.kind, server, failed.prepared.file),
                                    committed.error().error.one_line())};
        for (const auto& [index, error] : committed.error().not_restored) {
            out.message += fmt::format("; {} could not be put back as it was and holds the new content: {}",
                                       planned[index].kind.file_name(), error.one_line());
            out.files_changed = true;
        }
        return std::unexpected(std::move(out));
    }
    for (const PlannedFile& file : planned) *file.fingerprint = Fingerprint::of(file.prepared.text);
    return {};
}

}  // namespace tavrin_core::models::definitions_save
