// The collector's pages: behind the password, and every text that came from the network shown
// as text (markup and script in every field stays inert), checked in headless Chromium's DOM.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "collector_fixture.h"
#include "headless_browser.h"

namespace nvse::test {
namespace {

// The password mixes <, >, &, and both quote marks, so it works only if the password file, the
// credentials in the URL and the server's check all carry those characters through unchanged; the
// file gets a trailing newline that the login must not include.
constexpr char kUiPassword[] = "pass<word>&\"'";

// Writes value little-endian into the four bytes from at, lowest byte first: 0xA793 becomes 93 A7
// 00 00. The string is indexed without checks, so at + 4 must not pass its size.
void Put32(std::string& bytes, std::size_t at, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        bytes[at + static_cast<std::size_t>(i)] = static_cast<char>((value >> (8 * i)) & 0xFF);
    }
}

// Writes the low 32 bits at at and the high 32 bits at at + 4, giving eight little-endian bytes.
void Put64(std::string& bytes, std::size_t at, std::uint64_t value) {
    Put32(bytes, at, static_cast<std::uint32_t>(value));
    Put32(bytes, at + 4, static_cast<std::uint32_t>(value >> 32));
}

// A minimal dump: one module named moduleName at 0x10000, one thread at an instruction in it,
// stopped by SIGSEGV.
std::string TinyDump(const std::string& moduleName) {
    // Blocks follow one another after a 32-byte header and a directory of three 12-byte entries:
    // the name at 68, the module list, a 1232-byte context, the thread list and the exception
    // block. For "a.so" the name takes 4 + 8 + 2 bytes, so modules is 82, context 194, threads
    // 1426, exception 1478, and the dump is 1646 bytes.
    constexpr std::size_t kDirectory = 32;
    constexpr std::size_t kName = kDirectory + 3 * 12;
    const std::size_t modules = kName + 4 + moduleName.size() * 2 + 2;
    const std::size_t context = modules + 4 + 108;
    const std::size_t threads = context + 1232;
    const std::size_t exception = threads + 4 + 48;
    // Every byte not written below stays zero, including the high byte of each name character and
    // the two bytes after the name.
    std::string dump(exception + 168, '\0');
    Put32(dump, 0, 0x504D444D);
    Put32(dump, 4, 0xA793);
    Put32(dump, 8, 3);
    Put32(dump, 12, kDirectory);
    // Each row holds three directory values; the second equals the size this layout gives that
    // block and the third is the block's offset.
    const std::uint32_t streams[3][3] = {{4, 4 + 108, static_cast<std::uint32_t>(modules)},
                                         {3, 4 + 48, static_cast<std::uint32_t>(threads)},
                                         {6, 168, static_cast<std::uint32_t>(exception)}};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            Put32(dump, kDirectory + i * 12 + j * 4, streams[i][j]);
        }
    }
    // The length prefix counts bytes, two per character; each byte of moduleName goes into the low
    // byte of its two-byte unit, so only single-byte characters come out as written.
    Put32(dump, kName, static_cast<std::uint32_t>(moduleName.size() * 2));
    for (std::size_t i = 0; i < moduleName.size(); ++i) {
        dump[kName + 4 + i * 2] = moduleName[i];
    }
    Put32(dump, modules, 1);
    Put64(dump, modules + 4, 0x10000);
    Put32(dump, modules + 4 + 8, 0x1000);
    // The module entry points back at the name block by its offset, kName.
    Put32(dump, modules + 4 + 20, kName);
    // The instruction pointer 0x10010 lies 0x10 past the module's base 0x10000, which puts the
    // thread inside that module.
    Put64(dump, context + 248, 0x10010);  // rip
    Put64(dump, context + 152, 0x7000);   // rsp
    Put32(dump, threads, 1);
    Put32(dump, threads + 4, 4242);
    Put32(dump, threads + 4 + 40, 1232);
    Put32(dump, threads + 4 + 44, static_cast<std::uint32_t>(context));
    // The same 4242 opens the thread entry and the exception block, and both carry the 1232-byte
    // context's size and offset, so they refer to one thread and one set of registers.
    Put32(dump, exception, 4242);
    Put32(dump, exception + 8, 11);
    Put64(dump, exception + 24, 0x10);
    Put32(dump, exception + 160, 1232);
    Put32(dump, exception + 164, static_cast<std::uint32_t>(context));
    return dump;
}

// Replaces only the first occurrence; when from is absent the text comes back unchanged, so a
// changed ReportXml would quietly drop the hostile value and the later checks for its escaped form
// would fail.
std::string Replaced(std::string text, const std::string& from, const std::string& to) {
    const auto at = text.find(from);
    return at == std::string::npos ? text : text.replace(at, from.size(), to);
}

// Lowercases each byte through unsigned char, because passing a negative char to tolower is
// undefined; this lets the markup checks catch "<SCRIPT" as well as "<script".
std::string Lower(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    return text;
}

// Markup that would act if it were written into a page as it is.
const char* const kActiveMarkup[] = {"<script", "<img", "<svg", "<iframe", "<b>", "<i>"};

class CollectorPagesTest : public CollectorTest {
  protected:
    // The ofstream is a temporary, so the file is flushed and closed at the end of that statement,
    // before the collector reads it at start.
    void StartWithPassword() {
        const auto file = std::filesystem::path(folder_.Path()) / "ui-password";
        std::ofstream(file) << kUiPassword << "\n";
        Start({"--ui-password-file", file.string()});
    }

    // Every page request logs in as "triage" with the shared password; path is appended to the
    // origin, not to the collection URL.
    HttpResult Page(const std::string& path) {
        return Get(WithCredentials(collector().Origin(), "triage", kUiPassword) + path);
    }

    // Posts a report and a payload with markup and script in every text the pages show.
    std::int64_t PostHostileReport() {
        // The injected values are entity-escaped in the XML, so the parser hands the collector
        // literal markup such as <script>alert(1)</script>; the numbers 1 to 6 tell the fields
        // apart in failure messages.
        std::string xml = ReportXml("Fatal Error");
        xml = Replaced(xml, "<ProductName>Norvik",
                       "<ProductName>&lt;script&gt;alert(1)&lt;/script&gt;Norvik");
        xml = Replaced(xml, "<ProductVersion>2.0",
                       "<ProductVersion>&quot;&gt;&lt;img src=x onerror=alert(2)&gt;");
        const auto answer = Post(collector().url(), kFatalErrorType, xml);
        // Prefixing "0" keeps stoll from throwing when the answer has no ReportID: the id then
        // comes out 0, which callers reject with ASSERT_GT.
        const auto id = std::stoll("0" + ElementText(answer.body, "ReportID"));
        const std::string reportXml =
            "<UploadData><ReportInfo><Email>&lt;script&gt;alert(3)&lt;/script&gt;@example.com"
            "</Email><Message>&lt;b&gt;it broke&lt;/b&gt;</Message></ReportInfo><CustomData>"
            "<CustomField><Name>&lt;i&gt;field&lt;/i&gt;</Name><Value>&lt;svg onload=alert(4)&gt;"
            "</Value></CustomField></CustomData><OSInfo><OSServicePack>&lt;iframe src=x&gt;"
            "</OSServicePack></OSInfo></UploadData>";
        // Hostile text also sits in an archive entry's name and, through TinyDump, in the module
        // name that triage reads from the dump.
        const auto archive = ZipArchive(
            folder_.Path(), {{"Report.xml", reportXml},
                             {"<svg onload=alert(5)>.txt", "x"},
                             {"MemDump.dmp", TinyDump("<img src=x onerror=alert(6)>.so")}});
        EXPECT_EQ(Post(PayloadUrl(id), kFatalErrorType, archive).status, 200);
        return id;
    }

    // Polls the report's crash resource every 100 ms, up to 600 times, about a minute; on timeout
    // it returns quietly and leaves the assertions that follow to fail.
    void WaitForTriage(std::int64_t id) {
        for (int attempt = 0; attempt < 600; ++attempt) {
            if (Page("/reports/" + std::to_string(id) + "/crash").status == 200) {
                return;
            }
            usleep(100 * 1000);
        }
    }
};

// Posting a report needs no credentials, while /ui/ answers 401 with none or with the wrong
// password and 200 with the right one.
TEST_F(CollectorPagesTest, PagesAskForThePasswordAndPostingDoesNot) {
    StartWithPassword();
    EXPECT_GT(PostReport(), 0);
    EXPECT_EQ(Get(collector().Origin() + "/ui/").status, 401);
    EXPECT_EQ(Get(WithCredentials(collector().Origin(), "triage", "wrong") + "/ui/").status, 401);
    EXPECT_EQ(Get(WithCredentials(collector().Origin(), "triage", kUiPassword) + "/ui/").status,
              200);
    EXPECT_EQ(Get(collector().Origin() + "/ui/reports/1/payload").status, 401);
    // Behind a proxy on this machine every client looks local: the stored report's JSON and XML
    // take the password too.
    EXPECT_EQ(Get(collector().Origin() + "/reports/1").status, 403);
    EXPECT_EQ(Get(collector().Origin() + "/reports/1/xml").status, 403);
    EXPECT_EQ(
        Get(WithCredentials(collector().Origin(), "triage", kUiPassword) + "/reports/1").status,
        200);
}

// With no --ui-password-file the pages do not exist at all: 404 rather than 401.
TEST_F(CollectorPagesTest, WithoutAPasswordFileThereAreNoPages) {
    Start();
    EXPECT_EQ(Get(collector().Origin() + "/ui/").status, 404);
}

// No page may hold any kActiveMarkup entry in any letter case, not even markup of its own; "<b>"
// and "<i>" include the closing bracket, so "<body>", "<br>" or "<iframe" do not count as them.
TEST_F(CollectorPagesTest, MarkupFromTheNetworkIsShownAsText) {
    StartWithPassword();
    const auto id = PostHostileReport();
    ASSERT_GT(id, 0);
    WaitForTriage(id);
    for (const std::string& path :
         std::vector<std::string>{"/ui/", "/ui/groups/1", "/ui/reports/" + std::to_string(id)}) {
        const auto page = Page(path);
        ASSERT_EQ(page.status, 200) << path;
        const std::string body = Lower(page.body);
        for (const char* markup : kActiveMarkup) {
            EXPECT_EQ(body.find(markup), std::string::npos) << markup << " in " << path;
        }
    }
    // The report page must then show each value escaped; the quote in the version field comes out
    // as &quot;, and values 5 and 6 come from the archive entry's name and the dump's module name.
    const std::string report = Page("/ui/reports/" + std::to_string(id)).body;
    for (const char* shown :
         {"&lt;script&gt;alert(1)&lt;/script&gt;Norvik",
          "&quot;&gt;&lt;img src=x onerror=alert(2)&gt;",
          "&lt;script&gt;alert(3)&lt;/script&gt;@example.com", "&lt;b&gt;it broke&lt;/b&gt;",
          "&lt;i&gt;field&lt;/i&gt;", "&lt;svg onload=alert(4)&gt;", "&lt;iframe src=x&gt;",
          "&lt;svg onload=alert(5)&gt;.txt", "&lt;img src=x onerror=alert(6)&gt;.so"}) {
        EXPECT_NE(report.find(shown), std::string::npos) << shown;
    }
}

// Pages of two: five crashes in three groups (a.so, b.so and three of c.so), newest first, each
// page linking to its neighbours and keeping the filter.
TEST_F(CollectorPagesTest, GroupsAndReportsArePagedNewestFirst) {
    // Same start as StartWithPassword, but with two groups and two reports per page, so five
    // reports fill more than one page of each.
    const auto file = std::filesystem::path(folder_.Path()) / "ui-password";
    std::ofstream(file) << kUiPassword << "\n";
    Start(
        {"--ui-password-file", file.string(), "--groups-per-page", "2", "--reports-per-page", "2"});
    // In the fresh data folder these get ids 1 to 5: a.so is 1, b.so 2, and c.so 3, 4 and 5.
    for (const char* module : {"a.so", "b.so", "c.so", "c.so", "c.so"}) {
        const auto id = PostReport();
        const auto archive = ZipArchive(folder_.Path(), {{"MemDump.dmp", TinyDump(module)}});
        ASSERT_EQ(Post(PayloadUrl(id), kFatalErrorType, archive).status, 200);
    }
    // Only the last report is waited for.
    WaitForTriage(5);
    // Collects each table row from an occurrence of start up to the next "</tr>"; without a
    // closing tag substr takes the rest of the page.
    const auto rows = [](const std::string& html, const std::string& start) {
        std::vector<std::string> found;
        for (auto at = html.find(start); at != std::string::npos; at = html.find(start, at + 1)) {
            found.push_back(html.substr(at, html.find("</tr>", at) - at));
        }
        return found;
    };
    // Groups sort by their newest report: c.so (report 5) and b.so (2) fill page 1 with a next
    // link and no previous one, and a.so (1) stands alone on page 2.
    const std::string first = Page("/ui/").body;
    const auto firstRows = rows(first, "<tr class=\"group\">");
    ASSERT_EQ(firstRows.size(), 2u) << first;
    EXPECT_NE(firstRows[0].find("c.so"), std::string::npos) << first;
    EXPECT_NE(firstRows[1].find("b.so"), std::string::npos) << first;
    EXPECT_NE(first.find("<a rel=\"next\" href=\"/ui/?page=2\">"), std::string::npos) << first;
    EXPECT_EQ(first.find("rel=\"prev\""), std::string::npos) << first;

    const std::string second = Page("/ui/?page=2").body;
    const auto secondRows = rows(second, "<tr class=\"group\">");
    ASSERT_EQ(secondRows.size(), 1u) << second;
    EXPECT_NE(secondRows[0].find("a.so"), std::string::npos) << second;
    EXPECT_NE(second.find("<a rel=\"prev\" href=\"/ui/?page=1\">"), std::string::npos) << second;
    EXPECT_EQ(second.find("rel=\"next\""), std::string::npos) << second;

    // The type filter stays in the neighbour links, with its & written as &amp; inside the
    // attribute.
    const std::string filtered = Page("/ui/?type=Fatal%20Error").body;
    EXPECT_NE(filtered.find("href=\"/ui/?type=Fatal%20Error&amp;page=2\""), std::string::npos)
        << filtered;

    // Group 3 holds the three c.so reports, newest first: 5 and 4 on its first page, 3 on its
    // second.
    const std::string group = Page("/ui/groups/3").body;
    const auto reports = rows(group, "<tr><td><a href=\"/ui/reports/");
    ASSERT_EQ(reports.size(), 2u) << group;
    EXPECT_NE(reports[0].find("/ui/reports/5\""), std::string::npos) << group;
    EXPECT_NE(reports[1].find("/ui/reports/4\""), std::string::npos) << group;
    EXPECT_NE(group.find("<a rel=\"next\" href=\"/ui/groups/3?page=2\">"), std::string::npos)
        << group;
    const std::string older = Page("/ui/groups/3?page=2").body;
    const auto olderReports = rows(older, "<tr><td><a href=\"/ui/reports/");
    ASSERT_EQ(olderReports.size(), 1u) << older;
    EXPECT_NE(olderReports[0].find("/ui/reports/3\""), std::string::npos) << older;
    EXPECT_NE(older.find("<a rel=\"prev\" href=\"/ui/groups/3?page=1\">"), std::string::npos)
        << older;
}

// Skips when no browser program is found; otherwise the page loads in the browser with a profile
// under the test folder, and the serialized DOM is checked after any script would have run.
TEST_F(CollectorPagesTest, TheBrowserRendersHostileTextsAsText) {
    if (BrowserProgram().empty()) {
        GTEST_SKIP() << "Chromium is not installed (Debian package chromium)";
    }
    StartWithPassword();
    const auto id = PostHostileReport();
    WaitForTriage(id);
    const std::string dom =
        RenderedDom(WithCredentials(collector().Origin(), "triage", kUiPassword) + "/ui/reports/" +
                        std::to_string(id),
                    std::filesystem::path(folder_.Path()) / "browser");
    // The heading shows the report itself was rendered, not a login or error page, before the
    // absence checks can mean anything.
    ASSERT_NE(dom.find("<h1>Report " + std::to_string(id) + "</h1>"), std::string::npos) << dom;
    const std::string lower = Lower(dom);
    for (const char* markup : kActiveMarkup) {
        EXPECT_EQ(lower.find(markup), std::string::npos) << markup << "\n" << dom;
    }
    // Text nodes are written back escaped when the DOM is serialized, so finding the email's
    // escaped form shows it stayed text.
    EXPECT_NE(dom.find("&lt;script&gt;alert(3)&lt;/script&gt;@example.com"), std::string::npos);
}

}  // namespace
}  // namespace nvse::test
