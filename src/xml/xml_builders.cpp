/*
 * Wraps the platform XML document so that report code can build a tree of named elements with a
 * few calls. CreatePayloadRoot makes the document on first use along with an "UploadData" root
 * element. Each Add*Element function then creates a child, gives it text or a typed value, and
 * appends it to a parent; 64-bit numbers, hex values and pointers are formatted as text first.
 * SaveXmlDocument writes the document and releases it, so the next build starts a new one.
 * Failures in the Add path and in document creation show the error box and return their status.
 */
#include "xml/xml_builders.h"

#include <cinttypes>
#include <cstdio>

#include "notice/notifier.h"
#include "platform/text/text_codec.h"

namespace nvse {
namespace {

std::u16string WideName(const char* name) {
    // A null name becomes an empty string before conversion.
    return platform::Utf8ToUtf16(name != nullptr ? name : "");
}

// Makes the element, lets setValue give it its value and appends it to parent. Every failure
// shows the box; an element that was made but not appended goes with its last reference.
template <typename SetValue>
XmlStatus AddValueElement(const char* name, XmlNode& parent, XmlDocument& document,
                          SetValue setValue) {
    if (!parent) {
        // A parent with no node is refused before anything is created.
        ShowComError();
        return platform::kXmlInvalidArgument;
    }
    XmlStatus status = platform::kXmlOk;
    XmlNode element = CreateXmlNode(document, XmlNodeType::kElement, name, &status);
    if (!element) {
        ShowComError();
        // If creation failed but left the status at Ok, kXmlFailed is returned, so a failed
        // creation never reads as success.
        return status != platform::kXmlOk ? status : platform::kXmlFailed;
    }
    status = setValue(element);
    if (status != platform::kXmlOk) {
        ShowComError();
        return status;
    }
    status = AppendXmlChild(parent, element);
    if (status != platform::kXmlOk) {
        ShowComError();
        return status;
    }
    return platform::kXmlOk;
}

}  // namespace

XmlNode CreateXmlNode(XmlDocument& document, XmlNodeType type, const char* name,
                      XmlStatus* status) {
    XmlStatus local = platform::kXmlOk;
    // result refers to the caller's status when one is given and to a local otherwise, so the code
    // below writes to one place either way.
    XmlStatus& result = status != nullptr ? *status : local;
    // Only element nodes are made; any other type returns an empty node with invalid-argument.
    if (type != XmlNodeType::kElement) {
        result = platform::kXmlInvalidArgument;
        return XmlNode();
    }
    XmlNode node = document.CreateElement(WideName(name), &result);
    if (!node && result == platform::kXmlOk) {
        result = platform::kXmlFailed;
    }
    return node;
}

XmlStatus AppendXmlChild(XmlNode& parent, XmlNode& child) {
    if (!parent || !child) {
        // If either node is empty, status 1 is returned and nothing is appended.
        return 1;
    }
    const XmlStatus status = parent.AppendChild(child);
    if (status == platform::kXmlOk) {
        // After a successful append the caller's child handle is cleared; appending it again would
        // then hit the empty-node check above.
        child = XmlNode();
    }
    return status;
}

XmlStatus AddXmlTextElement(const char* name, const char* text, XmlNode& parent,
                            XmlDocument& document) {
    const std::u16string wide = platform::Utf8ToUtf16(text != nullptr ? text : "");
    return AddXmlWideTextElement(name, wide, parent, document);
}

XmlStatus AddXmlWideTextElement(const char* name, std::u16string_view text, XmlNode& parent,
                                XmlDocument& document) {
    return AddValueElement(name, parent, document,
                           [text](XmlNode& element) { return element.SetText(text); });
}

XmlStatus AddXmlNumElement(const char* name, std::int32_t value, XmlNode& parent,
                           XmlDocument& document) {
    return AddValueElement(name, parent, document,
                           [value](XmlNode& element) { return element.SetTypedValue(value); });
}

XmlStatus AddXmlNum64Element(const char* name, std::uint64_t value, XmlNode& parent,
                             XmlDocument& document) {
    // 24 bytes hold the 20 digits of the largest uint64 plus the terminator.
    char text[24];
    std::snprintf(text, sizeof text, "%" PRIu64, value);
    return AddXmlTextElement(name, text, parent, document);
}

XmlStatus AddXmlFloatElement(const char* name, float value, XmlNode& parent,
                             XmlDocument& document) {
    return AddValueElement(name, parent, document,
                           [value](XmlNode& element) { return element.SetTypedValue(value); });
}

// Only the low word is written, as eight zero-padded lowercase hex digits: low 0x1A gives
// "0x0000001a"; the high word is not used.
XmlStatus AddXmlHexElement(const char* name, std::uint32_t low, std::uint32_t /*high*/,
                           XmlNode& parent, XmlDocument& document) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%08" PRIx32, low);
    return AddXmlTextElement(name, text, parent, document);
}

XmlStatus AddXmlPtrElement(const char* name, const void* address, XmlNode& parent,
                           XmlDocument& document) {
    // Two hex digits per pointer byte, so on a 64-bit build address 0x1000 gives
    // "0x0000000000001000".
    constexpr int kDigits = static_cast<int>(sizeof(void*) * 2);
    char text[32];
    std::snprintf(text, sizeof text, "0x%0*" PRIXPTR, kDigits,
                  reinterpret_cast<std::uintptr_t>(address));
    return AddXmlTextElement(name, text, parent, document);
}

XmlStatus CreateXmlDocument(std::unique_ptr<XmlDocument>& document) {
    // An existing document is kept, which makes later calls return Ok at once.
    if (document != nullptr) {
        return platform::kXmlOk;
    }
    XmlStatus status = platform::kXmlOk;
    std::unique_ptr<XmlDocument> created = XmlDocument::Create(&status);
    if (created == nullptr) {
        ShowComError();
        return status != platform::kXmlOk ? status : platform::kXmlFailed;
    }
    // A failed declaration shows the box, but the document is still kept and Ok is returned.
    if (created->AppendDeclaration() != platform::kXmlOk) {
        ShowComError();
    }
    document = std::move(created);
    return platform::kXmlOk;
}

XmlStatus CreateRootElement(XmlDocument& document, XmlNode& node, const char* name) {
    // An existing root node is reused as is.
    if (node) {
        return platform::kXmlOk;
    }
    XmlStatus status = platform::kXmlOk;
    node = CreateXmlNode(document, XmlNodeType::kElement, name, &status);
    return node ? platform::kXmlOk : status;
}

XmlStatus CreatePayloadRoot(std::unique_ptr<XmlDocument>& document,
                            std::unique_ptr<XmlNode>& root) {
    XmlStatus status = CreateXmlDocument(document);
    if (status != platform::kXmlOk) {
        return status;
    }
    if (root == nullptr) {
        // The holder is made once; the root element inside it is created only while it is empty.
        root = std::make_unique<XmlNode>();
    }
    if ((status = CreateRootElement(*document, *root, "UploadData")) != platform::kXmlOk) {
        ShowComError();
    }
    return status;
}

XmlStatus SaveXmlDocument(std::unique_ptr<XmlDocument>& document, const std::string& path) {
    if (!document) {
        // With no document there is nothing to save, and that counts as success.
        return platform::kXmlOk;
    }
    const XmlStatus status = document->Save(path);
    // The document is released whatever Save returned, so a failed save cannot be tried again on
    // the same document.
    document.reset();
    return status;
}

}  // namespace nvse
