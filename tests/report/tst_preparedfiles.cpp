// Prepared receipts that cannot be read or written: what the user is told,
// and that nothing already saved changes.

#include "dialogs/Dialogs.h"
#include "preview/QRPreview.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"
#include "report/ReceiptPage.h"
#include "tests/support/ModalWatcher.h"
#include "tests/support/SmallDisk.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#ifdef Q_OS_WIN
#include <windows.h>
#else
#include <sys/stat.h>
#endif

class PreparedFilesTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    // The window layer's error box, as the program hands it at start-up.
    void initTestCase() { TQuickRep::SetErrorReporter(&Dialogs::ShowError); }

    // "recibo FILE.recibo" with a file that cannot be used: the error box
    // says what is wrong with it and where, once, and no preview opens.
    void aFileThatCannotBeUsedIsToldOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not JSON") << "junk";
        QTest::newRow("no such file") << "missing";
        QTest::newRow("a folder") << "folder";
#ifndef Q_OS_WIN
        // Neither waits for a writer or an end that never comes (Windows
        // has neither in its folders).
        QTest::newRow("a named pipe") << "fifo";
        QTest::newRow("a device") << "device";
#endif
    }

    void aFileThatCannotBeUsedIsToldOnce()
    {
        QFETCH(QString, kind);
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(kind + QStringLiteral(".recibo"));
        if (kind == QStringLiteral("junk")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Recibo 42, Fulano");
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
#ifndef Q_OS_WIN
        else if (kind == QStringLiteral("fifo")) {
            QCOMPARE(mkfifo(QFile::encodeName(path).constData(), 0600), 0);
        } else if (kind == QStringLiteral("device")) {
            QVERIFY(QFile::link(QStringLiteral("/dev/zero"), path));
        }
#endif
        if (kind != QStringLiteral("junk") && kind != QStringLiteral("missing")) {
            const PreparedReceiptRead read = ReadPreparedReceipt(path);
            QCOMPARE(read.Error.What, PreparedReceiptError::Kind::CannotRead);
            QCOMPARE(read.Error.Detail, QCoreApplication::translate("PreparedReceipt", "it is not a regular file"));
        }
        const std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        Receipt sample;
        sample.Number = QStringLiteral("7");
        FillReceipt(*report, sample);

        ModalWatcher boxes;
        PreviewPreparedReceipt(*report, path);
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        const ModalWatcher::Box& box = boxes.Boxes().front();
        QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(box.text, PreparedReceiptMessage(ReadPreparedReceipt(path).Error, path));
        QVERIFY2(!box.text.endsWith(QStringLiteral("..")), qPrintable(box.text));
        for (const QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<const TQRPreview*>(window) || !window->isVisible());
        // The report still keeps its receipt: its prepared file says so.
        const QString kept = dir_.filePath(QStringLiteral("kept.recibo"));
        report->SavePrepared(kept);
        const PreparedReceiptRead read = ReadPreparedReceipt(kept);
        QVERIFY(read.Prepared);
        QCOMPARE(read.Prepared->Fields.Number, QStringLiteral("7"));
    }

    // Saving into a disk with no room left says so, and the file saved
    // there before stays as it was, with nothing beside it.
    void savingOnAFullDiskSaysWhyAndKeepsTheEarlierFile()
    {
        QVERIFY(dir_.isValid());
        const QString full = dir_.filePath(QStringLiteral("cheio"));
        QVERIFY(QDir().mkpath(full));
        RECIBO_SMALL_DISK(disk, full, "64k");
        const QString path = full + QStringLiteral("/Recibo 42.recibo");
        Receipt receipt;
        receipt.Number = QStringLiteral("42");
        QVERIFY(!WritePreparedReceipt(path, receipt, 1));
        const PreparedReceiptRead before = ReadPreparedReceipt(path);
        QVERIFY(before.Prepared);
        {
            QFile filler(full + QStringLiteral("/enche"));
            QVERIFY(filler.open(QIODevice::WriteOnly | QIODevice::Unbuffered));
            const QByteArray block(1024, 'x');
            while (filler.write(block) == block.size()) {
            }
            // Room for part of the file: the write stops short before it fails.
            QVERIFY(filler.resize(filler.size() - 8192));
        }

        receipt.Reference = QString(20000, u'x');
        const std::optional<PreparedReceiptError> error = WritePreparedReceipt(path, receipt, 2);
        QVERIFY(error);
        QCOMPARE(error->What, PreparedReceiptError::Kind::CannotWrite);
#ifdef Q_OS_WIN
        // The system's words there.
        QCOMPARE(error->Detail, qt_error_string(ERROR_DISK_FULL));
#else
        QCOMPARE(error->Detail, QCoreApplication::translate("QIODevice", "No space left on device"));
#endif
        const PreparedReceiptRead after = ReadPreparedReceipt(path);
        QVERIFY(after.Prepared);
        QVERIFY(after.Prepared->Fields.SameTexts(before.Prepared->Fields));
        QCOMPARE(after.Prepared->CopiesPerSheet, 1);
        QCOMPARE(QDir(full).entryList(QDir::Files | QDir::Hidden, QDir::Name | QDir::IgnoreCase),
                 (QStringList{"enche", "Recibo 42.recibo"}));
    }
};

QTEST_MAIN(PreparedFilesTest)

#include "tst_preparedfiles.moc"
