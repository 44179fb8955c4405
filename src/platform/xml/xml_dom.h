// A small DOM over libxml2 with the operations the report builders and the response parser
// use. Values cross this boundary as UTF-16; statuses are 0 for success and negative for a
// failing call. External entities and DTDs are never loaded.
#ifndef NVSE_PLATFORM_XML_XML_DOM_H_
#define NVSE_PLATFORM_XML_XML_DOM_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

namespace nvse::platform {

using XmlStatus = std::int32_t;

inline constexpr XmlStatus kXmlOk = 0;
inline constexpr XmlStatus kXmlFailed = static_cast<XmlStatus>(0x80004005u);
inline constexpr XmlStatus kXmlOutOfMemory = static_cast<XmlStatus>(0x8007000Eu);
inline constexpr XmlStatus kXmlInvalidArgument = static_cast<XmlStatus>(0x80070057u);
// Result of a load whose text is not well-formed XML.
inline constexpr XmlStatus kXmlParseFailed = static_cast<XmlStatus>(0xC00CE558u);

enum class XmlNodeType {
    kElement = 1,
    kText = 3,
    kProcessingInstruction = 7,
    kComment = 8,
    kDocument = 9,
    kOther = 0
};

// DOM calls that a test can make fail (see InjectXmlFault).
enum class XmlCall {
    kCreateDocument,
    kAppendDeclaration,
    kCreateElement,
    kSetText,
    kSetTypedValue,
    kSetAttribute,
    kAppendChild,
    kRemoveChild,
    kParseErrorCode,
    kWholeText,
    kSave,
    kLoad,
    kNodeType,
};

#ifdef NVSE_TEST_HOOKS
// Test builds only: the call of kind `call` that comes after `skip` successful ones fails with
// kXmlFailed, once. ClearXmlFaults() forgets every pending fault.
void InjectXmlFault(XmlCall call, int skip = 0);
void ClearXmlFaults();
#endif

class XmlDocument;
struct XmlNodeState;

// A reference to a node. Copies refer to the same node. A node that is not attached to a
// document tree is freed when its last reference goes.
class XmlNode {
  public:
    XmlNode();
    ~XmlNode();
    XmlNode(const XmlNode&);
    XmlNode& operator=(const XmlNode&);
    XmlNode(XmlNode&&) noexcept;
    XmlNode& operator=(XmlNode&&) noexcept;

    explicit operator bool() const;
    bool operator==(const XmlNode& other) const;

    XmlStatus Type(XmlNodeType* type) const;
    std::u16string Name() const;
    // Text content of the node and its descendants (entity references are never expanded).
    std::u16string Text() const;

    XmlStatus SetText(std::u16string_view text);
    // Typed values: the text becomes the value's canonical form ("-2147467259", "9.11").
    XmlStatus SetTypedValue(std::int32_t value);
    XmlStatus SetTypedValue(float value);
    XmlStatus SetAttribute(std::u16string_view name, std::u16string_view value);
    XmlStatus SetAttribute(std::u16string_view name, std::int32_t value);

    // Appends child (detached first if it hangs elsewhere). The child reference stays valid.
    // Refused (kXmlInvalidArgument) for a node of another document, a null node or one that
    // would become its own ancestor.
    XmlStatus AppendChild(const XmlNode& child);
    XmlStatus RemoveChild(const XmlNode& child);

    bool HasChildNodes() const;
    XmlNode FirstChild() const;
    XmlNode NextSibling() const;

  private:
    friend class XmlDocument;
    explicit XmlNode(std::shared_ptr<XmlNodeState> state);
    std::shared_ptr<XmlNodeState> state_;
};

class XmlDocument {
  public:
    // Creates an empty document; null (with status) when that fails.
    static std::unique_ptr<XmlDocument> Create(XmlStatus* status);
    ~XmlDocument();
    XmlDocument(const XmlDocument&) = delete;
    XmlDocument& operator=(const XmlDocument&) = delete;

    // Adds the declaration <?xml version="1.0"?> (no encoding, no standalone).
    XmlStatus AppendDeclaration();
    XmlNode CreateElement(std::u16string_view name, XmlStatus* status);
    // Makes node the document element (kXmlFailed when the document has another one).
    XmlStatus AppendChild(const XmlNode& node);
    // 0 when the last load succeeded or nothing was loaded; otherwise the parser's error number.
    XmlStatus ParseErrorCode(std::int32_t* code) const;
    std::string ParseErrorReason() const;
    // The whole document as text: the declaration (when there is one), then the elements.
    XmlStatus WholeText(std::u16string* text) const;
    // Saves as UTF-8 to path, creating the file 0600 without following a link at path.
    XmlStatus Save(const std::string& path) const;

    // Loads bytes, honouring the encoding that the declaration names.
    XmlStatus LoadBytes(std::string_view bytes);
    // Loads a UTF-16 string (a declaration naming another encoding makes this fail).
    XmlStatus LoadString(std::u16string_view text);

    // The document itself as a node, for walking.
    XmlNode AsNode();
    XmlNode DocumentElement();

  private:
    XmlDocument();
    struct State;
    std::shared_ptr<State> state_;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_XML_XML_DOM_H_
