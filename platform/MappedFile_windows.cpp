// A file read through memory on Windows: a file mapping, whose pages the
// system takes back when memory is short. Opened so that it may be removed
// meanwhile: a batch stopped from its console removes the slices it was
// joining, which a plain open would keep there.
#include "platform/MappedFile.h"

#include <QDir>
#include <QFile>

#include <string>

#include <windows.h>

namespace Platform {

MappedFile::MappedFile(const std::string& path)
{
    const std::wstring name =
        QDir::toNativeSeparators(QFile::decodeName(QByteArray::fromStdString(path))).toStdWString();
    HANDLE file = CreateFileW(name.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                              nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file, &size)) {
        CloseHandle(file);
        return;
    }
    if (size.QuadPart == 0) {
        CloseHandle(file);
        status_ = Status::Empty;
        return;
    }
    // The view keeps the file's pages; neither handle is needed for it.
    HANDLE mapping = CreateFileMappingW(file, nullptr, PAGE_READONLY, 0, 0, nullptr);
    CloseHandle(file);
    if (!mapping)
        return;
    void* view = MapViewOfFile(mapping, FILE_MAP_READ, 0, 0, 0);
    CloseHandle(mapping);
    if (!view)
        return;
    at_ = view;
    size_ = std::size_t(size.QuadPart);
    status_ = Status::Mapped;
}

MappedFile::~MappedFile()
{
    if (at_)
        UnmapViewOfFile(at_);
}

void MappedFile::Forget() const {}

} // namespace Platform
