#include "platform/crash/alternate_stack.h"

#include <signal.h>
#include <sys/mman.h>
#include <unistd.h>

namespace nvse::platform {
namespace {

// The stack this code mapped for the calling thread (the whole mapping, guard page included).
thread_local void* t_mapping = nullptr;

std::size_t PageSize() {
    static const std::size_t page = static_cast<std::size_t>(::sysconf(_SC_PAGESIZE));
    return page;
}

bool HasAlternateStack() {
    stack_t current{};
    if (::sigaltstack(nullptr, &current) != 0) {
        return false;
    }
    return (current.ss_flags & SS_DISABLE) == 0;
}

}  // namespace

bool EnsureAlternateStack() {
    if (HasAlternateStack()) {
        return true;
    }
    const std::size_t guard = PageSize();
    void* mapping = ::mmap(nullptr, kAlternateStackSize + guard, PROT_READ | PROT_WRITE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (mapping == MAP_FAILED) {
        return false;
    }
    ::mprotect(mapping, guard, PROT_NONE);
    stack_t stack{};
    stack.ss_sp = static_cast<char*>(mapping) + guard;
    stack.ss_size = kAlternateStackSize;
    if (::sigaltstack(&stack, nullptr) != 0) {
        ::munmap(mapping, kAlternateStackSize + guard);
        return false;
    }
    t_mapping = mapping;
    return true;
}

void ReleaseAlternateStack() {
    if (t_mapping == nullptr) {
        return;
    }
    stack_t off{};
    off.ss_flags = SS_DISABLE;
    ::sigaltstack(&off, nullptr);
    ::munmap(t_mapping, kAlternateStackSize + PageSize());
    t_mapping = nullptr;
}

}  // namespace nvse::platform
