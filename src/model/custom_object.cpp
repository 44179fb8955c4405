#include <cstdio>
#include <cstring>

#include "NVSendError20/NVSendError20.h"

namespace {

const char* OrEmpty(const char* text) {
    return text != nullptr ? text : "";
}

// "%d": the value as a signed 32-bit decimal, so 4294967295 reads -1.
std::string DecimalText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%d", static_cast<int>(static_cast<std::int32_t>(value)));
    return text;
}

// "%#x": lower-case hexadecimal with "0x", except that 0 is plain "0".
std::string HexText(std::uint32_t value) {
    char text[16];
    std::snprintf(text, sizeof text, "%#x", static_cast<unsigned int>(value));
    return text;
}

}  // namespace

// ---------------------------------------------------------------------------------------------
// CustomObject

CustomObject::CustomObject() = default;

// A list keeps plain copies of its fields, so a copy must keep the value's text as well as the
// description; otherwise every field added to a list would lose its value.
CustomObject::CustomObject(const CustomObject& other) : m_description(other.m_description) {
    SetStrData(other.GetStrData());
}

CustomObject::~CustomObject() = default;

const CustomObject& CustomObject::operator=(const CustomObject& other) {
    if (this == &other) {
        return *this;
    }
    SetDescription(other.GetDescr());
    if (other.GetStrData() == nullptr) {
        // The source has no value; keeping ours would make the two differ after assignment.
        m_strData.reset();
        m_strCapacity = 0;
        return *this;
    }
    SetStrData(other.GetStrData());
    return *this;
}

int CustomObject::operator==(const CustomObject& other) const {
    const bool sameText = std::strcmp(OrEmpty(GetStrData()), OrEmpty(other.GetStrData())) == 0;
    const bool sameDescription = std::strcmp(GetDescr(), other.GetDescr()) == 0;
    return sameText && sameDescription ? 1 : 0;
}

const char* CustomObject::GetStrData() const {
    return m_strData.get();
}

// Null or empty text is ignored. A stored text at least as long as the new one lends its buffer;
// otherwise the text goes into a new buffer of its own length. The text may lie in the stored
// buffer itself.
void CustomObject::SetStrData(const char* text) {
    if (text == nullptr || *text == '\0') {
        return;
    }
    const std::size_t length = std::strlen(text);
    if (m_strData != nullptr && std::strlen(m_strData.get()) >= length && m_strCapacity > length) {
        std::memmove(m_strData.get(), text, length + 1);
        return;
    }
    auto fresh = std::make_unique<char[]>(length + 1);
    std::memcpy(fresh.get(), text, length + 1);
    m_strData = std::move(fresh);
    m_strCapacity = length + 1;
}

const char* CustomObject::GetDescr() const {
    return m_description.c_str();
}

int CustomObject::SetDescription(const char* description) {
    m_description.Assign(description);
    return m_description.size() == std::strlen(OrEmpty(description)) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// CustomStrObject: the text is the value.

CustomStrObject::CustomStrObject(const char* data, const char* description) {
    SetDescription(description);
    SetStrData(data);
}

CustomStrObject::CustomStrObject(const CustomStrObject& other) : CustomObject(other) {}

CustomStrObject::~CustomStrObject() = default;

const CustomStrObject& CustomStrObject::operator=(const CustomStrObject& other) {
    CustomObject::operator=(other);
    return *this;
}

const char* CustomStrObject::GetData() const {
    return GetStrData();
}

int CustomStrObject::SetData(const char* data) {
    if (data == nullptr) {
        return 0;
    }
    SetStrData(data);
    return std::strlen(OrEmpty(GetStrData())) == std::strlen(data) ? 1 : 0;
}

// ---------------------------------------------------------------------------------------------
// CustomDWORDObject: a number shown in decimal.

CustomDWORDObject::CustomDWORDObject(std::uint32_t value, const char* description) : m_value(0) {
    SetDescription(description);
    SetData(value);
}

CustomDWORDObject::CustomDWORDObject(const CustomDWORDObject& other)
    : CustomDWORDObject(other.m_value, other.GetDescr()) {}

CustomDWORDObject::~CustomDWORDObject() = default;

const CustomDWORDObject& CustomDWORDObject::operator=(const CustomDWORDObject& other) {
    if (this != &other) {
        CustomObject::operator=(other);
        m_value = other.m_value;
    }
    return *this;
}

std::uint32_t CustomDWORDObject::GetData() const {
    return m_value;
}

int CustomDWORDObject::SetData(std::uint32_t value) {
    m_value = value;
    SetStrData(DecimalText(value).c_str());
    return 1;
}

// ---------------------------------------------------------------------------------------------
// CustomHexObject: a number shown in hexadecimal.

CustomHexObject::CustomHexObject(std::int32_t value, const char* description) : m_value(0) {
    SetDescription(description);
    SetData(static_cast<std::uint32_t>(value));
}

CustomHexObject::CustomHexObject(const CustomHexObject& other)
    : CustomHexObject(static_cast<std::int32_t>(other.m_value), other.GetDescr()) {}

CustomHexObject::~CustomHexObject() = default;

const CustomHexObject& CustomHexObject::operator=(const CustomHexObject& other) {
    if (this != &other) {
        CustomObject::operator=(other);
        m_value = other.m_value;
    }
    return *this;
}

std::uint32_t CustomHexObject::GetData() const {
    return m_value;
}

// Returns 0, unlike the decimal kind; callers rely on the stored text, not on this result.
int CustomHexObject::SetData(std::uint32_t value) {
    m_value = value;
    SetStrData(HexText(value).c_str());
    return 0;
}
