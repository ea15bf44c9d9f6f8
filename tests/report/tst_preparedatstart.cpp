// "recibo FILE.recibo" with a file that cannot be used: the error box says
// what is wrong with it and where, once, and no preview opens.

#include "report/PreparedReceipt.h"
#include "report/Receipt.h"
#include "reporting/QRPreview.h"
#include "reporting/QuickRep.h"
#include "tests/support/ModalWatcher.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

// Hands PreviewPreparedReceipt three paths it cannot use, one data row each, while the report
// already holds receipt number 7. A watcher collects the error box, whose text must equal the
// message built from a second read of the same path. The report must still hold number 7
// afterwards.
class PreparedAtStartTest : public QObject
{
    Q_OBJECT

    QTemporaryDir dir_;

private slots:
    void aFileThatCannotBeUsedIsToldOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("not JSON") << "junk";
        QTest::newRow("no such file") << "missing";
        QTest::newRow("a folder") << "folder";
    }

    void aFileThatCannotBeUsedIsToldOnce()
    {
        QFETCH(QString, kind);
        QVERIFY(dir_.isValid());
        const QString path = dir_.filePath(kind + QStringLiteral(".recibo"));
        // The "missing" row matches neither branch, so nothing is created at its path.
        if (kind == QStringLiteral("junk")) {
            QFile file(path);
            QVERIFY(file.open(QIODevice::WriteOnly));
            file.write("Recibo 42, Fulano");
        } else if (kind == QStringLiteral("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
        const std::unique_ptr<TQuickRep> report(CreateReceiptReport(nullptr));
        Receipt sample;
        sample.Number = QStringLiteral("7");
        FillReceipt(*report, sample);

        // Made before the call, so that a box opened during it is recorded.
        ModalWatcher boxes;
        PreviewPreparedReceipt(*report, path);
        QTRY_COMPARE(boxes.Boxes().size(), std::size_t(1));
        const ModalWatcher::Box& box = boxes.Boxes().front();
        QCOMPARE(box.objectName, QStringLiteral("ErrorBox"));
        QCOMPARE(box.text, PreparedReceiptMessage(ReadPreparedReceipt(path).Error, path));
        // Catches a reason that brings its own full stop into a sentence that already ends in one.
        QVERIFY2(!box.text.endsWith(QStringLiteral("..")), qPrintable(box.text));
        // A preview that exists but stays hidden is accepted; a visible one fails.
        for (const QWidget* window : QApplication::topLevelWidgets())
            QVERIFY(!qobject_cast<const TQRPreview*>(window) || !window->isVisible());
        QCOMPARE(FilledReceipt(*report).Number, QStringLiteral("7"));
    }
};

QTEST_MAIN(PreparedAtStartTest)

#include "tst_preparedatstart.moc"
