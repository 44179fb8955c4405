// An editable XML tree for settings files that people may also edit by hand: it loads UTF-16
// XML only, keeps comments, processing instructions and the declaration, and writes UTF-16
// XML again, laid out with one element per line. Names and texts cross this boundary as UTF-8. No
// DTD is loaded, no entity is expanded and nothing is fetched from the network.
#ifndef NVSE_PLATFORM_XML_XML_TREE_H_
#define NVSE_PLATFORM_XML_XML_TREE_H_

#include <deque>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace nvse::platform {

// A reference to one element of an XmlTree; valid while the element is in the tree.
class XmlElement {
  public:
    XmlElement() = default;
    explicit operator bool() const { return node_ != nullptr; }
    bool operator==(const XmlElement& other) const = default;

    // True when the element's name is name.
    bool IsNamed(std::string_view name) const;
    // The value of attribute name; null when the element has no such attribute. The pointer
    // stays valid until the attribute changes.
    const char* Attribute(const char* name) const;
    // The element's whole text (its text and that of its descendants).
    std::string Text() const;

    XmlElement FirstChildElement() const;
    XmlElement NextSiblingElement() const;

    // Appends a new child element; a null element when that fails.
    XmlElement AppendChild(const char* name);
    // Characters that XML cannot carry become U+FFFD. False when the change fails.
    bool SetAttribute(const char* name, std::string_view value);
    bool SetText(std::string_view text);
    // Takes the element (and all below it) out of the tree and frees it.
    void Remove();

  private:
    friend class XmlTree;
    friend class XmlFragmentCache;
    explicit XmlElement(void* node) : node_(node) {}
    void* node_ = nullptr;
};

// The written text (UTF-16LE) of the elements of some depths (the root is depth 0), kept from
// one write of a tree to the next so that elements that have not changed are not walked again.
// The owner tells the cache of every element that changes (a child added, an attribute or text
// set) and of every element before it is removed.
class XmlFragmentCache {
  public:
    // Keeps the elements of the depths from shallowest to deepest.
    XmlFragmentCache(std::size_t shallowest, std::size_t deepest)
        : shallowest_(shallowest), deepest_(deepest) {}

    bool Keeps(std::size_t depth) const { return depth >= shallowest_ && depth <= deepest_; }
    const std::string* Find(const void* element) const;
    // The text as kept; it stays where it is until the element is forgotten.
    const std::string& Keep(const void* element, std::string text);
    // Forgets the element and every element it lies in.
    void Changed(XmlElement element);
    // Forgets the element, every element it lies in and every element in it.
    void Removing(XmlElement element);
    void Clear();

  private:
    std::size_t shallowest_;
    std::size_t deepest_;
    std::unordered_map<const void*, std::string> texts_;
};

class XmlTree {
  public:
    ~XmlTree();
    XmlTree(const XmlTree&) = delete;
    XmlTree& operator=(const XmlTree&) = delete;

    // Parses a UTF-16 document (with or without a byte order mark). Null (reason in *why) when
    // the bytes are not UTF-16, not well-formed, declare another encoding, carry a document
    // type declaration, or have no root element.
    static std::unique_ptr<XmlTree> ParseUtf16(std::string_view bytes, std::string* why);

    XmlElement Root() const;

    // The document as UTF-16 (little-endian with a byte order mark): the declaration (naming
    // UTF-16), then every node, comments and processing instructions included, elements that
    // hold no text laid out one per line and indented. The text is *pieces one after the
    // other; they stay valid until the next call, a change of the tree or of the cache. With a
    // cache, the texts of elements of its depths are taken from it when it has them. False when
    // the document cannot be written.
    bool SerializeUtf16(std::vector<std::string_view>* pieces,
                        XmlFragmentCache* cache = nullptr) const;

  private:
    explicit XmlTree(void* document) : document_(document) {}
    void* document_ = nullptr;
    mutable std::string scratch_;            // UTF-8 text not yet moved to the result
    mutable std::deque<std::string> store_;  // the fresh UTF-16 runs of the last result
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_XML_XML_TREE_H_
