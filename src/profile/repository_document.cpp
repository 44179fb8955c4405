/*
 * Holds one UTF-16 XML key-value repository in memory and answers INI-style reads, writes and
 * deletes against it. Parse or Empty wrap a parsed XmlTree, and the constructor walks it once to
 * fill index_, which maps upper-case names joined by zero bytes to their IniFile, Section and Key
 * elements. After that walk, lookups never search the tree. Every write goes through Child, which
 * returns the indexed element or appends and indexes a new one. Deletes drop index entries and
 * then index the next element of the same name. texts_ is told of a Section or Key change before
 * it is made.
 */
#include "profile/repository_document.h"

#include <utility>
#include <vector>

#include "platform/text/text_codec.h"

namespace Orvane::Utilities {
namespace {

using nvse::platform::XmlElement;
using nvse::platform::XmlTree;

// The element names of the four levels and their name attribute, as IsNamed and Attribute are
// given them.
constexpr const char* kRoot = "KeyValueRepository";
constexpr const char* kIniFile = "IniFile";
constexpr const char* kSection = "Section";
constexpr const char* kKey = "Key";
constexpr const char* kValue = "Value";
constexpr const char* kName = "name";

// "a", "b" -> "A\0B": index keys of the levels below a file.
std::string Join(std::string_view parent, std::string_view name) {
    // Only the child name goes through IndexName; parent must already be an index key, e.g.
    // Join("FILE", "sec") gives "FILE\0SEC".
    std::string key(parent);
    key.push_back('\0');
    key += RepositoryDocument::IndexName(name);
    return key;
}

// The text as UTF-16LE bytes.
std::string Utf16LittleEndian(std::string_view ascii) {
    // Each byte is followed by a zero byte, which is its UTF-16LE code unit only for ASCII text;
    // "<a>" becomes six bytes.
    std::string bytes;
    bytes.reserve(ascii.size() * 2);
    for (const char c : ascii) {
        bytes.push_back(c);
        bytes.push_back('\0');
    }
    return bytes;
}

}  // namespace

// Only a to z change, so bytes of non-ASCII characters pass through as they are and names
// differing only in their case stay distinct.
std::string RepositoryDocument::UpperCase(std::string_view name) {
    std::string upper(name);
    for (char& c : upper) {
        if (c >= 'a' && c <= 'z') {
            c = static_cast<char>(c - 'a' + 'A');
        }
    }
    return upper;
}

// Plain printable ASCII is only upper-cased; a control byte or a byte from 0x7F up sends the whole
// name through XmlCharactersOnly first, so a looked-up name matches the form it takes once stored.
std::string RepositoryDocument::IndexName(std::string_view name) {
    for (const char c : name) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte < 0x20 || byte >= 0x7F) {
            // What the document can hold of the name, as it is stored.
            return UpperCase(nvse::platform::XmlCharactersOnly(name));
        }
    }
    return UpperCase(name);
}

// Private, so documents come only from Parse, which has checked the root; BuildIndex can rely on
// tree_ and its root.
RepositoryDocument::RepositoryDocument(std::unique_ptr<XmlTree> tree) : tree_(std::move(tree)) {
    BuildIndex();
}

std::unique_ptr<RepositoryDocument> RepositoryDocument::Parse(std::string_view bytes,
                                                              std::string* why) {
    // On a parse failure ParseUtf16 has been handed why, and its reason is passed on as it is.
    std::unique_ptr<XmlTree> tree = XmlTree::ParseUtf16(bytes, why);
    if (!tree) {
        return nullptr;
    }
    // Well-formed XML with another root is refused too, so every later Root() is a
    // KeyValueRepository element.
    if (!tree->Root().IsNamed(kRoot)) {
        if (why != nullptr) {
            *why = "the root element is not KeyValueRepository";
        }
        return nullptr;
    }
    // make_unique cannot reach the private constructor, hence the explicit new.
    return std::unique_ptr<RepositoryDocument>(new RepositoryDocument(std::move(tree)));
}

std::unique_ptr<RepositoryDocument> RepositoryDocument::Empty() {
    // kEmptyText is plain ASCII, so byte-by-byte widening gives valid UTF-16LE; with a null why a
    // failure just yields null.
    return Parse(Utf16LittleEndian(kEmptyText), nullptr);
}

void RepositoryDocument::BuildIndex() {
    // Cleared first so the index holds exactly what this walk finds; children of the root not
    // named IniFile are ignored.
    index_.clear();
    for (XmlElement file = tree_->Root().FirstChildElement(); file;
         file = file.NextSiblingElement()) {
        if (file.IsNamed(kIniFile)) {
            IndexFile(file);
        }
    }
}

void RepositoryDocument::IndexFile(XmlElement file) {
    // An IniFile without a name attribute is never indexed, and neither are its sections, so no
    // lookup reaches them.
    const char* name = file.Attribute(kName);
    if (name == nullptr) {
        return;
    }
    const std::string fileKey = IndexName(name);
    // emplace keeps an existing entry, so of IniFile elements named "a" and "A" (both "A") only
    // the first is indexed, with its sections.
    if (!index_.emplace(fileKey, file).second) {
        return;  // a later IniFile of the same name is not read
    }
    for (XmlElement section = file.FirstChildElement(); section;
         section = section.NextSiblingElement()) {
        if (section.IsNamed(kSection)) {
            IndexSection(fileKey, section);
        }
    }
}

void RepositoryDocument::IndexSection(const std::string& fileKey, XmlElement section) {
    const char* name = section.Attribute(kName);
    if (name == nullptr) {
        return;
    }
    const std::string sectionKey = Join(fileKey, name);
    // A later Section of the same name is skipped along with all its keys; DeleteSection indexes
    // it once the first is gone.
    if (!index_.emplace(sectionKey, section).second) {
        return;
    }
    for (XmlElement key = section.FirstChildElement(); key; key = key.NextSiblingElement()) {
        // Non-Key children and unnamed Keys are skipped; emplace again keeps the first Key of a
        // repeated name.
        const char* keyName = key.IsNamed(kKey) ? key.Attribute(kName) : nullptr;
        if (keyName != nullptr) {
            index_.emplace(Join(sectionKey, keyName), key);
        }
    }
}

XmlElement RepositoryDocument::Find(const std::string& indexKey) const {
    const auto found = index_.find(indexKey);
    // A default XmlElement, which tests false, stands for not found, and callers test it that way.
    return found == index_.end() ? XmlElement() : found->second;
}

XmlElement RepositoryDocument::ValueElement(XmlElement key) const {
    // Only the first Value child counts; a Key without one yields the empty element.
    for (XmlElement child = key.FirstChildElement(); child; child = child.NextSiblingElement()) {
        if (child.IsNamed(kValue)) {
            return child;
        }
    }
    return {};
}

bool RepositoryDocument::HasIniFile(std::string_view file) const {
    return static_cast<bool>(Find(IndexName(file)));
}

bool RepositoryDocument::GetValue(std::string_view file, std::string_view section,
                                  std::string_view key, std::string* value) const {
    // For ("game.ini", "Main", "w") the key looked up is "GAME.INI\0MAIN\0W".
    const XmlElement keyElement = Find(Join(Join(IndexName(file), section), key));
    const XmlElement valueElement = keyElement ? ValueElement(keyElement) : XmlElement();
    if (!valueElement) {
        return false;
    }
    *value = valueElement.Text();
    // An empty Value returns false like a missing one, but *value has then been set to the empty
    // text.
    return !value->empty();
}

bool RepositoryDocument::Names(XmlElement parent, const char* element,
                               const std::string& indexPrefix, std::string* list) const {
    // Cleared even when parent is missing, so a false return always leaves an empty list.
    list->clear();
    if (!parent) {
        return false;
    }
    for (XmlElement child = parent.FirstChildElement(); child; child = child.NextSiblingElement()) {
        const char* name = child.IsNamed(element) ? child.Attribute(kName) : nullptr;
        // Only the element that lookups find: a repeated name is listed once.
        if (name == nullptr || name[0] == '\0' || !(Find(Join(indexPrefix, name)) == child)) {
            continue;
        }
        // Names go in as stored, not in index form, each followed by a zero: Keys "a" and "B" give
        // "a\0B\0".
        list->append(name);
        list->push_back('\0');
    }
    // False only when no child qualified; empty names never do.
    return !list->empty();
}

bool RepositoryDocument::GetKeyNames(std::string_view file, std::string_view section,
                                     std::string* list) const {
    const std::string sectionKey = Join(IndexName(file), section);
    // The section's own index key is the prefix, so Names can check each child against the entry
    // lookups use.
    return Names(Find(sectionKey), kKey, sectionKey, list);
}

bool RepositoryDocument::GetSectionNames(std::string_view file, std::string* list) const {
    const std::string fileKey = IndexName(file);
    return Names(Find(fileKey), kSection, fileKey, list);
}

XmlElement RepositoryDocument::Child(XmlElement parent, const char* element, std::string_view name,
                                     const std::string& indexKey) {
    if (XmlElement existing = Find(indexKey)) {
        return existing;
    }
    XmlElement child = parent.AppendChild(element);
    if (!child || !child.SetAttribute(kName, name)) {
        return {};
    }
    index_.emplace(indexKey, child);
    return child;
}

bool RepositoryDocument::EnsureIniFile(std::string_view file) {
    const std::string fileKey = IndexName(file);
    // The IniFile's name attribute is the upper-cased index form, while sections and keys keep the
    // caller's spelling.
    return static_cast<bool>(Child(tree_->Root(), kIniFile, fileKey, fileKey));
}

bool RepositoryDocument::EnsureSection(std::string_view file, std::string_view section) {
    const std::string fileKey = IndexName(file);
    const XmlElement fileElement = Child(tree_->Root(), kIniFile, fileKey, fileKey);
    // The file element is created first, even when the section then cannot be.
    return fileElement && Child(fileElement, kSection, section, Join(fileKey, section));
}

bool RepositoryDocument::SetValue(std::string_view file, std::string_view section,
                                  std::string_view key, std::string_view value) {
    const std::string fileKey = IndexName(file);
    const std::string sectionKey = Join(fileKey, section);
    const XmlElement fileElement = Child(tree_->Root(), kIniFile, fileKey, fileKey);
    const XmlElement sectionElement =
        fileElement ? Child(fileElement, kSection, section, sectionKey) : XmlElement();
    if (!sectionElement) {
        return false;
    }
    // Told before a Key may be appended, since that changes the section's written text.
    texts_.Changed(sectionElement);
    XmlElement keyElement = Child(sectionElement, kKey, key, Join(sectionKey, key));
    if (!keyElement) {
        return false;
    }
    // The Key is marked even when only its value text changes.
    texts_.Changed(keyElement);
    XmlElement valueElement = ValueElement(keyElement);
    if (!valueElement) {
        // A Key without a Value child gets one, which ValueElement then finds on later reads.
        valueElement = keyElement.AppendChild(kValue);
    }
    // On failure here the file, section and key elements created above stay in place.
    return valueElement && valueElement.SetText(value);
}

// Drops prefix and every key that continues with a zero byte after it: Forget("F\0S") removes
// "F\0S" and "F\0S\0K" but keeps "F\0SX". An unordered_map offers no prefix range, so the whole
// map is scanned.
void RepositoryDocument::Forget(const std::string& prefix) {
    for (auto entry = index_.begin(); entry != index_.end();) {
        const std::string& indexKey = entry->first;
        const bool below = indexKey.size() > prefix.size() &&
                           indexKey.compare(0, prefix.size(), prefix) == 0 &&
                           indexKey[prefix.size()] == '\0';
        // erase returns the entry after the removed one, keeping the loop valid.
        entry = (indexKey == prefix || below) ? index_.erase(entry) : std::next(entry);
    }
}

bool RepositoryDocument::DeleteKey(std::string_view file, std::string_view section,
                                   std::string_view key) {
    const std::string sectionKey = Join(IndexName(file), section);
    const std::string keyIndex = Join(sectionKey, key);
    XmlElement keyElement = Find(keyIndex);
    if (!keyElement) {
        return false;
    }
    // The entry goes before the element is removed, so none is left naming a removed element.
    index_.erase(keyIndex);
    // texts_ hears of the removal while the element is still in the tree.
    texts_.Removing(keyElement);
    keyElement.Remove();
    // A later Key element of the same name now counts.
    const std::string upperKey = IndexName(key);
    // The removed Key is no longer a child, so the first remaining Key whose index form matches
    // takes the entry.
    for (XmlElement other = Find(sectionKey).FirstChildElement(); other;
         other = other.NextSiblingElement()) {
        const char* name = other.IsNamed(kKey) ? other.Attribute(kName) : nullptr;
        if (name != nullptr && IndexName(name) == upperKey) {
            index_.emplace(keyIndex, other);
            break;
        }
    }
    return true;
}

bool RepositoryDocument::DeleteSection(std::string_view file, std::string_view section) {
    const std::string fileKey = IndexName(file);
    const std::string sectionKey = Join(fileKey, section);
    XmlElement sectionElement = Find(sectionKey);
    if (!sectionElement) {
        return false;
    }
    // Removes the section's entry and all its keys' entries in one pass.
    Forget(sectionKey);
    texts_.Removing(sectionElement);
    sectionElement.Remove();
    // A later Section element of the same name now counts.
    const std::string upperSection = IndexName(section);
    for (XmlElement other = Find(fileKey).FirstChildElement(); other;
         other = other.NextSiblingElement()) {
        const char* name = other.IsNamed(kSection) ? other.Attribute(kName) : nullptr;
        if (name != nullptr && IndexName(name) == upperSection) {
            // IndexSection indexes the promoted section together with its own keys, first-wins as
            // when the document was loaded.
            IndexSection(fileKey, other);
            break;
        }
    }
    return true;
}

bool RepositoryDocument::Serialize(std::vector<std::string_view>* pieces) const {
    // texts_ is mutable so that this const call can refill it with the text written now.
    return tree_->SerializeUtf16(pieces, &texts_);
}

}  // namespace Orvane::Utilities
