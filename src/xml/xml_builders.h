// The element builders every report document is made with, the document saver, and the
// rule that a failing value builder shows the "Com Error" box itself.
#ifndef NVSE_XML_XML_BUILDERS_H_
#define NVSE_XML_XML_BUILDERS_H_

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "platform/xml/xml_dom.h"

namespace nvse {

using platform::XmlDocument;
using platform::XmlNode;
using platform::XmlNodeType;
using platform::XmlStatus;

// Makes an unattached node of the given type (elements only) named after the 8-bit name.
// Null on failure, with the DOM's status in *status when given; shows nothing.
XmlNode CreateXmlNode(XmlDocument& document, XmlNodeType type, const char* name,
                      XmlStatus* status = nullptr);

// Appends child to parent and on success drops the caller's reference (child becomes null).
// 1 without doing anything when either is null; a failure leaves child as it was and shows
// nothing.
XmlStatus AppendXmlChild(XmlNode& parent, XmlNode& child);

// Value builders: make the element, give it its value, append it to parent. The first failing
// step shows "Com Error" and ends the builder with its status; parent is then left unchanged.
XmlStatus AddXmlTextElement(const char* name, const char* text, XmlNode& parent,
                            XmlDocument& document);
XmlStatus AddXmlWideTextElement(const char* name, std::u16string_view text, XmlNode& parent,
                                XmlDocument& document);
// The value as a typed signed 32-bit integer (so 0x80004005 reads -2147467259).
XmlStatus AddXmlNumElement(const char* name, std::int32_t value, XmlNode& parent,
                           XmlDocument& document);
// The unsigned 64-bit value in decimal: a figure that can pass 32 bits is written whole (for
// values below 2^31 the text is that of AddXmlNumElement).
XmlStatus AddXmlNum64Element(const char* name, std::uint64_t value, XmlNode& parent,
                             XmlDocument& document);
XmlStatus AddXmlFloatElement(const char* name, float value, XmlNode& parent, XmlDocument& document);
// "0x%08x" of low; high is accepted and not used.
XmlStatus AddXmlHexElement(const char* name, std::uint32_t low, std::uint32_t high, XmlNode& parent,
                           XmlDocument& document);
// "0x" and the address in upper-case hexadecimal, as many digits as a pointer has.
XmlStatus AddXmlPtrElement(const char* name, const void* address, XmlNode& parent,
                           XmlDocument& document);

// Makes document with its XML declaration when none is held. A document that cannot be made
// shows the box and fails; a missing declaration shows the box and the document is kept
// without it.
XmlStatus CreateXmlDocument(std::unique_ptr<XmlDocument>& document);

// Makes the unattached element named name when node is still null; the DOM's status when it
// cannot (nothing shown).
XmlStatus CreateRootElement(XmlDocument& document, XmlNode& node, const char* name);

// The payload document and its "UploadData" root, each made when missing. Every failure has
// shown the box once; its status is returned.
XmlStatus CreatePayloadRoot(std::unique_ptr<XmlDocument>& document, std::unique_ptr<XmlNode>& root);

// Saves the document to path and releases it (document becomes null) whether or not the save
// succeeded; returns the save's status. A null document: 0, nothing written.
XmlStatus SaveXmlDocument(std::unique_ptr<XmlDocument>& document, const std::string& path);

}  // namespace nvse

#endif  // NVSE_XML_XML_BUILDERS_H_
