#include "platform/xml/xml_tree.h"

#include <libxml/parser.h>
#include <libxml/tree.h>

#include <cstring>
#include <deque>
#include <utility>

#include "platform/text/text_codec.h"

namespace nvse::platform {
namespace {

// Never XML_PARSE_NOENT or XML_PARSE_DTDLOAD: entities stay unexpanded and no DTD is read.
// Blank text between elements is dropped; the writer lays the elements out again.
constexpr int kParseOptions =
    XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING | XML_PARSE_NOBLANKS;
// Indentation per level.
constexpr std::size_t kIndent = 2;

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

// Appends text to bytes as UTF-16LE. ASCII, nearly all of a settings file, is copied unit by
// unit; other runs go through the codec.
void AppendUtf16LittleEndian(std::string_view text, std::string* bytes) {
    // Never more UTF-16 units than UTF-8 bytes.
    const std::size_t start = bytes->size();
    bytes->resize(start + text.size() * 2);
    char* out = bytes->data() + start;
    for (std::size_t i = 0; i < text.size();) {
        if (static_cast<unsigned char>(text[i]) < 0x80) {
            out[0] = text[i++];
            out[1] = '\0';
            out += 2;
            continue;
        }
        std::size_t end = i;
        while (end < text.size() && static_cast<unsigned char>(text[end]) >= 0x80) {
            ++end;
        }
        for (const char16_t unit : Utf8ToUtf16(text.substr(i, end - i))) {
            *out++ = static_cast<char>(unit & 0xFF);
            *out++ = static_cast<char>(unit >> 8);
        }
        i = end;
    }
    bytes->resize(static_cast<std::size_t>(out - bytes->data()));
}

// Writes a document: the declaration, then each node. An element that holds only elements,
// comments and processing instructions gets each of them on a line of its own, indented one
// level deeper; an element with text in it is written as it is.
//
// The text is made as UTF-8 in a scratch buffer (the tree's own form) and moved to the UTF-16
// result in runs. The result is a list of pieces: runs of fresh text (kept in the writer's
// store) and the texts of elements kept in the cache, which are not copied again.
class Writer {
  public:
    Writer(std::string* scratch, std::deque<std::string>* store,
           std::vector<std::string_view>* pieces, XmlFragmentCache* cache)
        : out_(scratch), store_(store), pieces_(pieces), cache_(cache) {
        out_->clear();
        store_->clear();
        pieces_->clear();
        pieces_->emplace_back("\xFF\xFE", 2);  // byte order mark
    }

    // Moves what is left in the scratch buffer to the result.
    void Finish() { Flush(); }

    void Document(xmlDocPtr document) {
        out_->append("<?xml version=\"");
        out_->append(document->version != nullptr ? reinterpret_cast<const char*>(document->version)
                                                  : "1.0");
        out_->append("\" encoding=\"UTF-16\"");
        if (document->standalone == 0 || document->standalone == 1) {
            out_->append(document->standalone == 1 ? " standalone=\"yes\"" : " standalone=\"no\"");
        }
        out_->append("?>\n");
        for (xmlNodePtr node = document->children; node != nullptr; node = node->next) {
            Node(node, 0);
            out_->push_back('\n');
        }
    }

  private:
    // The reference that stands for c, or null when c is written as it is.
    static const char* Escape(xmlChar c, bool attribute) {
        switch (c) {
            case '&':
                return "&amp;";
            case '<':
                return "&lt;";
            case '>':
                return "&gt;";
            case '\r':
                return "&#13;";
            case '"':
                return attribute ? "&quot;" : nullptr;
            case '\n':
                return attribute ? "&#10;" : nullptr;
            case '\t':
                return attribute ? "&#9;" : nullptr;
            default:
                return nullptr;
        }
    }
    // Copies text in runs, replacing the characters that need a reference.
    void Text(const xmlChar* text, bool attribute) {
        if (text == nullptr) {
            return;
        }
        const char* run = reinterpret_cast<const char*>(text);
        const char* c = run;
        for (; *c != 0; ++c) {
            if (const char* reference = Escape(static_cast<xmlChar>(*c), attribute)) {
                out_->append(run, static_cast<std::size_t>(c - run));
                out_->append(reference);
                run = c + 1;
            }
        }
        out_->append(run, static_cast<std::size_t>(c - run));
    }
    void Raw(const xmlChar* text) {
        if (text != nullptr) {
            out_->append(reinterpret_cast<const char*>(text));
        }
    }
    void QualifiedName(xmlNsPtr ns, const xmlChar* name) {
        if (ns != nullptr && ns->prefix != nullptr) {
            Raw(ns->prefix);
            out_->push_back(':');
        }
        Raw(name);
    }
    void Attributes(xmlNodePtr element) {
        for (xmlNsPtr ns = element->nsDef; ns != nullptr; ns = ns->next) {
            out_->append(" xmlns");
            if (ns->prefix != nullptr) {
                out_->push_back(':');
                Raw(ns->prefix);
            }
            out_->append("=\"");
            Text(ns->href, true);
            out_->push_back('"');
        }
        for (xmlAttrPtr attribute = element->properties; attribute != nullptr;
             attribute = attribute->next) {
            out_->push_back(' ');
            QualifiedName(attribute->ns, attribute->name);
            out_->append("=\"");
            for (xmlNodePtr part = attribute->children; part != nullptr; part = part->next) {
                if (part->type == XML_ENTITY_REF_NODE) {
                    out_->push_back('&');
                    Raw(part->name);
                    out_->push_back(';');
                } else {
                    Text(part->content, true);
                }
            }
            out_->push_back('"');
        }
    }
    static bool HoldsNoText(xmlNodePtr element) {
        for (xmlNodePtr child = element->children; child != nullptr; child = child->next) {
            if (child->type != XML_ELEMENT_NODE && child->type != XML_COMMENT_NODE &&
                child->type != XML_PI_NODE) {
                return false;
            }
        }
        return true;
    }
    void Break(std::size_t depth) {
        out_->push_back('\n');
        out_->append(depth * kIndent, ' ');
    }
    // An element of a depth the cache keeps is taken from the cache when it is there, and kept
    // there once written.
    void Element(xmlNodePtr node, std::size_t depth) {
        if (cache_ == nullptr || !cache_->Keeps(depth)) {
            WriteElement(node, depth);
            return;
        }
        Flush();
        if (const std::string* kept = cache_->Find(node)) {
            Emit(*kept);
            return;
        }
        // The element is gathered in one text of its own, for the cache.
        std::string text;
        std::string* outer = element_;
        element_ = &text;
        WriteElement(node, depth);
        Flush();
        element_ = outer;
        Emit(cache_->Keep(node, std::move(text)));
    }
    // Finished UTF-16 text goes into the element being gathered, or else to the result.
    void Emit(std::string_view text) {
        if (element_ != nullptr) {
            element_->append(text);
        } else if (!text.empty()) {
            pieces_->push_back(text);
        }
    }
    void Flush() {
        if (out_->empty()) {
            return;
        }
        std::string* target = element_;
        if (target == nullptr) {
            target = &store_->emplace_back();
        }
        const std::size_t start = target->size();
        AppendUtf16LittleEndian(*out_, target);
        out_->clear();
        if (element_ == nullptr) {
            pieces_->push_back(std::string_view(*target).substr(start));
        }
    }
    void WriteElement(xmlNodePtr node, std::size_t depth) {
        out_->push_back('<');
        QualifiedName(node->ns, node->name);
        Attributes(node);
        if (node->children == nullptr) {
            out_->append("/>");
            return;
        }
        out_->push_back('>');
        const bool layOut = HoldsNoText(node);
        for (xmlNodePtr child = node->children; child != nullptr; child = child->next) {
            if (layOut) {
                Break(depth + 1);
            }
            Node(child, depth + 1);
        }
        if (layOut) {
            Break(depth);
        }
        out_->append("</");
        QualifiedName(node->ns, node->name);
        out_->push_back('>');
    }
    void Node(xmlNodePtr node, std::size_t depth) {
        switch (node->type) {
            case XML_ELEMENT_NODE:
                Element(node, depth);
                return;
            case XML_TEXT_NODE:
                Text(node->content, false);
                return;
            case XML_CDATA_SECTION_NODE:
                out_->append("<![CDATA[");
                Raw(node->content);
                out_->append("]]>");
                return;
            case XML_ENTITY_REF_NODE:
                out_->push_back('&');
                Raw(node->name);
                out_->push_back(';');
                return;
            case XML_COMMENT_NODE:
                out_->append("<!--");
                Raw(node->content);
                out_->append("-->");
                return;
            case XML_PI_NODE:
                out_->append("<?");
                Raw(node->name);
                if (node->content != nullptr && node->content[0] != 0) {
                    out_->push_back(' ');
                    Raw(node->content);
                }
                out_->append("?>");
                return;
            default:
                return;  // nothing else is kept in a settings file
        }
    }

    std::string* out_;
    std::deque<std::string>* store_;
    std::vector<std::string_view>* pieces_;
    XmlFragmentCache* cache_;
    std::string* element_ = nullptr;  // the text of the cached element being written, if any
};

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

const std::string* XmlFragmentCache::Find(const void* element) const {
    const auto found = texts_.find(element);
    return found == texts_.end() ? nullptr : &found->second;
}

const std::string& XmlFragmentCache::Keep(const void* element, std::string text) {
    std::string& kept = texts_[element];
    kept = std::move(text);
    return kept;
}

void XmlFragmentCache::Changed(XmlElement element) {
    for (xmlNodePtr node = AsNode(element.node_); node != nullptr; node = node->parent) {
        texts_.erase(node);
    }
}

void XmlFragmentCache::Removing(XmlElement element) {
    Changed(element);
    const xmlNodePtr top = AsNode(element.node_);
    if (top == nullptr || texts_.empty()) {
        return;
    }
    // Every node below top, depth first, without recursion.
    xmlNodePtr node = top->children;
    while (node != nullptr) {
        texts_.erase(node);
        if (node->children != nullptr && node->type == XML_ELEMENT_NODE) {
            node = node->children;
            continue;
        }
        while (node != top && node->next == nullptr) {
            node = node->parent;
        }
        node = node == top ? nullptr : node->next;
    }
}

void XmlFragmentCache::Clear() {
    texts_.clear();
}

bool XmlTree::SerializeUtf16(std::vector<std::string_view>* pieces, XmlFragmentCache* cache) const {
    Writer writer(&scratch_, &store_, pieces, cache);
    writer.Document(static_cast<xmlDocPtr>(document_));
    writer.Finish();
    return true;
}

}  // namespace nvse::platform
