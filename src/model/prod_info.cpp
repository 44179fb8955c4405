/*
 * Keeps the product description a report carries: a numeric ID, product and sub-product names,
 * version, release, program directory and data directory, all held as text fields and read back as
 * C strings. Defaults are "Unknown", "1" and "1", with both directories set to the working
 * directory. SetProdInfo replaces everything at once and falls back to those same defaults, while
 * the single setters store exactly what they are given. AddInfo2Xml turns the six texts into a
 * "ProductInfo" element, and BuildProdID derives a checksum from a name without storing it.
 */
#include <new>
#include <string>

#include "NVSendError20/NVSendError20.h"
#include "notice/notifier.h"
#include "platform/files/paths.h"
#include "platform/xml/xml_dom.h"
#include "xml/xml_builders.h"

namespace {

// No application object names the host here, so the product is unknown until the host says.
constexpr const char* kDefaultProductName = "Unknown";
constexpr const char* kDefaultVersion = "1";
constexpr const char* kDefaultRelease = "1";

// One descriptor for the class, returned by both GetRuntimeClass and GetThisClass, so an instance
// and the class itself give the same address.
const RuntimeClassInfo kProdInfoClass{"ProdInfo", 0xFFFF, nullptr};

bool IsEmpty(const char* text) {
    return text == nullptr || *text == '\0';
}

// Null and the empty string both take the fallback.
const char* OrDefault(const char* text, const char* fallback) {
    return IsEmpty(text) ? fallback : text;
}

}  // namespace

// Both directories are the working directory at the moment of construction, read once and copied
// into each.
ProdInfo::ProdInfo()
    : m_productId(0),
      m_productName(kDefaultProductName),
      m_productVersion(kDefaultVersion),
      m_productRelease(kDefaultRelease) {
    const std::string currentDirectory = nvse::platform::CurrentDirectory();
    m_programDir.Assign(currentDirectory.c_str());
    m_dataDir.Assign(currentDirectory.c_str());
}

// m_productId is given a value before the assignment; the assignment then copies all seven fields,
// the ID included.
ProdInfo::ProdInfo(const ProdInfo& other) : m_productId(0) {
    *this = other;
}

ProdInfo::~ProdInfo() = default;

ProdInfo& ProdInfo::operator=(const ProdInfo& other) {
    if (this == &other) {
        return *this;
    }
    m_productId = other.m_productId;
    m_productName = other.m_productName;
    m_subProductName = other.m_subProductName;
    m_productVersion = other.m_productVersion;
    m_productRelease = other.m_productRelease;
    m_programDir = other.m_programDir;
    m_dataDir = other.m_dataDir;
    return *this;
}

ProdInfo& ProdInfo::SetProdInfo(const ProdInfo& other) {
    return *this = other;
}

// Every text is replaced, and a null or empty one takes its default. For example,
// SetProdInfo(nullptr, "", "2.0", nullptr, nullptr, "/data", 0) leaves the name "Unknown", the
// sub-product empty, the version "2.0", the release "1", the program directory as the working
// directory, the data directory as "/data" and the ID as it was.
ProdInfo& ProdInfo::SetProdInfo(const char* productName, const char* subProductName,
                                const char* productVersion, const char* productRelease,
                                const char* programDir, const char* dataDir,
                                std::uint32_t productId) {
    const std::string currentDirectory = nvse::platform::CurrentDirectory();
    // Copies first: any text may point into one of this object's own fields.
    const std::string name = OrDefault(productName, kDefaultProductName);
    const std::string subName = OrDefault(subProductName, "");
    const std::string version = OrDefault(productVersion, kDefaultVersion);
    const std::string release = OrDefault(productRelease, kDefaultRelease);
    const std::string program = OrDefault(programDir, currentDirectory.c_str());
    const std::string data = OrDefault(dataDir, currentDirectory.c_str());
    m_productName.Assign(name.c_str());
    m_subProductName.Assign(subName.c_str());
    m_productVersion.Assign(version.c_str());
    m_productRelease.Assign(release.c_str());
    m_programDir.Assign(program.c_str());
    m_dataDir.Assign(data.c_str());
    // An ID of 0 means keep the current one, so this call never sets the ID to 0; SetProdID can.
    if (productId != 0) {
        m_productId = productId;
    }
    return *this;
}

// The single setters store the text as given, with no default for null or empty.
const char* ProdInfo::SetProdName(const char* text) {
    return m_productName.Assign(text);
}
const char* ProdInfo::SetSubProdName(const char* text) {
    return m_subProductName.Assign(text);
}
const char* ProdInfo::SetProdVersion(const char* text) {
    return m_productVersion.Assign(text);
}
const char* ProdInfo::SetProdRelease(const char* text) {
    return m_productRelease.Assign(text);
}
const char* ProdInfo::SetProgDir(const char* text) {
    return m_programDir.Assign(text);
}
const char* ProdInfo::SetDataDir(const char* text) {
    return m_dataDir.Assign(text);
}
void ProdInfo::SetProdID(std::uint32_t id) {
    m_productId = id;
}

std::uint32_t ProdInfo::GetProdID() const {
    return m_productId;
}
const char* ProdInfo::GetProdName() const {
    return m_productName.c_str();
}
const char* ProdInfo::GetSubProdName() const {
    return m_subProductName.c_str();
}
const char* ProdInfo::GetProdVersion() const {
    return m_productVersion.c_str();
}
const char* ProdInfo::GetProdRelease() const {
    return m_productRelease.c_str();
}
const char* ProdInfo::GetProgDir() const {
    return m_programDir.c_str();
}
const char* ProdInfo::GetDataDir() const {
    return m_dataDir.c_str();
}

const RuntimeClassInfo* ProdInfo::GetRuntimeClass() const {
    return &kProdInfoClass;
}
const RuntimeClassInfo* ProdInfo::GetThisClass() {
    return &kProdInfoClass;
}
// Returns null instead of throwing when allocation fails.
ProdInfo* ProdInfo::CreateObject() {
    return new (std::nothrow) ProdInfo();
}

// A failure to create the element shows "Com Error" and returns the null element. Children are
// added in the table's order, which puts SubProductName third, after ProductVersion.
nvse::platform::XmlNode ProdInfo::AddInfo2Xml(nvse::platform::XmlDocument& document) {
    using nvse::platform::XmlNode;
    XmlNode element = nvse::CreateXmlNode(document, nvse::XmlNodeType::kElement, "ProductInfo");
    if (!element) {
        nvse::ShowComError();
        return element;
    }
    const struct {
        const char* name;
        const char* value;
    } children[] = {
        {"ProductName", GetProdName()},       {"ProductVersion", GetProdVersion()},
        {"SubProductName", GetSubProdName()}, {"ProductRelease", GetProdRelease()},
        {"ProductDir", GetProgDir()},         {"ProductDataDir", GetDataDir()},
    };
    // The first failing child ends the loop: later children are left out and the partial element
    // is still returned.
    for (const auto& child : children) {
        // A failing builder has shown the box already; the element keeps what it has.
        if (nvse::AddXmlTextElement(child.name, child.value, element, document) != 0) {
            break;
        }
    }
    return element;
}

// Adds each byte, read as signed 8-bit, times its zero-based position, in wrapping 32-bit
// arithmetic, so the first byte never counts. For "Unknown" this gives 110×1 + 107×2 + 110×3 +
// 111×4 + 119×5 + 110×6 = 2353. Null text uses the stored product name, and the result is not
// stored in m_productId.
std::uint32_t ProdInfo::BuildProdID(const char* text) const {
    const char* source = text != nullptr ? text : GetProdName();
    std::uint32_t sum = 0;
    for (std::uint32_t position = 0; source[position] != '\0'; ++position) {
        const auto value = static_cast<std::int32_t>(static_cast<signed char>(source[position]));
        sum += static_cast<std::uint32_t>(value) * position;
    }
    return sum;
}
