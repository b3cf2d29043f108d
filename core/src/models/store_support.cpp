/*
 * Gives the stores one way to word a failed validation and to save a record, wrapping the lower
 * error in context.
 */
#include "core/src/models/store_support.h"

#include "core/src/files.h"

namespace tavrin_core::models::store_support {

Error invalid_config(const platform::validation::ValidationErrors& errors, std::string context) {
    return Error(errors.to_string()).context(std::move(context));
}

Result<void> write_config_file(const std::filesystem::path& file, Result<std::string> text,
                               const std::string& serialize_context, const std::string& write_context) {
    // Checked before the file is touched, so a record that could not be serialized leaves the old
    // file as it was.
    if (!text) return std::unexpected(std::move(text.error()).context(serialize_context));
    if (auto written = files::write_atomic(file, *text); !written)
        return std::unexpected(std::move(written.error()).context(write_context + path_quoted(file)));
    return {};
}

}  // namespace tavrin_core::models::store_support
