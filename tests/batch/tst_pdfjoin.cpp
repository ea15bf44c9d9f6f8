// The join of the slices of a big batch: parts in the form Qt writes are
// joined into a file that qpdf and poppler read whole; any other form is
// refused (the batch then draws in one process) and never joined wrong.

#include "batch/PdfJoin.h"
#include "tests/support/PdfFaults.h"

#include <QTemporaryDir>
#include <QtTest>

namespace {

// The two-page file Qt's PDF engine would write, reduced: information,
// catalog, one node of pages, each page with its content stream, one
// stream's length an object of its own. Object n is Objects[n - 1].
QList<QByteArray> Objects()
{
    // The rows below replace objects by number, so the order matters: 3 is the page tree, 4 and 6
    // the pages, 5 and 7 their contents. Object 5 takes its length from object 8. Both streams are
    // 18 bytes, 17 of drawing commands and the line end before endstream.
    return {
        "<<\n/Title (Recibo)\n/Producer (Qt 6.4.2)\n>>",
        "<<\n/Type /Catalog\n/Pages 3 0 R\n>>",
        "<<\n/Type /Pages\n/Kids \n[\n4 0 R\n6 0 R\n]\n/Count 2\n/ProcSet [/PDF /Text /ImageB /ImageC]\n>>",
        "<<\n/Type /Page\n/Parent 3 0 R\n/Contents 5 0 R\n/MediaBox [0 0 595.000000 842.000000]\n>>",
        "<<\n/Length 8 0 R\n>>\nstream\n0 0 m 100 100 l S\nendstream",
        "<<\n/Type /Page\n/Parent 3 0 R\n/Contents 7 0 R\n/MediaBox [0 0 595.000000 842.000000]\n>>",
        "<< /Length 18 >>\nstream\n0 0 m 200 200 l S\nendstream",
        "18",
    };
}

// The objects as a file with its cross-reference table; an empty object is
// a free entry. after goes in the trailer.
QByteArray Pdf(const QList<QByteArray>& objects, const QByteArray& after = {})
{
    // The bytes above 127 in the second line mark the file as binary, as is usual for PDF.
    QByteArray file = "%PDF-1.4\n%\xE2\xE3\xCF\xD3\n";
    QList<qsizetype> offsets;
    for (qsizetype object = 0; object < objects.size(); ++object) {
        // The offset is taken before the object is added, so it points at the first digit of its
        // "n 0 obj" line. -1 stands for a free entry.
        offsets.append(objects[object].isEmpty() ? -1 : file.size());
        if (!objects[object].isEmpty())
            file += QByteArray::number(object + 1) + " 0 obj\n" + objects[object] + "\nendobj\n";
    }
    const qsizetype xref = file.size();
    // One entry more than there are objects, because the table starts with object 0, the head of
    // the free list: eight objects give "0 9".
    file += "xref\n0 " + QByteArray::number(objects.size() + 1) + "\n0000000000 65535 f \n";
    // Each entry must be exactly 20 bytes, ten digits for the offset, five for the generation, and
    // the space before the line end included, since readers find entries by multiplying.
    for (const qsizetype offset : offsets)
        file += offset < 0 ? QByteArray("0000000000 00001 f \n")
                           : QByteArray::number(offset).rightJustified(10, '0') + " 00000 n \n";
    file += "trailer\n<<\n/Size " + QByteArray::number(objects.size() + 1) + "\n/Info 1 0 R\n/Root 2 0 R\n" + after +
            ">>\nstartxref\n" + QByteArray::number(xref) + "\n%%EOF\n";
    return file;
}

QList<QByteArray> With(int object, const QByteArray& text)
{
    // Gives the sample objects with one replaced or added.
    QList<QByteArray> objects = Objects();
    // A number past the end first fills the gap with empty objects, which Pdf writes as free
    // entries: 9 adds just one place, 12 would leave 9 to 11 free.
    while (objects.size() < object)
        objects.append(QByteArray());
    objects[object - 1] = text;
    return objects;
}

QByteArray Replaced(QByteArray file, const QByteArray& before, const QByteArray& after)
{
    // Replaces every occurrence and does not recompute the table. A change among the objects must
    // therefore keep its length, or every later offset would be off and the part would be refused
    // for another reason than the one tested.
    return file.replace(before, after);
}

// The file rewritten by qpdf, with or without its objects packed in streams.
QByteArray ByQpdf(const QByteArray& file, bool objectStreams)
{
    return QpdfRewritten(file, objectStreams);
}

} // namespace

// Each row of the table is one part and the reason it must be refused for, or an empty reason if
// it must join. The slot puts that part between two sound ones and checks either the message or
// the joined file.
class PdfJoinTest : public QObject
{
    Q_OBJECT

private:
    // Shared by the slots and by all rows, which write over the same file names; the folder is
    // removed along with the test object.
    QTemporaryDir dir_;

    std::string Write(const QString& name, const QByteArray& bytes) const
    {
        QFile file(dir_.filePath(name));
        // QVERIFY cannot be used in a function that returns a value, so a failed or short write
        // ends the whole run.
        if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size())
            qFatal("cannot write %s", qPrintable(file.fileName()));
        return QFile::encodeName(file.fileName()).toStdString();
    }

private slots:
    // A file that is no PDF's form the join takes whole is refused, never
    // joined into a file whose pages or objects are wrong.
    void takesOnlyWhatItReadsWhole_data()
    {
        QTest::addColumn<QByteArray>("part");
        QTest::addColumn<QString>("refusal"); // empty: joined

        // Rows that use Replaced start from this file; the others build one with a single object
        // changed.
        const QByteArray qt = Pdf(Objects());
        QTest::newRow("as Qt writes it") << qt << QString();
        // The parts all number their objects from 1, so a join has to renumber references. What
        // looks like one inside a string must stay untouched, past an escaped parenthesis and a
        // nested pair too.
        QTest::newRow("a reference's digits in strings")
            << Pdf(With(4, "<<\n/Type /Page\n/Parent 3 0 R\n/Contents 5 0 R\n/MediaBox [0 0 595 842]\n"
                           "/Note (see 5 0 R \\) 6 0 R (nested 7 0 R))\n/Hex <3520302052>\n>>"))
            << QString();
        QTest::newRow("rewritten by qpdf") << ByQpdf(qt, false) << QString();

        // The list added after With becomes object 9, a node between the root and the two pages.
        QTest::newRow("a page tree of two levels")
            << Pdf(With(3, "<< /Type /Pages /Kids [9 0 R] /Count 2 >>") +
                   QList<QByteArray>{"<< /Type /Pages /Parent 3 0 R /Kids [4 0 R 6 0 R] /Count 2 >>"})
            << QStringLiteral("a page tree of more than one level");
        QTest::newRow("a count that is not the pages'")
            << Pdf(With(3, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 3 >>"))
            << QStringLiteral("a page count that is not the number of pages");
        // A page moved under another parent would lose a size it only inherits.
        QTest::newRow("pages inheriting their size")
            << Pdf(With(3, "<< /Type /Pages /Kids [4 0 R 6 0 R] /Count 2 /MediaBox [0 0 612 792] >>"))
            << QStringLiteral("a page tree node that pages inherit from");
        // The count agrees with the list here; only object 6, a page that no list names, gives the
        // part away.
        QTest::newRow("a page left out of the list") << Pdf(With(3, "<< /Type /Pages /Kids [4 0 R] /Count 1 >>"))
                                                     << QStringLiteral("a page outside the page list");
        // Objects packed in streams cannot be listed in a classic table, so qpdf writes a
        // cross-reference stream instead, and that is the reason given.
        QTest::newRow("object streams") << ByQpdf(qt, true) << QStringLiteral("a cross-reference stream");
        QTest::newRow("an object stream in a classic table")
            << Pdf(With(9, "<< /Type /ObjStm /N 0 /First 0 /Length 0 >>\nstream\n\nendstream"))
            << QStringLiteral("an object stream");
        // The searched text is object 4's entry exactly as Pdf writes it, rebuilt from its offset.
        // The replacement also has ten characters for the offset, so only the x is wrong.
        QTest::newRow("an entry that is no number")
            << Replaced(qt, QByteArray::number(qt.indexOf("4 0 obj")).rightJustified(10, '0') + " 00000 n",
                        "00000x0000 00000 n")
            << QStringLiteral("a damaged cross-reference table");
        QTest::newRow("an entry that points at another object")
            << Replaced(qt, QByteArray::number(qt.indexOf("4 0 obj")).rightJustified(10, '0') + " 00000 n",
                        QByteArray::number(qt.indexOf("6 0 obj")).rightJustified(10, '0') + " 00000 n")
            << QStringLiteral("an entry that points elsewhere than its object");
        // Three bytes on is the space before "obj", past the object's number.
        QTest::newRow("an entry that points inside an object")
            << Replaced(qt, QByteArray::number(qt.indexOf("4 0 obj")).rightJustified(10, '0') + " 00000 n",
                        QByteArray::number(qt.indexOf("4 0 obj") + 3).rightJustified(10, '0') + " 00000 n")
            << QStringLiteral("an entry that points elsewhere than its object");
        QTest::newRow("a table of two sections") << Replaced(qt, "xref\n0 9\n", "xref\n0 1\n0000000000 65535 f \n1 8\n")
                                                 << QStringLiteral("a cross-reference table in several sections");
        QTest::newRow("an update appended") << Pdf(Objects(), "/Prev 9\n") << QStringLiteral("a trailer with /Prev");
        QTest::newRow("encrypted") << Pdf(Objects(), "/Encrypt 8 0 R\n") << QStringLiteral("a trailer with /Encrypt");
        // Same length as before, so the table still fits and only the generation in the page list
        // differs.
        QTest::newRow("an object of a later generation")
            << Replaced(qt, "\n6 0 R\n", "\n6 1 R\n") << QStringLiteral("an object of a later generation");
        // The table ends at object 8, so 12 has no entry at all.
        QTest::newRow("a reference to a missing object")
            << Pdf(With(4, "<< /Type /Page /Parent 3 0 R /Contents 12 0 R >>"))
            << QStringLiteral("a reference to a missing object");
        // The open string swallows the >> that should end the dictionary.
        QTest::newRow("a string cut short")
            << Pdf(With(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Note (never closed >>"))
            << QStringLiteral("a string cut short");
        // Only object 8 has 18 on a line of its own; object 7 writes its length inline. So the
        // first page's stream of 18 bytes now claims 12.
        QTest::newRow("a stream longer than its /Length")
            << Replaced(qt, "\n18\n", "\n12\n") << QStringLiteral("a stream of another length than its /Length");
        QTest::newRow("a catalog with an outline") << Pdf(With(2, "<< /Type /Catalog /Pages 3 0 R /Outlines 8 0 R >>"))
                                                   << QStringLiteral("a catalog with more than the pages");
        QTest::newRow("an unknown keyword")
            << Pdf(With(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Note undefined >>"))
            << QStringLiteral("an unknown keyword");
        QTest::newRow("a PostScript procedure")
            << Pdf(With(4, "<< /Type /Page /Parent 3 0 R /Contents 5 0 R /Note { 1 } >>"))
            << QStringLiteral("a delimiter out of place");
    }

    void takesOnlyWhatItReadsWhole()
    {
        QFETCH(QByteArray, part);
        QFETCH(QString, refusal);
        QVERIFY(dir_.isValid());
        const std::string first = Write(QStringLiteral("first.pdf"), Pdf(Objects()));
        const std::string second = Write(QStringLiteral("second.pdf"), part);
        const QString joined = dir_.filePath(QStringLiteral("joined.pdf"));
        try {
            // The tested part has a sound one before and after it, so a mistake in numbering its
            // objects can show in what follows as well.
            Batch::JoinPdf({first, second, first}, QFile::encodeName(joined).toStdString());
        } catch (const Batch::EPdfNotJoinable& error) {
            QVERIFY2(!refusal.isEmpty(), error.what());
            const QString what = QString::fromStdString(error.what());
            // The message must name the second file and end with the reason in brackets, so a
            // refusal of the sound part or for another reason fails the row.
            QVERIFY2(what.startsWith(QString::fromStdString(second) + QStringLiteral(": ")) &&
                         what.endsWith(QStringLiteral("(") + refusal + QStringLiteral(")")),
                     qPrintable(what));
            // After a refusal there is no joined file to check.
            return;
        }
        QVERIFY2(refusal.isEmpty(), qPrintable(QStringLiteral("joined; expected a refusal: ") + refusal));
        // Three parts of two pages each make 6.
        const QString faults = FaultsOf(joined, 6);
        QVERIFY2(faults.isEmpty(), qPrintable(faults));
        // Every string kept as it was.
        QFile file(joined);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray bytes = file.readAll();
        // One occurrence in the row about strings, none in the other joined rows; the sound parts
        // hold none.
        QCOMPARE(bytes.count("(see 5 0 R \\) 6 0 R (nested 7 0 R))"),
                 part.count("(see 5 0 R \\) 6 0 R (nested 7 0 R))"));
    }

    // A part cut short (a full disk) is a failure of its own, not a form to
    // draw again another way.
    void aPartCutShortIsNoRefusal()
    {
        const QByteArray whole = Pdf(Objects());
        // Half the file ends among the objects, so the table, the trailer and the end mark are all
        // gone.
        const std::string cut = Write(QStringLiteral("cut.pdf"), whole.left(whole.size() / 2));
        const std::string target = QFile::encodeName(dir_.filePath(QStringLiteral("joined.pdf"))).toStdString();
        try {
            Batch::JoinPdf({cut}, target);
            QFAIL("joined a part cut short");
        } catch (const Batch::EPdfNotJoinable& error) {
            // A refusal would send the batch to draw again in one process, which is the wrong
            // answer to a damaged part.
            QFAIL(error.what());
        } catch (const Batch::EPdfJoinFailed& error) {
            // The fault lies in the part being read, so it must not be reported as a full disk.
            QVERIFY(!error.DiskFull());
            QCOMPARE(error.Message(),
                     QString::fromStdString(cut) + QStringLiteral(": não é um PDF completo (cortado)"));
        }
    }
};

// Runs with a QCoreApplication only, so no display is needed.
QTEST_GUILESS_MAIN(PdfJoinTest)
#include "tst_pdfjoin.moc"
