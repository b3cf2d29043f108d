/*
 * Gives a test a private HOME directory and puts the old value back afterwards, with helpers that
 * read and write whole files.
 */
#include "test_support/src/temp_home.h"

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace tavrin_test {

TempHome::TempHome() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "tavrin-home-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    home_ = tmpl;
    // An unset HOME stays nullopt, which is not the same as an empty one: the destructor then
    // unsets the variable instead of setting it.
    if (const char* old = std::getenv("HOME")) old_home_ = old;
    setenv("HOME", home_.c_str(), 1);
}

TempHome::~TempHome() {
    if (old_home_)
        setenv("HOME", old_home_->c_str(), 1);
    else
        unsetenv("HOME");
    // The error_code overloads keep a failure from throwing out of the destructor. Owner access is
    // restored first because entries cannot be removed from a folder its owner may not write to.
    std::error_code ec;
    std::filesystem::permissions(home_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(home_, ec);
}

std::string read_file(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

void write_file(const std::filesystem::path& path, const std::string& contents) {
    std::filesystem::create_directories(path.parent_path());
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << contents;
}

}  // namespace tavrin_test
