/*
 * Appends custom fields to a CustomFieldList with push_back and reports each append as 1 when the
 * list's new last element compares equal to the field given, else 0. Text and numeric fields are
 * built first as temporaries; AppendCustomFieldList appends a whole list and returns 1 only when
 * every append compared equal.
 */
#include "model/custom_field_list.h"

#include <memory>
#include <new>

namespace nvse {
namespace {

std::unique_ptr<CustomObject> MakeNumField(std::int32_t type, std::uint32_t value,
                                           const char* description) {
    switch (type) {
        case CUSTOM_OBJECT_TYPE_HEX:
        case CUSTOM_OBJECT_TYPE_HEX_VALUE:
            // Both hex kinds store the value as signed 32-bit; a failed nothrow allocation returns
            // null, as an unknown type does, and the caller then returns 0.
            return std::unique_ptr<CustomObject>(
                new (std::nothrow) CustomHexObject(static_cast<std::int32_t>(value), description));
        case CUSTOM_OBJECT_TYPE_DWORD:
            return std::unique_ptr<CustomObject>(new (std::nothrow)
                                                     CustomDWORDObject(value, description));
        default:
            return nullptr;
    }
}

}  // namespace

int AppendCustomField(CustomFieldList& list, const CustomObject& field) {
    list.push_back(field);
    return list.back() == field;
}

int AppendCustomStrField(CustomFieldList& list, const char* data, const char* description) {
    const CustomStrObject field(data, description);
    return AppendCustomField(list, field);
}

int AppendCustomNumField(CustomFieldList& list, std::int32_t type, std::uint32_t value,
                         const char* description) {
    const std::unique_ptr<CustomObject> field = MakeNumField(type, value, description);
    if (field == nullptr) {
        return 0;
    }
    return AppendCustomField(list, *field);
}

int AppendCustomFieldList(CustomFieldList& list, const CustomFieldList& source) {
    // An empty source returns 0 and leaves the list unchanged.
    if (source.empty()) {
        return 0;
    }
    // Work from a snapshot: source may be the very list that grows.
    const CustomFieldList snapshot(source);
    int allEqual = 1;
    for (const CustomObject& field : snapshot) {
        if (AppendCustomField(list, field) == 0) {
            allEqual = 0;
        }
    }
    return allEqual;
}

}  // namespace nvse
