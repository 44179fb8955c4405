/*
 * Builds the HTML of the groups list, a group's report list and a single report, escaping text
 * through Html as it goes into markup and links. List pages ask for one row more than a page holds
 * to learn whether an older page exists. They then link to newer and older pages with the query
 * that produced them. The report page combines the stored report's XML fields, the payload
 * archive's Report.xml and entry list, and the crash analysis reparsed from its stored text into
 * thread and frame tables.
 */
#include "web_pages.h"

#include <algorithm>
#include <set>
#include <sstream>
#include <utility>

#include "html_text.h"
#include "triage/analysis_text.h"
#include "xml_fields.h"
#include "zip_entry.h"

namespace nvse::collector {
namespace {

constexpr std::uint64_t kReportXmlLimit = 8 * 1024 * 1024;

// Payload fields whose second path segment is one of these sections are shown under System.
const std::set<std::string> kSystemSections{"OSInfo", "EnvironmentInfo", "ProcessorInfo"};

// Escapes the text and optionally sets a class, such as num, mono or "mono func", for column
// styling.
std::string Cell(const std::string& text, const char* cls = nullptr) {
    return cls != nullptr ? "<td class=\"" + std::string(cls) + "\">" + Html(text) + "</td>"
                          : "<td>" + Html(text) + "</td>";
}

std::string Link(const std::string& href, const std::string& text) {
    return "<a href=\"" + Html(href) + "\">" + Html(text) + "</a>";
}

// Links to the newer and the older page; base is the page's path with its query so far (ending
// in '?' or '&').
std::string PageLinks(const std::string& base, std::int64_t page, bool older) {
    // On page 1 with nothing older the whole list fits one page, so no navigation is drawn.
    if (page <= 1 && !older) {
        return {};
    }
    std::string html = "<nav class=\"pages\">";
    if (page > 1) {
        html += "<a rel=\"prev\" href=\"" + Html(base + "page=" + std::to_string(page - 1)) +
                "\">Newer</a>";
    }
    html += "Page " + std::to_string(page);
    if (older) {
        html += "<a rel=\"next\" href=\"" + Html(base + "page=" + std::to_string(page + 1)) +
                "\">Older</a>";
    }
    return html + "</nav>\n";
}

// Only non-empty filters enter the query, each followed by '&' so PageLinks can append page=N. For
// example, with only product set the base is /ui/?product=<value>&, and the next page link adds
// page=2.
std::string FilterQuery(const GroupFilter& filter) {
    std::string query = "/ui/?";
    for (const auto& [name, value] :
         {std::pair<const char*, const std::string&>{"product", filter.product},
          {"version", filter.version},
          {"type", filter.reportType}}) {
        if (!value.empty()) {
            query += std::string(name) + "=" + UrlValue(value) + "&";
        }
    }
    return query;
}

std::string FilterForm(const GroupFilter& filter) {
    const auto input = [](const char* name, const char* label, const std::string& value) {
        return std::string("<label>") + label + " <input name=\"" + name + "\" value=\"" +
               Html(value) + "\"></label> ";
    };
    return "<form method=\"get\" action=\"/ui/\">" + input("product", "Product", filter.product) +
           input("version", "Version", filter.version) +
           input("type", "Report type", filter.reportType) +
           "<button type=\"submit\">Filter</button></form>\n";
}

// An empty field list gives a None paragraph rather than an empty table.
std::string FieldTable(const std::vector<XmlField>& fields) {
    if (fields.empty()) {
        return "<p>None.</p>\n";
    }
    std::string html = "<table><tr><th>Field</th><th>Value</th></tr>\n";
    for (const XmlField& field : fields) {
        html += "<tr>" + Cell(field.path, "mono") + Cell(field.text) + "</tr>\n";
    }
    return html + "</table>\n";
}

// The e-mail address and message the user gave, wherever the documents hold them.
std::string UserSection(const std::vector<XmlField>& report, const std::vector<XmlField>& payload) {
    std::string html = "<h2>From the user</h2><table>";
    // The report's fields come before the payload's, so a field present in both is listed twice.
    // The heading and table appear even when neither document has one.
    for (const auto* fields : {&report, &payload}) {
        for (const XmlField& field : *fields) {
            if (field.name == "Email" || field.name == "Message") {
                html += "<tr><th>" + Html(field.name) + "</th>" + Cell(field.text) + "</tr>\n";
            }
        }
    }
    return html + "</table>\n";
}

std::string CustomSection(const std::vector<XmlField>& payload) {
    std::string html = "<h2>Custom fields</h2><table><tr><th>Name</th><th>Value</th></tr>\n";
    for (const auto& [name, value] : CustomFields(payload)) {
        html += "<tr>" + Cell(name) + Cell(value) + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string SystemSection(const std::vector<XmlField>& payload) {
    std::vector<XmlField> system;
    for (const XmlField& field : payload) {
        // The section is the segment between the first and second slash, so "Root/OSInfo/Name"
        // gives "OSInfo". A path without a slash yields the whole path as its section but is
        // excluded by the npos test.
        const auto slash = field.path.find('/');
        const auto section =
            field.path.substr(slash + 1, field.path.find('/', slash + 1) - slash - 1);
        if (slash != std::string::npos && kSystemSections.count(section) != 0) {
            system.push_back(field);
        }
    }
    return "<h2>System</h2>\n" + FieldTable(system);
}

std::string FrameRow(std::size_t index, const triage::NamedFrame& frame) {
    std::ostringstream pc;
    // The address and module offset are written in hex. The index is the frame's position in its
    // thread, counted from 0.
    pc << "0x" << std::hex << frame.pc;
    std::ostringstream offset;
    offset << frame.module << " + 0x" << std::hex << frame.moduleOffset;
    const std::string where =
        frame.file.empty() ? std::string() : frame.file + ":" + std::to_string(frame.line);
    // An inlined frame gets the inline row class and shows "inline" in the Found by column in
    // place of its trust.
    return std::string(frame.inlined ? "<tr class=\"inline\">" : "<tr>") +
           Cell(std::to_string(index), "num") + Cell(frame.function, "mono func") +
           Cell(offset.str(), "mono") + Cell(where, "mono") + Cell(pc.str(), "mono") +
           Cell(frame.inlined ? "inline" : frame.trust) + "</tr>\n";
}

std::string ThreadTable(const triage::ThreadStack& thread) {
    // The crashed thread's heading and table get their own classes so the page can mark them out.
    std::string html = "<h3" + std::string(thread.crashed ? " class=\"crashed\"" : "") +
                       ">Thread " + std::to_string(thread.tid) +
                       (thread.crashed ? " (crashed)" : "") + "</h3>\n<table" +
                       (thread.crashed ? " class=\"crashed-thread\"" : "") +
                       "><tr><th>#</th><th>Function</th><th>Module</th><th>Source</th>"
                       "<th>Address</th><th>Found by</th></tr>\n";
    for (std::size_t i = 0; i < thread.frames.size(); ++i) {
        html += FrameRow(i, thread.frames[i]);
    }
    return html + "</table>\n";
}

}  // namespace

std::string WebPages::GroupsPage(const GroupFilter& filter, std::int64_t page) {
    // The extra row signals an older page. For example, with 20 per page, page 3 asks for 21 rows
    // from offset 40; if 21 come back, older is true and the list is cut back to 20.
    auto groups = browser_.Groups(filter, groupsPerPage_ + 1, (page - 1) * groupsPerPage_);
    const bool older = groups.size() > static_cast<std::size_t>(groupsPerPage_);
    groups.resize(std::min(groups.size(), static_cast<std::size_t>(groupsPerPage_)));
    const std::string links = PageLinks(FilterQuery(filter), page, older);
    std::string body = FilterForm(filter) + links +
                       "<table id=\"groups\"><tr><th>Reports</th><th>Signature</th>"
                       "<th>Crashing function</th><th>First seen</th><th>Last seen</th>"
                       "<th>Versions</th></tr>\n";
    for (const GroupRow& group : groups) {
        body += "<tr class=\"group\">" + Cell(std::to_string(group.reports), "num") + "<td>" +
                Link("/ui/groups/" + std::to_string(group.id), group.signature) + "</td>" +
                Cell(group.crashingFunction, "mono func") + Cell(group.firstSeen) +
                Cell(group.lastSeen) + Cell(group.versions) + "</tr>\n";
    }
    return HtmlPage("Crash groups", body + "</table>\n" + links);
}

std::optional<std::string> WebPages::GroupPage(std::int64_t id, std::int64_t page) {
    // No group means no page, which the route turns into a 404.
    const auto group = browser_.Group(id);
    if (!group) {
        return std::nullopt;
    }
    // Uses the same one-extra-row paging as the groups list, with the group's own path as the link
    // base.
    auto reports = browser_.GroupReports(id, reportsPerPage_ + 1, (page - 1) * reportsPerPage_);
    const bool older = reports.size() > static_cast<std::size_t>(reportsPerPage_);
    reports.resize(std::min(reports.size(), static_cast<std::size_t>(reportsPerPage_)));
    const std::string links = PageLinks("/ui/groups/" + std::to_string(id) + "?", page, older);
    std::string body = "<p>Signature: <code id=\"signature\">" + Html(group->signature) +
                       "</code></p><p>" + std::to_string(group->reports) + " reports, first seen " +
                       Html(group->firstSeen) + ", last seen " + Html(group->lastSeen) +
                       ", versions " + Html(group->versions) + "</p>\n" + links +
                       "<table id=\"reports\"><tr><th>Report</th><th>Received</th>"
                       "<th>Product</th><th>Version</th><th>Type</th></tr>\n";
    for (const GroupReportRow& row : reports) {
        body += "<tr><td>" +
                Link("/ui/reports/" + std::to_string(row.reportId), std::to_string(row.reportId)) +
                "</td>" + Cell(row.receivedAt) + Cell(row.product) + Cell(row.version) +
                Cell(row.reportType) + "</tr>\n";
    }
    return HtmlPage("Crash group " + std::to_string(id), body + "</table>\n" + links);
}

std::optional<std::string> WebPages::ReportPage(std::int64_t id) {
    const auto stored = reports_.Find(id);
    if (!stored) {
        return std::nullopt;
    }
    // Fields come from two documents: the XML stored with the report and, when a payload was
    // stored, the Report.xml inside its archive.
    const auto reportFields = LeafFields(stored->report.xml);
    std::string payloadXml;
    if (stored->payloadSize) {
        ReadZipEntry(folder_.PayloadPath(id), "Report.xml", kReportXmlLimit, payloadXml);
    }
    const auto payloadFields = LeafFields(payloadXml);
    // The sections appear in this order: received/product header, user, crash, custom fields,
    // payload entries, system, then the two raw field tables.
    const std::string body =
        "<table><tr><th>Received</th>" + Cell(stored->report.receivedAt) +
        "</tr><tr><th>From</th>" + Cell(stored->report.remoteAddress) +
        "</tr><tr><th>Product</th>" + Cell(stored->report.productName) +
        "</tr><tr><th>Version</th>" + Cell(stored->report.productVersion) +
        "</tr><tr><th>Report type</th>" + Cell(stored->report.reportType) + "</tr></table>\n" +
        UserSection(reportFields, payloadFields) + CrashSection(id) + CustomSection(payloadFields) +
        PayloadSection(id) + SystemSection(payloadFields) + "<h2>Report fields</h2>\n" +
        FieldTable(reportFields) + "<h2>Payload report fields</h2>\n" + FieldTable(payloadFields);
    return HtmlPage("Report " + std::to_string(id), body);
}

std::string WebPages::PayloadSection(std::int64_t id) {
    const auto entries = ListZipEntries(folder_.PayloadPath(id));
    // An empty entry list shows No payload and no link to the archive.
    if (entries.empty()) {
        return "<h2>Payload</h2><p>No payload.</p>\n";
    }
    const std::string base = "/ui/reports/" + std::to_string(id);
    std::string html = "<h2>Payload</h2><p>" + Link(base + "/payload", "the whole archive") +
                       "</p><table id=\"entries\"><tr><th>Entry</th><th>Size</th></tr>\n";
    // Each link carries the entry's position in this list, which the entries route resolves
    // against the same listing.
    for (std::size_t i = 0; i < entries.size(); ++i) {
        html += "<tr><td>" + Link(base + "/entries/" + std::to_string(i), entries[i].name) +
                "</td>" + Cell(std::to_string(entries[i].size), "num") + "</tr>\n";
    }
    return html + "</table>\n";
}

std::string WebPages::CrashSection(std::int64_t id) {
    // No crashes row means the report has not been analysed, either because it is still queued or
    // because it never was.
    const auto crash = crashes_.Find(id);
    if (!crash) {
        return "<h2>Crash</h2><p id=\"crash-state\">Not analysed (yet).</p>\n";
    }
    // The stored analysis text is parsed again to draw the thread tables, while the reason and
    // signature come from the stored columns.
    const auto analysis = triage::ParseAnalysisText(crash->analysis);
    std::string html = "<h2>Crash</h2><p id=\"crash-state\">";
    if (!analysis.walked) {
        return html + "The stack could not be walked: <span id=\"crash-reason\">" +
               Html(crash->reason) + "</span></p>\n";
    }
    std::ostringstream address;
    address << "0x" << std::hex << analysis.crashAddress;
    html += Html(analysis.exception) + " at " + address.str() +
            "</p><p>Signature: <code id=\"signature\">" + Html(crash->signature) + "</code></p>\n";
    for (const triage::ThreadStack& thread : analysis.threads) {
        html += ThreadTable(thread);
    }
    return html;
}

}  // namespace nvse::collector
