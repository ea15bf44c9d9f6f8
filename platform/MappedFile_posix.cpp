// A file read through memory on POSIX: mmap, and madvise to let pages go.
#include "platform/MappedFile.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

namespace Platform {

MappedFile::MappedFile(const std::string& path)
{
    const int file = open(path.c_str(), O_RDONLY | O_CLOEXEC);
    struct stat status
    {
    };
    if (file < 0 || fstat(file, &status) != 0) {
        if (file >= 0)
            close(file);
        // status_ is still Unreadable here, as after a failed mmap.
        return;
    }
    const std::size_t size = std::size_t(status.st_size);
    // mmap refuses a length of zero, so an empty file skips it and is told apart below as Empty.
    void* mapped = size > 0 ? mmap(nullptr, size, PROT_READ, MAP_PRIVATE, file, 0) : MAP_FAILED;
    // The mapping outlives the descriptor, which can be closed at once.
    close(file);
    if (size == 0) {
        status_ = Status::Empty;
        return;
    }
    if (mapped == MAP_FAILED)
        return;
    at_ = mapped;
    size_ = size;
    status_ = Status::Mapped;
}

MappedFile::~MappedFile()
{
    if (at_)
        munmap(at_, size_);
}

void MappedFile::Forget() const
{
    // The mapping is read-only, so dropping its pages loses no changes.
    if (at_)
        madvise(at_, size_, MADV_DONTNEED);
}

} // namespace Platform
