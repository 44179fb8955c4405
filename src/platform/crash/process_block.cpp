#include "platform/crash/process_block.h"

#include <sys/mman.h>
#include <sys/uio.h>
#include <unistd.h>

#include <cerrno>

namespace nvse::platform {

ProcessBlock::~ProcessBlock() {
    if (data_ != nullptr) {
        ::munmap(data_, size_);
    }
}

bool ProcessBlock::Map(std::size_t size) {
    void* data = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (data == MAP_FAILED) {
        return false;
    }
    data_ = data;
    size_ = size;
    return true;
}

namespace {

using Transfer = ssize_t (*)(pid_t, const iovec*, unsigned long, const iovec*, unsigned long,
                             unsigned long);

// Copies size bytes between local and address in process pid (either way, as transfer does),
// going on after a partial copy; false unless every byte was copied.
bool TransferAll(Transfer transfer, int pid, std::uintptr_t address, char* local,
                 std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const iovec here{local + done, size - done};
        const iovec there{reinterpret_cast<void*>(address + done), size - done};
        const ssize_t copied = transfer(pid, &here, 1, &there, 1, 0);
        if (copied < 0 && errno == EINTR) {
            continue;
        }
        if (copied <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(copied);
    }
    return true;
}

}  // namespace

bool ReadProcessBlock(int pid, std::uintptr_t address, void* buffer, std::size_t size) {
    return TransferAll(&::process_vm_readv, pid, address, static_cast<char*>(buffer), size);
}

bool WriteProcessBlock(int pid, std::uintptr_t address, const void* bytes, std::size_t size) {
    // process_vm_writev only reads the local side.
    return TransferAll(&::process_vm_writev, pid, address,
                       const_cast<char*>(static_cast<const char*>(bytes)), size);
}

int ParentProcessId() {
    return static_cast<int>(::getppid());
}

}  // namespace nvse::platform
