// The system's words for a Windows error code.
#pragma once

#include <QString>

#include <windows.h>

namespace Platform {

// Looks up a Windows error code's text, falling back to "erro" and the number.
inline QString SystemMessage(DWORD code)
{
    wchar_t* text = nullptr;
    FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS, nullptr,
                   code, 0, reinterpret_cast<wchar_t*>(&text), 0, nullptr);
    QString message = text ? QString::fromWCharArray(text).trimmed() : QStringLiteral("erro %1").arg(code);
    // FormatMessageW allocated this buffer, so it is released here; LocalFree accepts the null
    // left by a failed lookup.
    LocalFree(text);
    return message;
}

} // namespace Platform
