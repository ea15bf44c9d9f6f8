// Stands in for the receipt book until its store is part of the program:
// every book the batch asks for cannot be opened, so only --no-register
// batches print.
#include "book/ReceiptStore.h"

namespace {

[[noreturn]] void Unavailable()
{
    throw EBookError(QStringLiteral("o livro de recibos ainda não faz parte desta versão; use --no-register"));
}

} // namespace

QString ReceiptStore::DefaultPath()
{
    return QStringLiteral("recibos.sqlite");
}
ReceiptStore::ReceiptStore(const QString&) : d(nullptr)
{
    Unavailable();
}
ReceiptStore::~ReceiptStore() = default;
QString ReceiptStore::Path() const
{
    return {};
}
bool ReceiptStore::ReadOnly() const
{
    return true;
}
QString ReceiptStore::ReadOnlyReason() const
{
    return {};
}
void ReceiptStore::EnsureWritable()
{
    Unavailable();
}
void ReceiptStore::RecordAll(const std::vector<Receipt>&, const std::function<void()>&)
{
    Unavailable();
}
std::optional<StoredReceipt> ReceiptStore::ActiveWithNumber(const QString&)
{
    Unavailable();
}
std::optional<qint64> ReceiptStore::LargestNumericNumber()
{
    Unavailable();
}
void ReceiptStore::ExportCsv(const QString&, const ReceiptFilter&)
{
    Unavailable();
}
