// A file read through memory on Windows: a file mapping, whose pages the
// system takes back when memory is short.
#include "platform/MappedFile.h"

#include <QFile>

namespace Platform {

MappedFile::MappedFile(const std::string& path)
{
    auto* file = new QFile(QFile::decodeName(QByteArray::fromStdString(path)));
    if (!file->open(QIODevice::ReadOnly)) {
        delete file;
        return;
    }
    const qint64 size = file->size();
    if (size == 0) {
        delete file;
        status_ = Status::Empty;
        return;
    }
    uchar* mapped = file->map(0, size);
    if (!mapped) {
        delete file;
        return;
    }
    at_ = mapped;
    size_ = std::size_t(size);
    handle_ = file;
    status_ = Status::Mapped;
}

MappedFile::~MappedFile()
{
    delete static_cast<QFile*>(handle_); // unmaps
}

void MappedFile::Forget() const {}

} // namespace Platform
