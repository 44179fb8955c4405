/*
 * Parses a report document into a flat list of its leaf elements and pairs up custom fields from
 * that list. LeafFields parses the text with libxml2 and walks the tree depth first from the root,
 * so fields come out in document order with their slash-joined paths. CustomFields then works only
 * on that list and depends on that order.
 */
#include "xml_fields.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <memory>

namespace nvse::collector {
namespace {

// Collect checks this cap before each sibling, so one document never yields more leaf fields than
// this.
constexpr std::size_t kMaxFields = 5000;

struct DocumentFreer {
    void operator()(xmlDoc* document) const { xmlFreeDoc(document); }
};

bool HasElementChildren(const xmlNode* node) {
    for (const xmlNode* child = node->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return true;
        }
    }
    return false;
}

std::string TextOf(const xmlNode* node) {
    std::unique_ptr<xmlChar, decltype(xmlFree)> text(xmlNodeGetContent(node), xmlFree);
    return text ? std::string(reinterpret_cast<const char*>(text.get())) : std::string();
}

// An element with element children only adds its name to the path, and any text beside those
// children is dropped. For <A><B>x</B></A> the one field has path "A/B", name "B" and text "x".
void Collect(const xmlNode* node, const std::string& parent, std::vector<XmlField>& fields) {
    for (; node != nullptr && fields.size() < kMaxFields; node = node->next) {
        if (node->type != XML_ELEMENT_NODE) {
            continue;
        }
        const std::string name = reinterpret_cast<const char*>(node->name);
        const std::string path = parent.empty() ? name : parent + "/" + name;
        if (HasElementChildren(node)) {
            Collect(node->children, path, fields);
        } else {
            fields.push_back({path, name, TextOf(node)});
        }
    }
}

}  // namespace

std::vector<XmlField> LeafFields(const std::string& xml) {
    std::vector<XmlField> fields;
    // XML_PARSE_NONET keeps the parser from fetching anything over the network, and the other two
    // flags silence libxml2's error and warning output.
    const std::unique_ptr<xmlDoc, DocumentFreer> document(
        xmlReadMemory(xml.data(), static_cast<int>(xml.size()), nullptr, nullptr,
                      XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING));
    if (document) {
        Collect(xmlDocGetRootElement(document.get()), "", fields);
    }
    return fields;
}

std::vector<std::pair<std::string, std::string>> CustomFields(const std::vector<XmlField>& fields) {
    std::vector<std::pair<std::string, std::string>> custom;
    // A pair is taken only when a Name leaf is directly followed by a Value leaf, so a Name with
    // no Value after it is skipped.
    for (std::size_t i = 0; i + 1 < fields.size(); ++i) {
        const bool inField = fields[i].path.ends_with("CustomField/Name") &&
                             fields[i + 1].path.ends_with("CustomField/Value");
        if (inField) {
            custom.emplace_back(fields[i].text, fields[i + 1].text);
        }
    }
    return custom;
}

}  // namespace nvse::collector
