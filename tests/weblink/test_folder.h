// A fresh folder for one test, removed with everything in it at the end.
#ifndef NVSE_TESTS_WEBLINK_TEST_FOLDER_H_
#define NVSE_TESTS_WEBLINK_TEST_FOLDER_H_

#include <filesystem>
#include <string>
#include <vector>

namespace nvse::test {

class TestFolder {
  public:
    TestFolder();
    ~TestFolder();
    TestFolder(const TestFolder&) = delete;
    TestFolder& operator=(const TestFolder&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    std::vector<std::filesystem::path> Entries() const;

  private:
    std::filesystem::path path_;
};

std::string ReadWholeFile(const std::filesystem::path& path);
void WriteWholeFile(const std::filesystem::path& path, const std::string& bytes);

}  // namespace nvse::test

#endif  // NVSE_TESTS_WEBLINK_TEST_FOLDER_H_
