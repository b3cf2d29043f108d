#pragma once
// Pieces the server and profile stores share.

#include <filesystem>
#include <string>

#include "core/src/error.h"
#include "platform/validation/src/validation.h"

namespace tavrin_core::models::store_support {

// A failed validation as an error: its text form under `context`.
Error invalid_config(const platform::validation::ValidationErrors& errors, std::string context);

// Writes a record's pretty JSON (`text`, or the error of producing it) to `file`
// through a temporary file. Errors: `serialize_context`, or `write_context`
// followed by the file's quoted path.
Result<void> write_config_file(const std::filesystem::path& file, Result<std::string> text,
                               const std::string& serialize_context, const std::string& write_context);

}  // namespace tavrin_core::models::store_support
