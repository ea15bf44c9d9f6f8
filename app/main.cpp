// Start-up: the window, the batch and export modes, or the batch's own helper processes.
#include "batch/Batch.h"
#include "batch/CommandLine.h"
#include "batch/SliceDrawing.h"
#include "entry/Unit1.h"
#include "keyring/Keyring.h"
#include "platform/Console.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "toolkit/Application.h"

#include <QTimer>

#include <cstdio>
#include <cstring>

namespace {

int RunWindow(int argc, char** argv, const Batch::Options& options)
{
    // Qt aborts with a long message when it finds no display; say it in one line.
    if (!Platform::HasDisplay()) {
        std::fprintf(stderr, "%s\n", Platform::NoDisplayMessage());
        return 1;
    }
    Platform::LeaveOwnConsole();
    TApplication application(argc, argv);
    TForm1 form;
    if (options.book) {
        // A server's password comes from the keyring, or libpq finds it.
        form.SetBook(*options.book);
        // --new-book has said yes already.
        if (!options.newBook && !form.ConfirmNewBook())
            return 0;
    }
    form.show();
    if (!options.receiptFile.isEmpty()) {
        // The prepared receipt in the preview, once the window is up; a file
        // that cannot be used is told in the error box.
        const QString path = options.receiptFile;
        QTimer::singleShot(0, &form, [&form, path] {
            TApplication::Dispatch([&] { PreviewPreparedReceipt(*form.QuickRep1, path); });
        });
    }
    return application.exec();
}

} // namespace

int main(int argc, char** argv)
{
    Platform::PrepareConsole();
    // Without arguments, the window as it always was.
    if (argc <= 1)
        return RunWindow(argc, argv, {});
    // The batch's own helper processes, before any option of the user's.
    if (std::strcmp(argv[1], Batch::DrawSliceOption) == 0)
        return Batch::RunDrawSlice(argc, argv);

    const Batch::Options options = Batch::ParseCommandLine(argc, argv);
    // A server's password kept in the window's keyring serves the batch too
    // (libpq's PGPASSWORD and ~/.pgpass when there is none).
    Batch::SetPasswordSource(&Keyring::PasswordFor);
    switch (options.mode) {
    case Batch::Mode::Help:
    case Batch::Mode::Version: std::fputs(options.message.toUtf8().constData(), stdout); return 0;
    case Batch::Mode::Usage: std::fputs(options.message.toUtf8().constData(), stderr); return Batch::ExitUsage;
    case Batch::Mode::Batch: return Batch::RunBatch(argc, argv, options);
    case Batch::Mode::Export: return Batch::RunExport(argc, argv, options);
    case Batch::Mode::ImportBook: return Batch::RunImportBook(argc, argv, options);
    case Batch::Mode::Window: break;
    }
    return RunWindow(argc, argv, options);
}
