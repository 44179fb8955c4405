// The texts of a report document for the pages: every leaf element with its path, and the
// custom fields (CustomField Name/Value pairs). Parsed without loading anything from outside.
#ifndef NVSE_COLLECTOR_XML_FIELDS_H_
#define NVSE_COLLECTOR_XML_FIELDS_H_

#include <string>
#include <utility>
#include <vector>

namespace nvse::collector {

struct XmlField {
    std::string path;  // element names from the root, joined by '/'
    std::string name;
    std::string text;
};

// Empty when the document cannot be parsed.
std::vector<XmlField> LeafFields(const std::string& xml);
std::vector<std::pair<std::string, std::string>> CustomFields(const std::vector<XmlField>& fields);

}  // namespace nvse::collector

#endif  // NVSE_COLLECTOR_XML_FIELDS_H_
