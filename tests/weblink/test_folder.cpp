/*
 * Makes a unique temporary folder per object and removes it with its contents on destruction.
 * ReadWholeFile and WriteWholeFile read and write files whole, in binary.
 */
#include "test_folder.h"

#include <stdlib.h>

#include <fstream>
#include <iterator>
#include <stdexcept>

namespace nvse::test {

TestFolder::TestFolder() {
    // mkdtemp replaces the six X characters in place and creates the folder with permissions for
    // its owner only; pattern then holds the real name.
    std::string pattern = (std::filesystem::temp_directory_path() / "nvse-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) {
        throw std::runtime_error("cannot make a test folder");
    }
    path_ = pattern;
}

// Errors are swallowed through error_code so the destructor never throws.
TestFolder::~TestFolder() {
    std::error_code ignored;
    std::filesystem::remove_all(path_, ignored);
}

std::vector<std::filesystem::path> TestFolder::Entries() const {
    std::vector<std::filesystem::path> entries;
    for (const auto& entry : std::filesystem::directory_iterator(path_)) {
        entries.push_back(entry.path());
    }
    return entries;
}

// A file that cannot be opened yields an empty string.
std::string ReadWholeFile(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// trunc replaces any earlier content; a failed open or write throws.
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!out) {
        throw std::runtime_error("cannot write " + path.string());
    }
}

}  // namespace nvse::test
