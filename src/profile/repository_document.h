// One key-value repository in memory: a UTF-16 XML document whose root KeyValueRepository holds
// one IniFile element per INI file (attribute name: the upper-case file name), in it one
// Section per section, in that one Key per key (each with a name attribute), and in the Key one
// Value element whose text is the value.
//
// Elements are found by walking the tree and comparing names (ASCII letters without regard to
// case, like INI names), never through a path expression, so that no character of a name can
// change what a lookup means. An index built by that walk makes a lookup one hash probe; when
// two elements carry the same name, the first one counts.
#ifndef NVSE_PROFILE_REPOSITORY_DOCUMENT_H_
#define NVSE_PROFILE_REPOSITORY_DOCUMENT_H_

#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "platform/xml/xml_tree.h"

namespace Orvane::Utilities {

class RepositoryDocument {
  public:
    // The text of an empty repository.
    static constexpr const char* kEmptyText =
        "<?xml version=\"1.0\" encoding=\"UTF-16\" ?><KeyValueRepository></KeyValueRepository>";

    // Parses the bytes of a repository file. Null (reason in *why) when they are not UTF-16 XML
    // with the root element KeyValueRepository.
    static std::unique_ptr<RepositoryDocument> Parse(std::string_view bytes, std::string* why);
    // An empty repository.
    static std::unique_ptr<RepositoryDocument> Empty();

    bool HasIniFile(std::string_view file) const;
    // The value's text; false when the file, section, key or Value element is missing or the
    // value is empty.
    bool GetValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string* value) const;
    // The key names of a section, or (with no section) the section names of a file, each
    // followed by a zero; false when there is none.
    bool GetKeyNames(std::string_view file, std::string_view section, std::string* list) const;
    bool GetSectionNames(std::string_view file, std::string* list) const;

    // Creates the file, section, key and Value elements that are missing and sets the text.
    bool SetValue(std::string_view file, std::string_view section, std::string_view key,
                  std::string_view value);
    // Creates the file's and the section's elements when missing.
    bool EnsureSection(std::string_view file, std::string_view section);
    bool EnsureIniFile(std::string_view file);
    // Remove the key (the section) with everything in it; false when there was none.
    bool DeleteKey(std::string_view file, std::string_view section, std::string_view key);
    bool DeleteSection(std::string_view file, std::string_view section);

    // The document as UTF-16 XML, comments and declaration included: *pieces one after the
    // other, valid until the next call or change. Sections and keys that have not changed since
    // the last call are taken from that call's text.
    bool Serialize(std::vector<std::string_view>* pieces) const;

    // Upper-case form of a name (ASCII letters only), as IniFile names use it.
    static std::string UpperCase(std::string_view name);
    // The index's form of a name: what the document can hold of it (characters XML cannot
    // carry become U+FFFD, as when it is stored), in upper case.
    static std::string IndexName(std::string_view name);

  private:
    explicit RepositoryDocument(std::unique_ptr<nvse::platform::XmlTree> tree);

    void BuildIndex();
    void IndexFile(nvse::platform::XmlElement file);
    void IndexSection(const std::string& fileKey, nvse::platform::XmlElement section);
    void Forget(const std::string& prefix);
    nvse::platform::XmlElement Find(const std::string& indexKey) const;
    nvse::platform::XmlElement Child(nvse::platform::XmlElement parent, const char* element,
                                     std::string_view name, const std::string& indexKey);
    nvse::platform::XmlElement ValueElement(nvse::platform::XmlElement key) const;
    bool Names(nvse::platform::XmlElement parent, const char* element,
               const std::string& indexPrefix, std::string* list) const;

    std::unique_ptr<nvse::platform::XmlTree> tree_;
    // "FILE", "FILE\0SECTION" and "FILE\0SECTION\0KEY" in upper case -> their element.
    std::unordered_map<std::string, nvse::platform::XmlElement> index_;
    // The written text of each Section and Key (depths 2 and 3) that has not changed since the
    // last write.
    mutable nvse::platform::XmlFragmentCache texts_{2, 3};
};

}  // namespace Orvane::Utilities

#endif  // NVSE_PROFILE_REPOSITORY_DOCUMENT_H_
