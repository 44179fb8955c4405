#include "platform/xml/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlsave.h>

#include <cstring>

#include "platform/text/text_codec.h"

namespace nvse::platform {
namespace {

// Never XML_PARSE_NOENT or XML_PARSE_DTDLOAD: entities stay unexpanded and no DTD is read.
// Blank text between elements is dropped so that the tree is written indented again.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;

xmlNodePtr AsNode(void* node) {
    return static_cast<xmlNodePtr>(node);
}

const xmlChar* AsXml(const char* text) {
    return reinterpret_cast<const xmlChar*>(text);
}

xmlNodePtr ElementFrom(xmlNodePtr node) {
    while (node != nullptr && node->type != XML_ELEMENT_NODE) {
        node = node->next;
    }
    return node;
}

// UTF-16 is recognised by its byte order mark or by "<?" / "<" written in 16-bit units.
bool LooksLikeUtf16(std::string_view bytes) {
    if (bytes.size() < 4) {
        return false;
    }
    const auto b = [&](std::size_t i) { return static_cast<unsigned char>(bytes[i]); };
    const bool bom = (b(0) == 0xFF && b(1) == 0xFE) || (b(0) == 0xFE && b(1) == 0xFF);
    const bool little = b(0) == '<' && b(1) == 0 && b(3) == 0;
    const bool big = b(0) == 0 && b(1) == '<' && b(2) == 0;
    return bom || little || big;
}

bool DeclaresUtf16(const xmlDoc* document) {
    if (document->encoding == nullptr) {
        return true;  // no encoding named: the bytes decide, and they are UTF-16
    }
    const char* name = reinterpret_cast<const char*>(document->encoding);
    return strncasecmp(name, "UTF-16", 6) == 0;
}

std::string XmlText(std::string_view text) {
    return XmlCharactersOnly(text);
}

}  // namespace

bool XmlElement::IsNamed(std::string_view name) const {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr || node->name == nullptr) {
        return false;
    }
    const char* own = reinterpret_cast<const char*>(node->name);
    return std::string_view(own) == name;
}

const char* XmlElement::Attribute(const char* name) const {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return nullptr;
    }
    for (xmlAttrPtr attribute = node->properties; attribute != nullptr;
         attribute = attribute->next) {
        if (attribute->ns != nullptr || !xmlStrEqual(attribute->name, AsXml(name))) {
            continue;
        }
        const xmlNodePtr value = attribute->children;
        if (value == nullptr) {
            return "";
        }
        // A plain value is one text node; anything else (an entity reference) is not a name
        // this library wrote, and is read as written.
        if (value->next == nullptr && value->type == XML_TEXT_NODE && value->content != nullptr) {
            return reinterpret_cast<const char*>(value->content);
        }
        return reinterpret_cast<const char*>(value->name);
    }
    return nullptr;
}

std::string XmlElement::Text() const {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return {};
    }
    // The common case, one text child, without a copy through libxml2's allocator.
    const xmlNodePtr child = node->children;
    if (child == nullptr) {
        return {};
    }
    if (child->next == nullptr && child->type == XML_TEXT_NODE && child->content != nullptr) {
        return reinterpret_cast<const char*>(child->content);
    }
    xmlChar* content = xmlNodeGetContent(node);
    if (content == nullptr) {
        return {};
    }
    std::string text(reinterpret_cast<const char*>(content));
    xmlFree(content);
    return text;
}

XmlElement XmlElement::FirstChildElement() const {
    const xmlNodePtr node = AsNode(node_);
    return XmlElement(node == nullptr ? nullptr : ElementFrom(node->children));
}

XmlElement XmlElement::NextSiblingElement() const {
    const xmlNodePtr node = AsNode(node_);
    return XmlElement(node == nullptr ? nullptr : ElementFrom(node->next));
}

XmlElement XmlElement::AppendChild(const char* name) {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return {};
    }
    xmlNodePtr child = xmlNewDocNode(node->doc, nullptr, AsXml(name), nullptr);
    if (child == nullptr) {
        return {};
    }
    if (xmlAddChild(node, child) == nullptr) {
        xmlFreeNode(child);
        return {};
    }
    return XmlElement(child);
}

bool XmlElement::SetAttribute(const char* name, std::string_view value) {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return false;
    }
    // xmlSetProp stores the value as text: it is escaped when written, never parsed.
    const std::string text = XmlText(value);
    return xmlSetProp(node, AsXml(name), AsXml(text.c_str())) != nullptr;
}

bool XmlElement::SetText(std::string_view text) {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return false;
    }
    const std::string clean = XmlText(text);
    xmlNodePtr textNode =
        xmlNewDocTextLen(node->doc, AsXml(clean.c_str()), static_cast<int>(clean.size()));
    if (textNode == nullptr) {
        return false;
    }
    // Replace whatever the element held with the one text node.
    xmlNodePtr old = node->children;
    while (old != nullptr) {
        xmlNodePtr next = old->next;
        xmlUnlinkNode(old);
        xmlFreeNode(old);
        old = next;
    }
    if (xmlAddChild(node, textNode) == nullptr) {
        xmlFreeNode(textNode);
        return false;
    }
    return true;
}

void XmlElement::Remove() {
    const xmlNodePtr node = AsNode(node_);
    if (node == nullptr) {
        return;
    }
    xmlUnlinkNode(node);
    xmlFreeNode(node);
    node_ = nullptr;
}

XmlTree::~XmlTree() {
    xmlFreeDoc(static_cast<xmlDocPtr>(document_));
}

std::unique_ptr<XmlTree> XmlTree::ParseUtf16(std::string_view bytes, std::string* why) {
    const auto refuse = [why](const char* reason) {
        if (why != nullptr) {
            *why = reason;
        }
        return nullptr;
    };
    if (!LooksLikeUtf16(bytes)) {
        return refuse("not UTF-16 XML");
    }
    if (bytes.size() > static_cast<std::size_t>(INT32_MAX)) {
        return refuse("too large");
    }
    xmlDocPtr document = xmlReadMemory(bytes.data(), static_cast<int>(bytes.size()), nullptr,
                                       nullptr, kParseOptions);
    if (document == nullptr) {
        const xmlError* error = xmlGetLastError();
        if (why != nullptr) {
            *why = "not well-formed XML";
            if (error != nullptr && error->message != nullptr) {
                *why += std::string(": ") + error->message;
                while (!why->empty() && why->back() == '\n') {
                    why->pop_back();
                }
            }
        }
        return nullptr;
    }
    std::unique_ptr<XmlTree> tree(new XmlTree(document));
    if (!DeclaresUtf16(document)) {
        return refuse("declares an encoding other than UTF-16");
    }
    if (document->intSubset != nullptr || document->extSubset != nullptr) {
        return refuse("has a document type declaration");
    }
    if (xmlDocGetRootElement(document) == nullptr) {
        return refuse("has no root element");
    }
    return tree;
}

XmlElement XmlTree::Root() const {
    return XmlElement(xmlDocGetRootElement(static_cast<xmlDocPtr>(document_)));
}

bool XmlTree::SerializeUtf16(std::string* bytes) const {
    xmlDocPtr document = static_cast<xmlDocPtr>(document_);
    xmlChar* memory = nullptr;
    int size = 0;
    xmlDocDumpFormatMemoryEnc(document, &memory, &size, "UTF-16", 1);
    if (memory == nullptr || size <= 0) {
        xmlFree(memory);
        return false;
    }
    bytes->assign(reinterpret_cast<const char*>(memory), static_cast<std::size_t>(size));
    xmlFree(memory);
    return true;
}

}  // namespace nvse::platform
