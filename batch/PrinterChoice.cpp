// The printer a batch prints on: the one named, or the default one.
#include "batch/PrinterChoice.h"

#include "batch/BatchFailure.h"
#include "platform/SystemWords.h"

namespace Batch {

ChosenPrinter ChoosePrinter(const QString& asked)
{
    const QStringList names = QPrinterInfo::availablePrinterNames();
    // No printer at all is most often a print service that is not running.
    const QString none = names.isEmpty()
                             ? QStringLiteral(" (não há nenhuma impressora: ") + Platform::NoPrinterWords() + u')'
                             : QString();
    QString name = asked.isEmpty() ? QPrinterInfo::defaultPrinterName() : asked;
    // CUPS and Windows both hold a printer's name the same in any case: the
    // one printer so named, by the name the system gave it.
    if (!name.isEmpty() && !names.contains(name)) {
        QStringList same;
        for (const QString& each : names)
            if (each.compare(name, Qt::CaseInsensitive) == 0)
                same << each;
        if (same.size() == 1)
            name = same.first();
    }
    if (name.isEmpty())
        throw BatchFailure(ExitFailed, QStringLiteral("não há impressora padrão") + none +
                                           QStringLiteral("; diga qual com --printer NOME"));
    const QPrinterInfo info = QPrinterInfo::printerInfo(name);
    if (info.isNull())
        throw BatchFailure(ExitFailed,
                           QStringLiteral("impressora \"") + name + QStringLiteral("\" não encontrada") + none);
    return {name, info};
}

} // namespace Batch
