// The printer a batch prints on: the one named, or the default one.
#include "batch/PrinterChoice.h"

#include "batch/BatchFailure.h"
#include "platform/SystemWords.h"

namespace Batch {

ChosenPrinter ChoosePrinter(const QString& asked)
{
    // No printer at all is most often a print service that is not running.
    const QString none = QPrinterInfo::availablePrinterNames().isEmpty()
                             ? QStringLiteral(" (não há nenhuma impressora: ") + Platform::NoPrinterWords() + u')'
                             : QString();
    const QString name = asked.isEmpty() ? QPrinterInfo::defaultPrinterName() : asked;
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
