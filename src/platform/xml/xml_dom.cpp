// The DOM layer over libxml2.
//
// Ownership: libxml2 nodes carry no reference count, so every node that a handle refers to
// gets exactly one XmlNodeState, found again through node->_private. A tree that hangs in no
// document is freed when the last handle to any of its nodes goes; a tree inside a document
// lives as long as the document. Every handle keeps the libxml2 document (DocCore) alive, so
// a node is never freed after the dictionary its names live in.
#include "platform/xml/xml_dom.h"

#include <libxml/parser.h>
#include <libxml/tree.h>
#include <libxml/xmlerror.h>
#include <libxml/xmlsave.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <mutex>
#include <vector>

#include "platform/files/private_file.h"
#include "platform/text/text_codec.h"

namespace nvse::platform {

// ---------------------------------------------------------------------------------------------
// Fault hook (test builds only; elsewhere no call ever fails on purpose)

namespace {

#ifdef NVSE_TEST_HOOKS

struct PendingFault {
    XmlCall call;
    int skip;
};

std::mutex g_faultMutex;
std::vector<PendingFault> g_faults;

// True when the call of this kind is meant to fail now. A call that goes through counts as one
// successful call for every fault still waiting on its kind.
bool FaultDue(XmlCall call) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    if (g_faults.empty()) {
        return false;
    }
    for (auto it = g_faults.begin(); it != g_faults.end(); ++it) {
        if (it->call == call && it->skip <= 0) {
            g_faults.erase(it);
            return true;
        }
    }
    for (PendingFault& fault : g_faults) {
        if (fault.call == call) {
            --fault.skip;
        }
    }
    return false;
}
#else
constexpr bool FaultDue(XmlCall /*call*/) {
    return false;
}
#endif

}  // namespace

#ifdef NVSE_TEST_HOOKS
void InjectXmlFault(XmlCall call, int skip) {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.push_back({call, skip});
}

void ClearXmlFaults() {
    std::lock_guard<std::mutex> lock(g_faultMutex);
    g_faults.clear();
}
#endif

// ---------------------------------------------------------------------------------------------
// libxml2 plumbing

namespace xml_detail {

// Owns one libxml2 document.
struct DocCore {
    explicit DocCore(xmlDocPtr document) : doc(document) {}
    ~DocCore() {
        if (doc != nullptr) {
            xmlFreeDoc(doc);
        }
    }
    DocCore(const DocCore&) = delete;
    DocCore& operator=(const DocCore&) = delete;

    xmlDocPtr doc;
};

}  // namespace xml_detail

using xml_detail::DocCore;

namespace {

const xmlChar* Xml(const std::string& text) {
    return reinterpret_cast<const xmlChar*>(text.c_str());
}

std::string FromXml(const xmlChar* text) {
    return text == nullptr ? std::string() : std::string(reinterpret_cast<const char*>(text));
}

void EnsureParserReady() {
    static std::once_flag once;
    std::call_once(once, [] { xmlInitParser(); });
}

void IgnoreStructuredError(void*, xmlErrorPtr) {}
void IgnoreGenericError(void*, const char*, ...) {}

// While alive, libxml2 messages that are not tied to a parser context (encoding conversion,
// output) go nowhere instead of to stderr. The previous handlers of this thread come back
// afterwards, so nothing leaks into other users of libxml2 in the host process.
class QuietLibxml {
  public:
    QuietLibxml()
        : structured_(xmlStructuredError),
          structuredContext_(xmlStructuredErrorContext),
          generic_(xmlGenericError),
          genericContext_(xmlGenericErrorContext) {
        xmlSetStructuredErrorFunc(nullptr, IgnoreStructuredError);
        xmlSetGenericErrorFunc(nullptr, IgnoreGenericError);
    }
    ~QuietLibxml() {
        xmlSetStructuredErrorFunc(structuredContext_, structured_);
        xmlSetGenericErrorFunc(genericContext_, generic_);
    }
    QuietLibxml(const QuietLibxml&) = delete;
    QuietLibxml& operator=(const QuietLibxml&) = delete;

  private:
    xmlStructuredErrorFunc structured_;
    void* structuredContext_;
    xmlGenericErrorFunc generic_;
    void* genericContext_;
};

bool IsDocumentNode(const xmlNode* node) {
    return node->type == XML_DOCUMENT_NODE || node->type == XML_HTML_DOCUMENT_NODE;
}

// Entity references point into the entity's declaration and a DTD holds declarations; neither
// is walked, so no handle can reach (and later move or free) nodes owned by a declaration.
bool HasWalkableChildren(const xmlNode* node) {
    return node->children != nullptr && node->type != XML_ENTITY_REF_NODE &&
           node->type != XML_DTD_NODE;
}

xmlNodePtr TopOf(xmlNodePtr node) {
    while (node->parent != nullptr) {
        node = node->parent;
    }
    return node;
}

// True when a handle refers to top or to any node below it.
bool TreeHasHandles(xmlNodePtr top) {
    xmlNodePtr current = top;
    for (;;) {
        if (current->_private != nullptr) {
            return true;
        }
        if (HasWalkableChildren(current)) {
            current = current->children;
            continue;
        }
        while (current != top && current->next == nullptr) {
            current = current->parent;
        }
        if (current == top) {
            return false;
        }
        current = current->next;
    }
}

// Frees a tree that hangs in no document once no handle refers to any of its nodes.
void FreeIfUnreferenced(xmlNodePtr top) {
    if (top == nullptr || top->parent != nullptr || IsDocumentNode(top)) {
        return;
    }
    if (TreeHasHandles(top)) {
        return;
    }
    xmlFreeNode(top);
}

// Appends child as the last child of parent without merging adjacent text nodes (libxml2's
// xmlAddChild may free the node it is given when it merges, which would leave a handle
// dangling).
void LinkLastChild(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->next = nullptr;
    child->prev = parent->last;
    if (parent->last != nullptr) {
        parent->last->next = child;
    } else {
        parent->children = child;
    }
    parent->last = child;
}

void LinkFirstChild(xmlNodePtr parent, xmlNodePtr child) {
    child->parent = parent;
    child->prev = nullptr;
    child->next = parent->children;
    if (parent->children != nullptr) {
        parent->children->prev = child;
    } else {
        parent->last = child;
    }
    parent->children = child;
}

// Takes every child off node; children that no handle refers to are freed.
void DropChildren(xmlNodePtr node) {
    while (node->children != nullptr) {
        xmlNodePtr child = node->children;
        xmlUnlinkNode(child);
        FreeIfUnreferenced(child);
    }
}

bool IsAncestorOrSelf(const xmlNode* candidate, const xmlNode* node) {
    for (const xmlNode* current = node; current != nullptr; current = current->parent) {
        if (current == candidate) {
            return true;
        }
    }
    return false;
}

bool CanHoldChildren(const xmlNode* node) {
    return node->type == XML_ELEMENT_NODE || IsDocumentNode(node);
}

bool CanBeAppended(const xmlNode* child, const xmlNode* parent) {
    switch (child->type) {
        case XML_ELEMENT_NODE:
        case XML_COMMENT_NODE:
        case XML_PI_NODE:
            return true;
        case XML_TEXT_NODE:
        case XML_CDATA_SECTION_NODE:
        case XML_ENTITY_REF_NODE:
            return !IsDocumentNode(parent);
        default:
            return false;
    }
}

xmlNodePtr DocumentElementOf(xmlNodePtr documentNode) {
    for (xmlNodePtr child = documentNode->children; child != nullptr; child = child->next) {
        if (child->type == XML_ELEMENT_NODE) {
            return child;
        }
    }
    return nullptr;
}

// Moves child below parent (see XmlNode::AppendChild for the rules).
XmlStatus LinkChild(xmlNodePtr parent, xmlNodePtr child) {
    if (child->doc != parent->doc || IsDocumentNode(child) || !CanHoldChildren(parent) ||
        !CanBeAppended(child, parent) || IsAncestorOrSelf(child, parent)) {
        return kXmlInvalidArgument;
    }
    if (IsDocumentNode(parent) && child->type == XML_ELEMENT_NODE) {
        xmlNodePtr existing = DocumentElementOf(parent);
        if (existing != nullptr && existing != child) {
            return kXmlFailed;  // a document has one document element
        }
    }
    xmlNodePtr oldTop = child->parent != nullptr ? TopOf(child) : nullptr;
    xmlUnlinkNode(child);
    LinkLastChild(parent, child);
    FreeIfUnreferenced(oldTop);
    return kXmlOk;
}

// Leaf nodes whose content is their own text (an entity reference's content would be the
// entity's replacement text, which is never handed out).
bool HoldsOwnText(const xmlNode* node) {
    return node->type == XML_TEXT_NODE || node->type == XML_CDATA_SECTION_NODE ||
           node->type == XML_COMMENT_NODE || node->type == XML_PI_NODE;
}

// Text of a node as a DOM reads it: the text and CDATA below it, entity references left out
// (they are never expanded).
void GatherText(const xmlNode* top, std::string* out) {
    if (top->type != XML_ELEMENT_NODE && !IsDocumentNode(top)) {
        if (HoldsOwnText(top)) {
            out->append(FromXml(top->content));
        }
        return;
    }
    const xmlNode* current = top->children;
    while (current != nullptr) {
        if (current->type == XML_TEXT_NODE || current->type == XML_CDATA_SECTION_NODE) {
            out->append(FromXml(current->content));
        }
        if (current->type == XML_ELEMENT_NODE && current->children != nullptr) {
            current = current->children;
            continue;
        }
        while (current != nullptr && current->next == nullptr) {
            current = current->parent == top ? nullptr : current->parent;
        }
        if (current != nullptr) {
            current = current->next;
        }
    }
}

std::string SignedDecimal(std::int32_t value) {
    return std::to_string(value);
}

// Shortest text that reads back as the same float; XML Schema spellings for the specials.
std::string FloatText(float value) {
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value < 0 ? "-INF" : "INF";
    }
    char buffer[64];
    const auto result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    return std::string(buffer, result.ptr);
}

bool IsValidName(const std::string& name) {
    return !name.empty() && xmlValidateName(Xml(name), 0) == 0;
}

// Serialises every top-level node without indentation, each followed by a line break. The
// declaration is a processing instruction node of the document, so libxml2's own declaration
// is switched off.
bool Serialise(xmlDocPtr doc, std::string* out) {
    QuietLibxml quiet;
    xmlBufferPtr buffer = xmlBufferCreate();
    if (buffer == nullptr) {
        return false;
    }
    std::unique_ptr<xmlBuffer, void (*)(xmlBufferPtr)> bufferGuard(buffer, xmlBufferFree);
    xmlSaveCtxtPtr save = xmlSaveToBuffer(buffer, "UTF-8", XML_SAVE_NO_DECL);
    if (save == nullptr) {
        return false;
    }
    const long written = xmlSaveDoc(save, doc);
    const int closed = xmlSaveClose(save);
    if (written < 0 || closed < 0) {
        return false;
    }
    out->assign(reinterpret_cast<const char*>(xmlBufferContent(buffer)),
                static_cast<std::size_t>(xmlBufferLength(buffer)));
    return true;
}

xmlNodePtr NewDeclaration(xmlDocPtr doc) {
    return xmlNewDocPI(doc, BAD_CAST "xml", BAD_CAST "version=\"1.0\"");
}

bool HasDeclarationNode(xmlDocPtr doc) {
    xmlNodePtr first = doc->children;
    return first != nullptr && first->type == XML_PI_NODE &&
           xmlStrEqual(first->name, BAD_CAST "xml");
}

// ---- loading

struct ParseResult {
    xmlDocPtr doc = nullptr;
    std::int32_t code = 0;
    std::string reason;
};

std::string TrimLineEnd(const char* message) {
    std::string text = message == nullptr ? std::string() : std::string(message);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) {
        text.pop_back();
    }
    return text;
}

// Keeps the first error of a parse (the one that stopped it) for ParseErrorReason.
void CollectParseError(void* userData, xmlErrorPtr error) {
    auto* context = static_cast<xmlParserCtxtPtr>(userData);
    if (context == nullptr || error == nullptr || error->level < XML_ERR_ERROR) {
        return;
    }
    auto* result = static_cast<ParseResult*>(context->_private);
    if (result == nullptr || result->code != 0) {
        return;
    }
    result->code = error->code != 0 ? error->code : XML_ERR_INTERNAL_ERROR;
    result->reason = TrimLineEnd(error->message);
}

// Never XML_PARSE_NOENT, XML_PARSE_DTDLOAD or XML_PARSE_DTDVALID: no entity is expanded into
// the tree and no external DTD or entity is read; no network access either.
constexpr int kParseOptions = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;

ParseResult Parse(std::string_view bytes, const char* encoding) {
    ParseResult result;
    if (bytes.empty()) {
        result.code = XML_ERR_DOCUMENT_EMPTY;
        result.reason = "Document is empty";
        return result;
    }
    if (bytes.size() > static_cast<std::size_t>(INT_MAX)) {
        result.code = XML_ERR_NO_MEMORY;
        result.reason = "Document is too large";
        return result;
    }
    EnsureParserReady();
    QuietLibxml quiet;
    xmlParserCtxtPtr context = xmlNewParserCtxt();
    if (context == nullptr) {
        result.code = XML_ERR_NO_MEMORY;
        result.reason = "Out of memory";
        return result;
    }
    context->_private = &result;
    context->userData = context;
    context->sax->serror = CollectParseError;
    xmlDocPtr doc = xmlCtxtReadMemory(context, bytes.data(), static_cast<int>(bytes.size()),
                                      nullptr, encoding, kParseOptions);
    const bool wellFormed = doc != nullptr && context->wellFormed != 0;
    context->_private = nullptr;
    xmlFreeParserCtxt(context);
    if (wellFormed) {
        result.doc = doc;
        result.code = 0;
        result.reason.clear();
        return result;
    }
    if (doc != nullptr) {
        xmlFreeDoc(doc);
    }
    if (result.code == 0) {
        result.code = XML_ERR_INTERNAL_ERROR;
        result.reason = "The document could not be parsed";
    }
    return result;
}

bool IsXmlBlank(char32_t c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// The text as code units (bytes of an ASCII-compatible encoding, or UTF-16 units).
template <typename Unit>
bool StartsWithDeclaration(std::basic_string_view<Unit> text) {
    static constexpr char kOpen[] = "<?xml";
    if (text.size() < 6) {
        return false;
    }
    for (std::size_t i = 0; i < 5; ++i) {
        if (static_cast<char32_t>(text[i]) != static_cast<char32_t>(kOpen[i])) {
            return false;
        }
    }
    return IsXmlBlank(static_cast<char32_t>(text[5]));
}

std::u16string_view SkipBom(std::u16string_view text) {
    return !text.empty() && text[0] == u'\xFEFF' ? text.substr(1) : text;
}

// Whether raw bytes begin with an XML declaration, in UTF-8/ASCII or UTF-16 of either order.
bool BytesStartWithDeclaration(std::string_view bytes) {
    if (bytes.size() >= 3 && bytes.substr(0, 3) == "\xEF\xBB\xBF") {
        bytes.remove_prefix(3);
    }
    if (StartsWithDeclaration(bytes)) {
        return true;
    }
    std::u16string units;
    std::size_t start = 0;
    bool bigEndian = bytes.size() >= 2 && bytes[0] == '\0';
    if (bytes.size() >= 2 &&
        (bytes.substr(0, 2) == "\xFF\xFE" || bytes.substr(0, 2) == "\xFE\xFF")) {
        bigEndian = bytes[0] == '\xFE';
        start = 2;
    }
    for (std::size_t i = start; i + 1 < bytes.size() && units.size() < 6; i += 2) {
        const auto first = static_cast<unsigned char>(bytes[i]);
        const auto second = static_cast<unsigned char>(bytes[i + 1]);
        units.push_back(
            static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first));
    }
    return StartsWithDeclaration(std::u16string_view(units));
}

// The value of the encoding pseudo-attribute of a leading declaration, upper-cased; empty when
// there is no declaration or it names no encoding.
std::string DeclaredEncoding(std::u16string_view text) {
    text = SkipBom(text);
    if (!StartsWithDeclaration(text)) {
        return {};
    }
    const std::size_t end = text.find(u"?>");
    const std::u16string_view declaration = text.substr(0, end);
    std::size_t at = declaration.find(u"encoding");
    if (at == std::u16string_view::npos) {
        return {};
    }
    at += 8;
    while (at < declaration.size() && IsXmlBlank(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || declaration[at] != u'=') {
        return {};
    }
    ++at;
    while (at < declaration.size() && IsXmlBlank(declaration[at])) {
        ++at;
    }
    if (at >= declaration.size() || (declaration[at] != u'"' && declaration[at] != u'\'')) {
        return {};
    }
    const char16_t quote = declaration[at];
    const std::size_t close = declaration.find(quote, at + 1);
    if (close == std::u16string_view::npos) {
        return {};
    }
    std::string name = Utf16ToUtf8(declaration.substr(at + 1, close - at - 1));
    for (char& c : name) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return name.empty() ? std::string("?") : name;
}

bool NamesUtf16(const std::string& encoding) {
    return encoding.empty() || encoding == "UTF-16" || encoding == "UTF16" ||
           encoding == "UTF-16LE";
}

std::string LittleEndianBytes(std::u16string_view text) {
    std::string bytes;
    bytes.reserve(text.size() * 2);
    for (const char16_t unit : text) {
        bytes.push_back(static_cast<char>(unit & 0xFF));
        bytes.push_back(static_cast<char>(unit >> 8));
    }
    return bytes;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// Node state

struct XmlNodeState : std::enable_shared_from_this<XmlNodeState> {
    XmlNodeState(xmlNodePtr target, std::shared_ptr<DocCore> owner)
        : node(target), core(std::move(owner)) {}
    ~XmlNodeState() {
        if (node == nullptr) {
            return;
        }
        node->_private = nullptr;
        FreeIfUnreferenced(TopOf(node));
    }
    XmlNodeState(const XmlNodeState&) = delete;
    XmlNodeState& operator=(const XmlNodeState&) = delete;

    xmlNodePtr node;
    std::shared_ptr<DocCore> core;
};

namespace {

// The one state of node, made when it has none yet.
std::shared_ptr<XmlNodeState> StateOf(xmlNodePtr node, const std::shared_ptr<DocCore>& core) {
    if (node == nullptr) {
        return nullptr;
    }
    if (node->_private != nullptr) {
        auto existing = static_cast<XmlNodeState*>(node->_private)->weak_from_this().lock();
        if (existing) {
            return existing;
        }
    }
    auto state = std::make_shared<XmlNodeState>(node, core);
    node->_private = state.get();
    return state;
}

xmlNodePtr NodeOf(const std::shared_ptr<XmlNodeState>& state) {
    return state ? state->node : nullptr;
}

// Replaces the children of an element (or the content of a leaf node) with text; characters
// a document cannot carry become U+FFFD, so that what is written always parses.
XmlStatus ReplaceText(xmlNodePtr node, const std::string& rawText) {
    const std::string text = XmlCharactersOnly(rawText);
    if (node->type != XML_ELEMENT_NODE && !HoldsOwnText(node)) {
        return kXmlFailed;
    }
    if (node->type != XML_ELEMENT_NODE) {
        xmlNodeSetContent(node, Xml(text));
        return kXmlOk;
    }
    DropChildren(node);
    if (text.empty()) {
        return kXmlOk;
    }
    xmlNodePtr textNode = xmlNewDocText(node->doc, Xml(text));
    if (textNode == nullptr) {
        return kXmlOutOfMemory;
    }
    LinkLastChild(node, textNode);
    return kXmlOk;
}

XmlStatus SetAttributeText(xmlNodePtr node, std::u16string_view name, const std::string& value) {
    if (node == nullptr || node->type != XML_ELEMENT_NODE) {
        return kXmlInvalidArgument;
    }
    const std::string utf8Name = Utf16ToUtf8(name);
    if (!IsValidName(utf8Name)) {
        return kXmlInvalidArgument;
    }
    const std::string safeValue = XmlCharactersOnly(value);
    return xmlSetProp(node, Xml(utf8Name), Xml(safeValue)) != nullptr ? kXmlOk : kXmlOutOfMemory;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// XmlNode

XmlNode::XmlNode() = default;
XmlNode::~XmlNode() = default;
XmlNode::XmlNode(const XmlNode&) = default;
XmlNode& XmlNode::operator=(const XmlNode&) = default;
XmlNode::XmlNode(XmlNode&&) noexcept = default;
XmlNode& XmlNode::operator=(XmlNode&&) noexcept = default;
XmlNode::XmlNode(std::shared_ptr<XmlNodeState> state) : state_(std::move(state)) {}

XmlNode::operator bool() const {
    return NodeOf(state_) != nullptr;
}

bool XmlNode::operator==(const XmlNode& other) const {
    return NodeOf(state_) == NodeOf(other.state_);
}

XmlStatus XmlNode::Type(XmlNodeType* type) const {
    if (FaultDue(XmlCall::kNodeType)) {
        return kXmlFailed;
    }
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr || type == nullptr) {
        return kXmlInvalidArgument;
    }
    switch (node->type) {
        case XML_ELEMENT_NODE:
            *type = XmlNodeType::kElement;
            break;
        case XML_TEXT_NODE:
            *type = XmlNodeType::kText;
            break;
        case XML_PI_NODE:
            *type = XmlNodeType::kProcessingInstruction;
            break;
        case XML_COMMENT_NODE:
            *type = XmlNodeType::kComment;
            break;
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            *type = XmlNodeType::kDocument;
            break;
        default:
            *type = XmlNodeType::kOther;
            break;
    }
    return kXmlOk;
}

std::u16string XmlNode::Name() const {
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr) {
        return {};
    }
    switch (node->type) {
        case XML_TEXT_NODE:
            return u"#text";
        case XML_CDATA_SECTION_NODE:
            return u"#cdata-section";
        case XML_COMMENT_NODE:
            return u"#comment";
        case XML_DOCUMENT_NODE:
        case XML_HTML_DOCUMENT_NODE:
            return u"#document";
        default:
            break;
    }
    std::string name = FromXml(node->name);
    if (node->type == XML_ELEMENT_NODE && node->ns != nullptr && node->ns->prefix != nullptr) {
        name = FromXml(node->ns->prefix) + ":" + name;
    }
    return Utf8ToUtf16(name);
}

std::u16string XmlNode::Text() const {
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr) {
        return {};
    }
    std::string text;
    GatherText(node, &text);
    return Utf8ToUtf16(text);
}

XmlStatus XmlNode::SetText(std::u16string_view text) {
    if (FaultDue(XmlCall::kSetText)) {
        return kXmlFailed;
    }
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr) {
        return kXmlInvalidArgument;
    }
    return ReplaceText(node, Utf16ToUtf8(text));
}

XmlStatus XmlNode::SetTypedValue(std::int32_t value) {
    if (FaultDue(XmlCall::kSetTypedValue)) {
        return kXmlFailed;
    }
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr) {
        return kXmlInvalidArgument;
    }
    return ReplaceText(node, SignedDecimal(value));
}

XmlStatus XmlNode::SetTypedValue(float value) {
    if (FaultDue(XmlCall::kSetTypedValue)) {
        return kXmlFailed;
    }
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr) {
        return kXmlInvalidArgument;
    }
    return ReplaceText(node, FloatText(value));
}

XmlStatus XmlNode::SetAttribute(std::u16string_view name, std::u16string_view value) {
    if (FaultDue(XmlCall::kSetAttribute)) {
        return kXmlFailed;
    }
    return SetAttributeText(NodeOf(state_), name, Utf16ToUtf8(value));
}

XmlStatus XmlNode::SetAttribute(std::u16string_view name, std::int32_t value) {
    if (FaultDue(XmlCall::kSetAttribute)) {
        return kXmlFailed;
    }
    return SetAttributeText(NodeOf(state_), name, SignedDecimal(value));
}

XmlStatus XmlNode::AppendChild(const XmlNode& child) {
    if (FaultDue(XmlCall::kAppendChild)) {
        return kXmlFailed;
    }
    const xmlNodePtr parent = NodeOf(state_);
    const xmlNodePtr node = NodeOf(child.state_);
    if (parent == nullptr || node == nullptr) {
        return kXmlInvalidArgument;
    }
    return LinkChild(parent, node);
}

XmlStatus XmlNode::RemoveChild(const XmlNode& child) {
    if (FaultDue(XmlCall::kRemoveChild)) {
        return kXmlFailed;
    }
    const xmlNodePtr parent = NodeOf(state_);
    const xmlNodePtr node = NodeOf(child.state_);
    if (parent == nullptr || node == nullptr || node->parent != parent ||
        !CanBeAppended(node, parent)) {
        return kXmlInvalidArgument;
    }
    // The child's handle now owns the detached subtree.
    xmlUnlinkNode(node);
    return kXmlOk;
}

bool XmlNode::HasChildNodes() const {
    const xmlNodePtr node = NodeOf(state_);
    return node != nullptr && HasWalkableChildren(node);
}

XmlNode XmlNode::FirstChild() const {
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr || !HasWalkableChildren(node)) {
        return XmlNode();
    }
    return XmlNode(StateOf(node->children, state_->core));
}

XmlNode XmlNode::NextSibling() const {
    const xmlNodePtr node = NodeOf(state_);
    if (node == nullptr || node->next == nullptr || node->parent == nullptr) {
        return XmlNode();
    }
    return XmlNode(StateOf(node->next, state_->core));
}

// ---------------------------------------------------------------------------------------------
// XmlDocument

struct XmlDocument::State {
    std::shared_ptr<DocCore> core;
    std::int32_t parseErrorCode = 0;
    std::string parseErrorReason;

    // Installs a freshly loaded (or, after a failed load, empty) libxml2 document. Handles to
    // nodes of the previous document keep that one alive on their own.
    bool Replace(xmlDocPtr doc) {
        if (doc == nullptr) {
            doc = xmlNewDoc(BAD_CAST "1.0");
        }
        if (doc == nullptr) {
            return false;
        }
        core = std::make_shared<DocCore>(doc);
        return true;
    }
};

XmlDocument::XmlDocument() : state_(std::make_shared<State>()) {}
XmlDocument::~XmlDocument() = default;

std::unique_ptr<XmlDocument> XmlDocument::Create(XmlStatus* status) {
    XmlStatus ignored = kXmlOk;
    XmlStatus& result = status != nullptr ? *status : ignored;
    if (FaultDue(XmlCall::kCreateDocument)) {
        result = kXmlFailed;
        return nullptr;
    }
    EnsureParserReady();
    std::unique_ptr<XmlDocument> document(new XmlDocument());
    if (!document->state_->Replace(nullptr)) {
        result = kXmlOutOfMemory;
        return nullptr;
    }
    result = kXmlOk;
    return document;
}

XmlStatus XmlDocument::AppendDeclaration() {
    if (FaultDue(XmlCall::kAppendDeclaration)) {
        return kXmlFailed;
    }
    xmlDocPtr doc = state_->core->doc;
    if (HasDeclarationNode(doc)) {
        return kXmlOk;
    }
    xmlNodePtr declaration = NewDeclaration(doc);
    if (declaration == nullptr) {
        return kXmlOutOfMemory;
    }
    // The declaration can only stand at the very start of a document.
    LinkFirstChild(reinterpret_cast<xmlNodePtr>(doc), declaration);
    return kXmlOk;
}

XmlNode XmlDocument::CreateElement(std::u16string_view name, XmlStatus* status) {
    XmlStatus ignored = kXmlOk;
    XmlStatus& result = status != nullptr ? *status : ignored;
    if (FaultDue(XmlCall::kCreateElement)) {
        result = kXmlFailed;
        return XmlNode();
    }
    const std::string utf8Name = Utf16ToUtf8(name);
    if (!IsValidName(utf8Name)) {
        result = kXmlInvalidArgument;
        return XmlNode();
    }
    xmlNodePtr element = xmlNewDocNode(state_->core->doc, nullptr, Xml(utf8Name), nullptr);
    if (element == nullptr) {
        result = kXmlOutOfMemory;
        return XmlNode();
    }
    result = kXmlOk;
    return XmlNode(StateOf(element, state_->core));
}

XmlStatus XmlDocument::AppendChild(const XmlNode& node) {
    if (FaultDue(XmlCall::kAppendChild)) {
        return kXmlFailed;
    }
    const xmlNodePtr child = NodeOf(node.state_);
    if (child == nullptr) {
        return kXmlInvalidArgument;
    }
    return LinkChild(reinterpret_cast<xmlNodePtr>(state_->core->doc), child);
}

XmlStatus XmlDocument::ParseErrorCode(std::int32_t* code) const {
    if (FaultDue(XmlCall::kParseErrorCode)) {
        return kXmlFailed;
    }
    if (code == nullptr) {
        return kXmlInvalidArgument;
    }
    *code = state_->parseErrorCode;
    return kXmlOk;
}

std::string XmlDocument::ParseErrorReason() const {
    return state_->parseErrorReason;
}

XmlStatus XmlDocument::WholeText(std::u16string* text) const {
    if (FaultDue(XmlCall::kWholeText)) {
        return kXmlFailed;
    }
    if (text == nullptr) {
        return kXmlInvalidArgument;
    }
    std::string utf8;
    if (!Serialise(state_->core->doc, &utf8)) {
        return kXmlFailed;
    }
    *text = Utf8ToUtf16(utf8);
    return kXmlOk;
}

XmlStatus XmlDocument::Save(const std::string& path) const {
    if (FaultDue(XmlCall::kSave)) {
        return kXmlFailed;
    }
    std::string utf8;
    if (!Serialise(state_->core->doc, &utf8)) {
        return kXmlFailed;
    }
    return WritePrivateFile(path, utf8) ? kXmlOk : kXmlFailed;
}

namespace {

// Puts a parse result into the document state; the declaration of the input (if it had one)
// becomes the document's declaration node, as for a built document.
XmlStatus Adopt(ParseResult parsed, bool hadDeclaration, std::shared_ptr<DocCore>* core,
                std::int32_t* code, std::string* reason) {
    *code = parsed.code;
    *reason = parsed.reason;
    xmlDocPtr doc = parsed.doc;
    if (doc == nullptr) {
        doc = xmlNewDoc(BAD_CAST "1.0");
    } else if (hadDeclaration) {
        xmlNodePtr declaration = NewDeclaration(doc);
        if (declaration != nullptr) {
            LinkFirstChild(reinterpret_cast<xmlNodePtr>(doc), declaration);
        }
    }
    if (doc != nullptr) {
        *core = std::make_shared<DocCore>(doc);
    }
    return parsed.doc != nullptr ? kXmlOk : kXmlParseFailed;
}

}  // namespace

XmlStatus XmlDocument::LoadBytes(std::string_view bytes) {
    if (FaultDue(XmlCall::kLoad)) {
        return kXmlFailed;
    }
    return Adopt(Parse(bytes, nullptr), BytesStartWithDeclaration(bytes), &state_->core,
                 &state_->parseErrorCode, &state_->parseErrorReason);
}

XmlStatus XmlDocument::LoadString(std::u16string_view text) {
    if (FaultDue(XmlCall::kLoad)) {
        return kXmlFailed;
    }
    // The text is UTF-16 already; a declaration that names a byte encoding contradicts it, and
    // a strict DOM refuses such a document instead of guessing.
    const std::string declared = DeclaredEncoding(text);
    if (!NamesUtf16(declared)) {
        ParseResult refused;
        refused.code = XML_ERR_UNSUPPORTED_ENCODING;
        refused.reason =
            "Switching from UTF-16 text to the declared encoding " + declared + " is not supported";
        return Adopt(std::move(refused), false, &state_->core, &state_->parseErrorCode,
                     &state_->parseErrorReason);
    }
    const bool hadDeclaration = StartsWithDeclaration(SkipBom(text));
    return Adopt(Parse(LittleEndianBytes(text), "UTF-16LE"), hadDeclaration, &state_->core,
                 &state_->parseErrorCode, &state_->parseErrorReason);
}

XmlNode XmlDocument::AsNode() {
    return XmlNode(StateOf(reinterpret_cast<xmlNodePtr>(state_->core->doc), state_->core));
}

XmlNode XmlDocument::DocumentElement() {
    xmlNodePtr root = DocumentElementOf(reinterpret_cast<xmlNodePtr>(state_->core->doc));
    return XmlNode(StateOf(root, state_->core));
}

}  // namespace nvse::platform
