/*
 * Parses a posted report body with libxml2 and, when it passes, gives the fields the collector
 * records and a masked copy to keep. ReadReportDocument runs its steps in a fixed order: size
 * check, parse, the structure check in StructureProblem, field extraction from
 * CustomerReportAddRq, masking of UserPass text, then serialization. Each failing step fills
 * reason and returns early with valid still false, so storedXml is set only for a document that
 * passed every check. The parser context, the document and every libxml string are owned by
 * unique_ptrs with matching deleters, so each early return frees them.
 */
#include "report_document.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>

#include <climits>
#include <cstring>
#include <memory>

namespace nvse::collector {
namespace {

// No entity substitution, no DTD loading or validation, nothing from the network; errors go into
// the parser context instead of stderr.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

struct ContextDeleter {
    void operator()(xmlParserCtxt* context) const { xmlFreeParserCtxt(context); }
};
struct DocumentDeleter {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};
struct XmlTextDeleter {
    void operator()(xmlChar* text) const { xmlFree(text); }
};

// Only elements without a namespace match, so an element in any namespace is not matched even when
// its local name is the same.
bool IsElement(const xmlNode* node, const char* name) {
    return node != nullptr && node->type == XML_ELEMENT_NODE && node->ns == nullptr &&
           std::strcmp(reinterpret_cast<const char*>(node->name), name) == 0;
}

// Looks only at direct children and gives the first match in document order, or null.
const xmlNode* ChildElement(const xmlNode* parent, const char* name) {
    for (const xmlNode* child = parent->children; child != nullptr; child = child->next) {
        if (IsElement(child, name)) {
            return child;
        }
    }
    return nullptr;
}

// Depth-first search over node, its following siblings and all their descendants; a match inside a
// node's subtree wins over a later sibling.
const xmlNode* FindElement(const xmlNode* node, const char* name) {
    for (; node != nullptr; node = node->next) {
        if (IsElement(node, name)) {
            return node;
        }
        if (const xmlNode* inner = FindElement(node->children, name)) {
            return inner;
        }
    }
    return nullptr;
}

// xmlNodeGetContent gives the joined text of the node's whole subtree; a missing node or a null
// result both give an empty string.
std::string TextOf(const xmlNode* node) {
    if (node == nullptr) {
        return {};
    }
    const std::unique_ptr<xmlChar, XmlTextDeleter> text(xmlNodeGetContent(node));
    return text ? reinterpret_cast<const char*>(text.get()) : "";
}

// An absent attribute gives an empty string, so a report without trnUID still yields a value to
// store.
std::string AttributeOf(const xmlNode* node, const char* name) {
    const std::unique_ptr<xmlChar, XmlTextDeleter> text(
        xmlGetProp(node, reinterpret_cast<const xmlChar*>(name)));
    return text ? reinterpret_cast<const char*>(text.get()) : "";
}

// Replaces the whole content of each UserPass element, children included, with kMaskedSecret and
// does not descend into it; every other node's children are searched, so a UserPass at any depth
// is masked.
void MaskSecrets(xmlNode* node) {
    for (; node != nullptr; node = node->next) {
        if (IsElement(node, "UserPass")) {
            xmlNodeSetContent(node, reinterpret_cast<const xmlChar*>(kMaskedSecret));
            continue;
        }
        MaskSecrets(node->children);
    }
}

std::string ParseErrorText(xmlParserCtxt* context) {
    const xmlError* error = xmlCtxtGetLastError(context);
    if (error == nullptr || error->message == nullptr) {
        return "not well-formed XML";
    }
    std::string text =
        "not well-formed XML: line " + std::to_string(error->line) + ": " + error->message;
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Copies exactly size bytes and frees the buffer through the unique_ptr on every path; a failed
// dump leaves raw null and gives an empty string.
std::string Serialize(xmlDoc* document) {
    xmlChar* raw = nullptr;
    int size = 0;
    xmlDocDumpMemoryEnc(document, &raw, &size, "UTF-8");
    const std::unique_ptr<xmlChar, XmlTextDeleter> owned(raw);
    return raw != nullptr ? std::string(reinterpret_cast<const char*>(raw), size) : std::string();
}

// The structure a report must have; empty when it has it.
std::string StructureProblem(xmlDoc* document) {
    // The document type comes from the internal subset, so a body without a DOCTYPE naming RPN
    // fails here before the root element is looked at.
    const xmlDtd* doctype = xmlGetIntSubset(document);
    if (doctype == nullptr || doctype->name == nullptr ||
        std::strcmp(reinterpret_cast<const char*>(doctype->name), "RPN") != 0) {
        return "the document type is not RPN";
    }
    if (doctype->entities != nullptr || doctype->pentities != nullptr) {
        // A report never declares entities; expanding them is a way to blow up the server.
        return "the document declares entities";
    }
    // The root element is checked separately, because the DOCTYPE name and the actual root are not
    // forced to agree when the document is not validated.
    const xmlNode* root = xmlDocGetRootElement(document);
    if (!IsElement(root, "RPN")) {
        return "the root element is not RPN";
    }
    const xmlNode* messages = ChildElement(root, "NVNSFMsgsRq");
    if (messages == nullptr || ChildElement(messages, "CustomerReportAddRq") == nullptr) {
        return "RPN holds no NVNSFMsgsRq/CustomerReportAddRq";
    }
    return {};
}

}  // namespace

void InitializeXmlParser() {
    xmlInitParser();
}

ReportDocument ReadReportDocument(std::string_view body) {
    ReportDocument report;
    // xmlCtxtReadMemory takes the length as an int, so a larger body is refused before the cast
    // below.
    if (body.size() > static_cast<std::size_t>(INT_MAX)) {
        report.reason = "too large";
        return report;
    }
    const std::unique_ptr<xmlParserCtxt, ContextDeleter> context(xmlNewParserCtxt());
    if (!context) {
        report.reason = "out of memory";
        return report;
    }
    const std::unique_ptr<xmlDoc, DocumentDeleter> document(
        xmlCtxtReadMemory(context.get(), body.data(), static_cast<int>(body.size()), "report.xml",
                          nullptr, kParseOptions));
    // A document is used only when the parser also marks it well-formed; otherwise the reason
    // comes from the context's last error.
    if (!document || !context->wellFormed) {
        report.reason = ParseErrorText(context.get());
        return report;
    }
    report.reason = StructureProblem(document.get());
    if (!report.reason.empty()) {
        return report;
    }
    xmlNode* root = xmlDocGetRootElement(document.get());
    // StructureProblem has already proved both elements exist, so request is not null here.
    const xmlNode* request = ChildElement(ChildElement(root, "NVNSFMsgsRq"), "CustomerReportAddRq");
    report.trnUid = AttributeOf(request, "trnUID");
    report.reportType = TextOf(FindElement(request->children, "ReportType"));
    report.productName = TextOf(FindElement(request->children, "ProductName"));
    report.productVersion = TextOf(FindElement(request->children, "ProductVersion"));
    // Masking comes after the fields are read and before serializing, so only the stored XML loses
    // the password text.
    MaskSecrets(root);
    report.storedXml = Serialize(document.get());
    report.valid = true;
    return report;
}

}  // namespace nvse::collector
