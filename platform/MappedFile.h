// A file read through memory: mapped rather than read, its pages let go as one goes on.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace Platform {

// A file mapped into memory for reading while the object lives.
class MappedFile
{
public:
    enum class Status { Mapped, Unreadable, Empty };

    // path as QFile::encodeName gives it.
    explicit MappedFile(const std::string& path);
    ~MappedFile();
    MappedFile(const MappedFile&) = delete;
    MappedFile& operator=(const MappedFile&) = delete;

    Status State() const { return status_; }
    std::string_view Bytes() const { return {static_cast<const char*>(at_), size_}; }

    // The pages read so far leave memory; read again, they come back from
    // the system's cache of the file.
    void Forget() const;

private:
    void* at_ = nullptr;
    std::size_t size_ = 0;
    [[maybe_unused]] void* handle_ = nullptr; // what else the system needs to unmap it (Windows)
    Status status_ = Status::Unreadable;
};

} // namespace Platform
