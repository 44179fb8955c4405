// Checks a posted report document and makes the copy of it that is kept.
#ifndef NVSE_COLLECTOR_REPORT_DOCUMENT_H_
#define NVSE_COLLECTOR_REPORT_DOCUMENT_H_

#include <string>
#include <string_view>

namespace nvse::collector {

struct ReportDocument {
    bool valid = false;
    std::string reason;          // why it is not valid
    std::string storedXml;       // the document with every UserPass text masked
    std::string reportType;      // ReportType text, if any
    std::string trnUid;          // trnUID of CustomerReportAddRq, if any
    std::string productName;     // ProductName text, if any
    std::string productVersion;  // ProductVersion text, if any
};

// Parses body as XML without loading anything from outside (no external DTD or entity, no
// network) and checks that it is a report: a document type named RPN, a root element RPN with an
// NVNSFMsgsRq child holding a CustomerReportAddRq. The password of the sign-on block is a secret
// and never kept: every UserPass element's text is replaced in the stored copy.
ReportDocument ReadReportDocument(std::string_view body);

// The text that replaces a password.
inline constexpr char kMaskedSecret[] = "********";

// Prepares the XML library for use from several threads; call once at start-up.
void InitializeXmlParser();

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_REPORT_DOCUMENT_H_
