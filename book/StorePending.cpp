// The files a batch puts in place once the book has recorded them: noted with the rows, settled after.
#include "book/StorePrivate.h"

#include "platform/DurableFile.h"
#include "platform/FileLock.h"

#include <QFile>
#include <QFileInfo>
#include <QSysInfo>

#include <cstdio>

QString ReceiptStore::Private::Desk()
{
    // The files are this machine's: another desk's names mean nothing here.
    return QSysInfo::machineHostName();
}

void ReceiptStore::Settled(qint64 mark)
{
    d->Write(QStringLiteral("o livro não pôde ser gravado"), [&] {
        QSqlQuery forget = d->Prepare(QStringLiteral("DELETE FROM pending_outputs WHERE id = ?"));
        forget.addBindValue(mark);
        d->Exec(forget, QStringLiteral("o livro não pôde ser gravado"));
    });
}

void ReceiptStore::SettlePending()
{
    if (d->readOnly)
        return;
    const QString what = QStringLiteral("o livro não pôde terminar a gravação anterior");
    const auto deskOf = [&](QSqlQuery& query) {
        if (d->engine->pendingPerDesk)
            query.addBindValue(Private::Desk());
    };
    const auto any = [&] {
        QSqlQuery count = d->Prepare(d->engine->countPending);
        deskOf(count);
        d->Exec(count, what);
        return count.next() && count.value(0).toLongLong() > 0;
    };
    if (!any())
        return;
    d->Write(what, [&] {
        QSqlQuery rows = d->Prepare(d->engine->readPending);
        deskOf(rows);
        d->Exec(rows, what);
        std::vector<qint64> settled;
        while (d->Next(rows)) {
            const QString partial = rows.value(1).toString();
            const QString target = rows.value(2).toString();
            const QFileInfo partialInfo(partial);
            const QFileInfo targetInfo(target);
            // Only the batch's own kind of file beside its target is moved:
            // never a name the book alone would choose.
            const bool beside = partialInfo.absolutePath() == targetInfo.absolutePath() &&
                                partialInfo.fileName().startsWith(u'.' + targetInfo.fileName() + u'.');
            if (const Platform::FileLock held(partial, false); held.Opened()) {
                // The program that wrote it holds it until it is in place:
                // still running, it does the rest itself.
                if (!held.Held())
                    continue;
                // A target another program keeps open without sharing (a
                // PDF viewer on Windows) takes no rename: the note stays for
                // the next opening, or the new PDF would stay hidden.
                QString why;
                if (beside && !Platform::RenameOver(partial, target, why))
                    continue;
            }
            settled.push_back(rows.value(0).toLongLong());
        }
        rows.finish();
        QSqlQuery forget = d->Prepare(QStringLiteral("DELETE FROM pending_outputs WHERE id = ?"));
        for (const qint64 id : settled) {
            forget.bindValue(0, id);
            d->Exec(forget, what);
        }
    });
}
