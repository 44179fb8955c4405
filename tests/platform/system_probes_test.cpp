// Clock, UUID text and memory probe.
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <ctime>
#include <memory>
#include <set>
#include <string>

#include "platform/clock/clock.h"
#include "platform/scratch_dir.h"
#include "platform/system/memory_probe.h"
#include "platform/uuid/uuid_text.h"

namespace nvse::platform {
namespace {

using test::ScopedEnv;

TEST(ClockTest, NowIsTheWallClock) {
    const std::int64_t before = static_cast<std::int64_t>(std::time(nullptr));
    // NowSeconds falls between two time() readings, so it counts wall-clock seconds since 1970.
    const std::int64_t now = NowSeconds();
    const std::int64_t after = static_cast<std::int64_t>(std::time(nullptr));
    EXPECT_GE(now, before);
    EXPECT_LE(now, after);
}

TEST(ClockTest, FormatsLocalTimeWithEnglishNames) {
    struct Case {
        const char* zone;
        std::int64_t seconds;
        const char* format;
        const char* expected;
    };
    const Case cases[] = {
        {"UTC", 0, "%a %A %b %B %d %Y %H:%M:%S", "Thu Thursday Jan January 01 1970 00:00:00"},
        {"UTC", 1700000000, "%Y-%m-%dT%H:%M:%S", "2023-11-14T22:13:20"},
        {"Europe/Berlin", 1700000000, "%Y-%m-%dT%H:%M:%S", "2023-11-14T23:13:20"},
        {"Europe/Berlin", 1690000000, "%H:%M %p %Z", "06:26 AM CEST"},
        {"UTC", 4102444800, "%Y-%m-%d", "2100-01-01"},  // beyond 32-bit time
        {"UTC", -86400, "%Y-%m-%d", "1969-12-31"},
        {"UTC", 0, "", ""},
    };
    for (const Case& c : cases) {
        // TZ is set for each case, and the Berlin rows show the local zone is applied. The instant
        // 1700000000 is 22:13:20 UTC, and winter time in Berlin shows 23:13:20. The summer row
        // shows the zone name CEST.
        ScopedEnv zone("TZ", c.zone);
        EXPECT_EQ(FormatLocalTime(c.seconds, c.format), c.expected) << c.zone << " " << c.format;
    }
    // A null format gives an empty string.
    EXPECT_EQ(FormatLocalTime(0, nullptr), "");
    ScopedEnv zone("TZ", "UTC");
    const std::string wide(300, 'x');
    // The 304-character result shows that a long format is not cut short.
    EXPECT_EQ(FormatLocalTime(0, (wide + "%Y").c_str()), wide + "1970");
}

// 8-4-4-4-12 lower-case hex digits, version 4, RFC 4122 variant.
bool IsRandomUuidText(const std::string& text) {
    // 36 characters: 32 hex digits plus dashes at positions 8, 13, 18 and 23.
    if (text.size() != 36) {
        return false;
    }
    for (std::size_t i = 0; i < text.size(); ++i) {
        const bool dash = i == 8 || i == 13 || i == 18 || i == 23;
        const char c = text[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
        if (dash ? c != '-' : !hex) {
            return false;
        }
    }
    // Position 14 holds the version digit. Position 19 holds the variant, whose top two bits are
    // 10, so only 8, 9, a or b can appear there.
    return text[14] == '4' && std::string("89ab").find(text[19]) != std::string::npos;
}

TEST(UuidTextTest, CanonicalLowerCaseAndFresh) {
    std::set<std::string> seen;
    for (int i = 0; i < 100; ++i) {
        const std::string text = NewUuidText();
        EXPECT_TRUE(IsRandomUuidText(text)) << text;
        seen.insert(text);
    }
    // All 100 texts are distinct.
    EXPECT_EQ(seen.size(), 100u);
}

// Two pages: the first writable, the second given back to the system.
class MappedPages {
  public:
    // Both pages are mapped, then the second is unmapped at once, which leaves a hole right after
    // the first page. The destructor therefore unmaps only the first page. base_ stays null when
    // mmap fails.
    MappedPages() : page_(static_cast<std::size_t>(::sysconf(_SC_PAGESIZE))) {
        void* block =
            ::mmap(nullptr, 2 * page_, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        base_ = block == MAP_FAILED ? nullptr : static_cast<char*>(block);
        if (base_ != nullptr) {
            ::munmap(base_ + page_, page_);
        }
    }
    ~MappedPages() {
        if (base_ != nullptr) {
            ::munmap(base_, page_);
        }
    }
    MappedPages(const MappedPages&) = delete;
    MappedPages& operator=(const MappedPages&) = delete;
    char* base() const { return base_; }
    std::size_t page() const { return page_; }

  private:
    std::size_t page_;
    char* base_ = nullptr;
};

TEST(MemoryProbeTest, WritableBlocks) {
    int onStack = 0;
    auto onHeap = std::make_unique<char[]>(1 << 20);
    static int inData = 0;
    static const char kReadOnly[] = "read only";
    EXPECT_TRUE(IsWritableBlock(&onStack, sizeof(onStack)));
    EXPECT_TRUE(IsWritableBlock(onHeap.get(), 1 << 20));
    EXPECT_TRUE(IsWritableBlock(&inData, sizeof(inData)));
    // Read-only data, function code, null, a low address and a range that wraps past the top are
    // all refused.
    EXPECT_FALSE(IsWritableBlock(kReadOnly, sizeof(kReadOnly)));
    EXPECT_FALSE(IsWritableBlock(reinterpret_cast<const void*>(&NowSeconds), 1));
    EXPECT_FALSE(IsWritableBlock(nullptr, 4));
    EXPECT_FALSE(IsWritableBlock(reinterpret_cast<const void*>(16), 4));
    EXPECT_FALSE(IsWritableBlock(&onStack, SIZE_MAX));  // the range wraps around

    MappedPages pages;
    ASSERT_NE(pages.base(), nullptr);
    EXPECT_TRUE(IsWritableBlock(pages.base(), pages.page()));
    EXPECT_TRUE(IsWritableBlock(pages.base() + pages.page() - 1, 1));
    // The last byte of the writable page is accepted. A two-byte range reaching into the hole is
    // refused, so the whole range is checked, not just its start.
    EXPECT_FALSE(IsWritableBlock(pages.base() + pages.page() - 1, 2));  // runs into the gap
    EXPECT_FALSE(IsWritableBlock(pages.base() + pages.page(), 1));
    ASSERT_EQ(::mprotect(pages.base(), pages.page(), PROT_READ), 0);
    // After mprotect the same page is refused, so the check follows the page's current protection.
    EXPECT_FALSE(IsWritableBlock(pages.base(), 1));
}

}  // namespace
}  // namespace nvse::platform
