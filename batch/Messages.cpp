// How the modes without a window word and tell their lines.
#include "batch/Messages.h"

namespace Batch {

QString WithoutFullStop(QString message)
{
    // Every trailing dot goes, so "a..." becomes "a"; a text of dots alone ends up empty, which
    // stops the loop.
    while (message.endsWith(u'.'))
        message.chop(1);
    return message;
}

void TellLine(std::FILE* stream, const QString& line)
{
    std::fputs(line.toUtf8().constData(), stream);
    std::fputc('\n', stream);
    std::fflush(stream);
}

QString Visible(QString text)
{
    for (QChar& c : text) {
        // A tab (0x09) becomes U+2409; 0x7f has its picture out of sequence, and 0x80 to 0x9f have
        // none there.
        if (c.unicode() < 0x20)
            c = QChar(0x2400 + c.unicode());
        else if (c.unicode() == 0x7f)
            c = QChar(0x2421);
        else if (c.unicode() >= 0x80 && c.unicode() < 0xa0)
            c = QChar(QChar::ReplacementCharacter);
    }
    return text;
}

} // namespace Batch
