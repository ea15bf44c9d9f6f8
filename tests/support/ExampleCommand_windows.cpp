// A documented command line on Windows: its words as the shell splits them
// (blanks between, double or single quotes around, "" an empty word), the
// first the program itself.
#include "tests/support/ExampleCommand.h"

#include <QStringList>

namespace {

QStringList Words(const QString& command)
{
    QStringList words;
    QString word;
    bool inWord = false;
    QChar quote;
    for (const QChar c : command) {
        if (!quote.isNull()) {
            if (c == quote)
                quote = QChar();
            else
                word += c;
        } else if (c == u'"' || c == u'\'') {
            quote = c;
            inWord = true;
        } else if (c.isSpace()) {
            if (inWord)
                words << word;
            word.clear();
            inWord = false;
        } else {
            word += c;
            inWord = true;
        }
    }
    if (inWord)
        words << word;
    return words;
}

} // namespace

void StartExample(QProcess& process, const QString& command, const QString& program)
{
    const QStringList words = Words(command);
    process.start(program, words.mid(1));
}
