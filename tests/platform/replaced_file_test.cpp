#include "platform/files/replaced_file.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

#include "platform/scratch_dir.h"

namespace nvse::platform {
namespace {

using test::TempFolder;

TEST(ReplacedFileTest, PiecesAreWrittenInOrderWhateverTheirNumber) {
    // More pieces than one vectored write takes, empty ones among them, and pieces large
    // enough that the kernel may take part of one.
    TempFolder folder;
    const std::string path = folder / "settings.xml";
    test::WriteWholeFile(path, "old contents");
    std::vector<std::string> texts;
    for (int i = 0; i < 3000; ++i) {
        texts.push_back(i % 7 == 0 ? std::string() : std::string(1 + i % 50, char('a' + i % 26)));
    }
    texts.push_back(std::string(4 * 1024 * 1024, 'z'));
    std::vector<std::string_view> pieces(texts.begin(), texts.end());
    std::string expected;
    for (const std::string& text : texts) {
        expected += text;
    }
    FileIdentity written;
    std::string why;
    ASSERT_TRUE(ReplaceFileAtomically(path, pieces, false, &written, &why)) << why;
    EXPECT_EQ(test::ReadWholeFile(path), expected);
    EXPECT_EQ(written.size, expected.size());
    EXPECT_EQ(folder.Entries().size(), 1u);  // no temporary file left beside it
}

}  // namespace
}  // namespace nvse::platform
