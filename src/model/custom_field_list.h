// Operations on a list of custom fields, shared by an upload-data object's own list and the
// process-wide list that the exported functions fill.
#ifndef NVSE_MODEL_CUSTOM_FIELD_LIST_H_
#define NVSE_MODEL_CUSTOM_FIELD_LIST_H_

#include <cstdint>

#include "NVSendError20/NVSendError20.h"

namespace nvse {

// Appends a copy (description and text) and returns whether the copy equals the field.
int AppendCustomField(CustomFieldList& list, const CustomObject& field);
int AppendCustomStrField(CustomFieldList& list, const char* data, const char* description);
// Types 0 and 3 make a hexadecimal field, 1 a decimal one; any other type adds nothing (0).
int AppendCustomNumField(CustomFieldList& list, std::int32_t type, std::uint32_t value,
                         const char* description);
// Appends copies of every field of source, in order; 1 when every copy equals its source.
// An empty source adds nothing and gives 0. source may be list itself.
int AppendCustomFieldList(CustomFieldList& list, const CustomFieldList& source);

}  // namespace nvse

#endif  // NVSE_MODEL_CUSTOM_FIELD_LIST_H_
