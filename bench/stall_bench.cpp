// The longest stall of the window's event loop, as a 10 ms timer beside it
// sees it, while the window starts, takes Novo recibo, saves a receipt as
// PDF, opens "Recibos emitidos" and searches it, and takes a book in "Livro
// de recibos...": with the book on a file (--book PATH, a big one made by
// book_bench --make-book), on a server that takes the connection and never
// answers (--silent), or on the server libpq's environment names, filled
// with the same 100 000 receipts (--server; scripts/bench starts one). The
// server's run then goes on behind a relay that turns silent with the list
// open: a search typed into it, and the list scrolled to its end. Prints
// stall_<book>_<step>_ms for each step (the server gone silent's as
// stall_silent_...).
#include "bench/BigBook.h"
#include "bookchoice/BookDialog.h"
#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/QuickRep.h"
#include "tests/support/SoundReceipt.h"
#include "tests/support/TcpProxy.h"
#include "tests/support/TestServer.h"
#include "toolkit/Application.h"

#include <QAction>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QRadioButton>
#include <QSpinBox>
#include <QTableView>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>

namespace {

// The longest gap between two ticks of a 10 ms timer while it runs.
class StallMeter
{
public:
    StallMeter()
    {
        timer_.setInterval(10);
        QObject::connect(&timer_, &QTimer::timeout, [this] {
            longest_ = std::max(longest_, double(since_.nsecsElapsed()) / 1e6 - 10);
            since_.restart();
        });
    }
    void Start()
    {
        longest_ = 0;
        since_.start();
        timer_.start();
    }
    double Stop()
    {
        timer_.stop();
        return std::max(longest_, double(since_.nsecsElapsed()) / 1e6 - 10);
    }

private:
    QTimer timer_;
    QElapsedTimer since_;
    double longest_ = 0;
};

// Answers what the window shows while the steps run: a message box closed,
// a wait for the book given up after a second, a file dialog given `file`.
class Answers
{
public:
    Answers()
    {
        timer_.setInterval(20);
        QObject::connect(&timer_, &QTimer::timeout, [this] { Poll(); });
        timer_.start();
    }
    QString file;

private:
    void Poll()
    {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* box = qobject_cast<QMessageBox*>(modal)) {
            box->close();
        } else if (auto* wait = qobject_cast<QProgressDialog*>(modal)) {
            if (!waiting_.isValid() || wait != shown_) {
                shown_ = wait;
                waiting_.start();
            } else if (waiting_.elapsed() > 1000) {
                if (auto* giveUp = wait->findChild<QPushButton*>())
                    giveUp->click();
            }
        } else if (auto* dialog = qobject_cast<QFileDialog*>(modal)) {
            if (auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit")))
                name->setText(file);
            static_cast<QDialog*>(dialog)->accept();
        }
    }
    QTimer timer_;
    QElapsedTimer waiting_;
    QWidget* shown_ = nullptr;
};

void Wait(int ms)
{
    QElapsedTimer clock;
    clock.start();
    while (clock.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

} // namespace

int main(int argc, char** argv)
{
    QString book;
    bool silent = false;
    bool server = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--book") == 0 && i + 1 < argc)
            book = QString::fromLocal8Bit(argv[++i]);
        else if (std::strcmp(argv[i], "--silent") == 0)
            silent = true;
        else if (std::strcmp(argv[i], "--server") == 0)
            server = true;
    }
    if (book.isEmpty() && !silent && !server) {
        std::fputs("usage: stall_bench --book PATH | --silent | --server\n", stderr);
        return 2;
    }
    TApplication application(argc, argv);
    QTemporaryDir dir;

    // The server's book, filled before the window comes, reached through a
    // relay that passes everything until it is turned silent.
    std::unique_ptr<TestDatabase> database;
    std::unique_ptr<TcpProxy> relay;
    if (server) {
        database = std::make_unique<TestDatabase>();
        if (!database->Problem().isEmpty()) {
            std::fprintf(stderr, "stall_bench: %s\n", qPrintable(database->Problem()));
            return 1;
        }
        MakeBook(database->Address(), 100000);
        relay = std::make_unique<TcpProxy>(database->Address());
        if (relay->Port() <= 0)
            return 1;
    }

    // A server that takes connections and never says a word.
    BookAddress address = BookAddress::File(book);
    std::unique_ptr<TcpProxy> silentServer;
    if (silent) {
        silentServer = std::make_unique<TcpProxy>(BookAddress::Parse(QStringLiteral("postgresql://127.0.0.1/recibos")),
                                                  TcpProxy::Mode::Silent);
        if (silentServer->Port() <= 0)
            return 1;
        address = silentServer->Address();
    }
    if (relay)
        address = relay->Address();
    const char* name = silent ? "silent" : server ? "server" : "file";
    const auto reportAs = [](const char* book, const char* step, double ms) {
        std::printf("stall_%s_%s_ms %.1f\n", book, step, ms);
    };
    const auto report = [&](const char* step, double ms) { reportAs(name, step, ms); };

    Answers answers;
    StallMeter meter;
    TForm1 form;
    form.SetBook(address);

    // Start-up: until the book answered, or was told not to.
    meter.Start();
    form.show();
    QElapsedTimer clock;
    clock.start();
    while (form.LabeledEdit1->placeholderText().isEmpty() && clock.elapsed() < 20000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    Wait(200);
    report("start", meter.Stop());

    form.activateWindow();
    meter.Start();
    form.NewReceiptAction->trigger();
    Wait(200);
    report("new_receipt", meter.Stop());

    // Imprimir..., then the preview's PDF: the receipt issued into the book.
    FillSound(form, {}); // the number left to the book
    answers.file = dir.filePath(QStringLiteral("recibo.pdf"));
    QTimer save;
    save.setInterval(50);
    QObject::connect(&save, &QTimer::timeout, [&] {
        TQRPreview* preview = TQRPreview::Of(*form.QuickRep1);
        if (!preview || !preview->isVisible() || QApplication::activeModalWidget())
            return;
        save.stop();
        preview->findChild<QAction*>(QStringLiteral("ExportPdf"))->trigger();
        preview->close();
    });
    meter.Start();
    save.start();
    form.PrintAction->trigger();
    Wait(200);
    report("print", meter.Stop());

    // Recibos emitidos, and a search typed into it.
    meter.Start();
    form.IssuedReceiptsAction->trigger();
    Wait(300);
    report("list_open", meter.Stop());
    if (BookWindow* list = form.IssuedReceiptsWindow()) {
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
        meter.Start();
        for (const QChar c : QStringLiteral("pagador 7"))
            search->insert(QString(c));
        Wait(300);
        report("list_search", meter.Stop());
        list->close();
    }
    // A silent server never lets the list open: its search is timed below,
    // on the server that goes silent with the list open.

    // Livro de recibos...: the same book chosen again, tried and kept (the
    // silent server's try cancelled after a second).
    QTimer choose;
    choose.setInterval(20);
    QElapsedTimer trying;
    QObject::connect(&choose, &QTimer::timeout, [&] {
        auto* dialog = qobject_cast<BookDialog*>(QApplication::activeModalWidget());
        if (!dialog)
            return;
        if (!trying.isValid()) {
            trying.start();
            dialog->accept();
        } else if (dialog->Trying() && trying.elapsed() > 1000) {
            dialog->reject();
        }
    });
    meter.Start();
    choose.start();
    form.BookAction->trigger();
    choose.stop();
    Wait(300);
    report("choose_book", meter.Stop());

    if (relay) {
        // The list open on the server, which then goes silent: the list
        // scrolled to its end, then a search typed.
        form.IssuedReceiptsAction->trigger();
        Wait(300);
        BookWindow* list = form.IssuedReceiptsWindow();
        if (!list)
            return 1;
        relay->Set(TcpProxy::Mode::Silent);
        meter.Start();
        list->Table()->scrollToBottom();
        Wait(300);
        reportAs("silent", "list_scroll", meter.Stop());
        // The rows asked for given up by the statement's watchdog (told in
        // a box, closed), and the search typed into a list waiting for none.
        QElapsedTimer givenUp;
        givenUp.start();
        while (list->Model()->Reading() && givenUp.elapsed() < 60000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        auto* search = list->findChild<QLineEdit*>(QStringLiteral("SearchEdit"));
        meter.Start();
        for (const QChar c : QStringLiteral("pagador 7"))
            search->insert(QString(c));
        Wait(300);
        reportAs("silent", "list_search", meter.Stop());
        list->close();
    }
    return 0;
}
