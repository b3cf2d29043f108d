#pragma once
// Writing a server's automation files together: all of them or none, and never
// one that changed on disk since its writer read or last wrote it.

#include <expected>
#include <span>
#include <string>

#include "core/src/models/definitions_file.h"

namespace tavrin_core::models::definitions_save {

// One file of a save: its new text, and what it held when it was read or last
// written (the save refuses to replace anything else; on success it follows the
// new text).
struct PlannedFile {
    definitions_file::Kind kind;
    definitions_file::Prepared prepared;
    definitions_file::Fingerprint* fingerprint;
};

struct SaveFailure {
    // "Failed to save aliases: " + what failed, down to its cause (likewise
    // hotkeys and triggers), or which file changed on disk.
    std::string message;
    // Files were changed all the same: one already replaced could not be put back.
    bool files_changed = false;
};

// Each new file is written in full first, the files are checked against their
// fingerprints, and only then renamed into place, in order; when a rename fails,
// the ones already replaced are put back.
std::expected<void, SaveFailure> save_all_or_none(const std::string& server, std::span<const PlannedFile> planned);

}  // namespace tavrin_core::models::definitions_save
