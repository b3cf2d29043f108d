#pragma once
// A fresh temporary folder set as HOME for the life of the object.

#include <filesystem>
#include <optional>
#include <string>

namespace tavrin_test {

class TempHome {
public:
    TempHome();
    ~TempHome();
    TempHome(const TempHome&) = delete;
    TempHome& operator=(const TempHome&) = delete;

    const std::filesystem::path& home() const { return home_; }
    // HOME/Documents/tavrin (not created here).
    std::filesystem::path data_folder() const { return home_ / "Documents" / "tavrin"; }

private:
    std::filesystem::path home_;
    std::optional<std::string> old_home_;
};

// Whole contents of a file, or an empty string when it cannot be read.
std::string read_file(const std::filesystem::path& path);
void write_file(const std::filesystem::path& path, const std::string& contents);

}  // namespace tavrin_test
