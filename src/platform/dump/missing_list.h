// What a dump lacks, as lines of text in a fixed buffer (no heap: the helper process fills it).
#ifndef NVSE_PLATFORM_DUMP_MISSING_LIST_H_
#define NVSE_PLATFORM_DUMP_MISSING_LIST_H_

#include <cstddef>

namespace nvse::platform {

class MissingList {
  public:
    // Adds "<what>" or "<what>: <error name>" as a line (cut when the buffer is full).
    void Add(const char* what, int error = 0);
    const char* Text() const { return text_; }
    std::size_t Size() const { return used_; }

  private:
    void Append(const char* text);

    char text_[2048] = {};
    std::size_t used_ = 0;
};

}  // namespace nvse::platform

#endif  // NVSE_PLATFORM_DUMP_MISSING_LIST_H_
