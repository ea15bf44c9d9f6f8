// The CSV reader on its own: records and the physical lines they start on,
// the separator, the encodings and the folded column names.

#include "csv/Csv.h"

#include <QStringDecoder>
#include <QStringEncoder>
#include <QtTest>

// Feeds small texts and byte arrays to the CSV reader and its helper functions, and compares the
// results with values written out here or with another way of reading the same input. A slot whose
// name ends in _data only fills rows; Qt Test calls it first and then runs the slot of the same
// name once per row, where QFETCH picks the columns by name and type. Records are flattened to
// strings such as "2: 1|2", so one comparison covers the line, the number of fields and their
// text. The class has no fields, so no slot depends on another having run.
class CsvTest : public QObject
{
    Q_OBJECT

private slots:
    // Records as "line: field|field|..." for each text.
    void readsRecordsWithTheirLines_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QStringList>("records");
        QTest::newRow("LF, semicolons") << QStringLiteral("a;b\n1;2\n") << QStringList{"1: a|b", "2: 1|2"};
        QTest::newRow("CRLF, no line end at the end")
            << QStringLiteral("a;b\r\n1;2") << QStringList{"1: a|b", "2: 1|2"};
        QTest::newRow("blank lines and all-empty records skipped")
            << QStringLiteral("\n\na;b\n\n;\n1;2\n\n") << QStringList{"3: a|b", "6: 1|2"};
        // Five fields: the two bars at the end of the expected string are the empty unquoted field
        // and the empty quoted one, so neither may be dropped.
        QTest::newRow("quoted separator, doubled quote, empty fields")
            << QStringLiteral("a;\"b;c\";\"d\"\"e\";;\"\"\n") << QStringList{"1: a|b;c|d\"e||"};
        QTest::newRow("line breaks inside quotes kept as LF, lines still counted")
            << QStringLiteral("\"x\r\ny\";\"p\nq\"\nnext;1\n") << QStringList{"1: x\ny|p\nq", "4: next|1"};
        QTest::newRow("a quote inside an unquoted field is text")
            << QStringLiteral("5\" tela;2\n") << QStringList{"1: 5\" tela|2"};
        QTest::newRow("letters beyond ASCII, quoted and not")
            << QStringLiteral("São;\"Conceição\n“x”\";€\n") << QStringList{"1: São|Conceição\n“x”|€"};
        QTest::newRow("a byte order mark inside the text is text")
            << QStringLiteral("a;\uFEFFb;\"\uFEFFc\"\n") << QStringList{"1: a|\uFEFFb|\uFEFFc"};
    }

    // The same records from the text and from its UTF-8, and from a reader
    // resumed where another left off.
    void readsRecordsWithTheirLines()
    {
        QFETCH(QString, text);
        QFETCH(QStringList, records);
        // Drains the reader. With starts given, it also notes the position and line before the
        // first record and after each one, so n records leave n + 1 starting points.
        const auto readAll = [](Csv::Reader& reader, QList<std::pair<qsizetype, int>>* starts = nullptr) {
            QStringList read;
            // Taken before the first Next, so that resuming at the very beginning is tried too.
            if (starts)
                starts->append({reader.Position(), reader.Line()});
            for (Csv::Record record; reader.Next(record);) {
                read.append(QString::number(record.line) + QStringLiteral(": ") + record.fields.join(u'|'));
                if (starts)
                    starts->append({reader.Position(), reader.Line()});
            }
            return read;
        };
        Csv::Reader reader(text, Csv::DetectSeparator(text));
        QCOMPARE(readAll(reader), records);
        const QByteArray utf8 = text.toUtf8();
        // The bytes must yield the same separator as the text, or the two readers would split the
        // fields differently.
        QCOMPARE(Csv::DetectSeparator(utf8), Csv::DetectSeparator(text));
        Csv::Reader bytes(utf8, Csv::DetectSeparator(utf8));
        QList<std::pair<qsizetype, int>> starts;
        QCOMPARE(readAll(bytes, &starts), records);
        for (qsizetype at = 0; at < starts.size(); ++at) {
            // The starting points came from the reader of the UTF-8 bytes, so they are used on
            // those same bytes: a letter such as ã is one unit in the QString but two bytes here.
            Csv::Reader resumed(utf8, Csv::DetectSeparator(utf8));
            resumed.Resume(starts[at].first, starts[at].second);
            // Starting point number at lies just before record number at, so what remains is the
            // list from there on. The last one lies after the final record and must give an empty
            // list.
            QCOMPARE(readAll(resumed), records.mid(at));
        }
    }

    // Read from a device a piece at a time, a file gives the records its
    // text gives, wherever the end of a piece falls: inside a quoted field,
    // between a carriage return and its line feed, before a doubled quote.
    void readsADevicePieceByPiece()
    {
        // The block is 35 characters but 36 bytes in UTF-8, since ç takes two. It packs a CRLF
        // inside quotes, doubled quotes, an empty first field, a blank line and a lone carriage
        // return after a closing quote.
        const QString block = QStringLiteral("a;\"b\r\nç\";\"d\"\"e\"\r\n;x\r\n\r\nf;\"\"\rg;\"\"\"\"\n");
        const auto records = [](Csv::Reader& reader) {
            QStringList read;
            for (Csv::Record record; reader.Next(record);)
                read.append(QString::number(record.line) + QStringLiteral(": ") + record.fields.join(u'|'));
            return read;
        };
        // The padding in the header moves everything after it by one byte per round. Shifts 0 to
        // 36 are enough to bring every one of the block's 36 bytes onto any given offset in the
        // file.
        for (int shift = 0; shift < int(block.size()) + 2; ++shift) {
            QString text = QStringLiteral("h;") + QString(shift, u'p') + QStringLiteral("\r\n");
            // Some 2048 copies of the block, a little over 70 KiB.
            while (text.size() < 70 * 1024)
                text += block;
            // The reader over the whole text sets the expected records, so this test checks that
            // both ways agree; the fields themselves are spelled out in the table of
            // readsRecordsWithTheirLines.
            Csv::Reader whole(text, u';');
            const QStringList expected = records(whole);
            QByteArray utf8 = text.toUtf8();
            QBuffer device(&utf8);
            QVERIFY(device.open(QIODevice::ReadOnly));
            Csv::Reader pieces(&device, u';');
            QCOMPARE(records(pieces), expected);
            // And on from the middle, as a slice of a batch reads it.
            Csv::Reader first(&device, u';');
            first.Resume(0, 1);
            Csv::Record record;
            for (int row = 0; row < int(expected.size()) / 2; ++row)
                QVERIFY(first.Next(record));
            Csv::Reader rest(&device, u';');
            // Only the position and the line pass from one reader to the other. Both must belong
            // to the first record not yet read, or the rest would lose a record, repeat one or
            // number its lines wrongly.
            rest.Resume(first.Position(), first.Line());
            QCOMPARE(records(rest), expected.mid(expected.size() / 2));
        }
        // A quote never closed is told at the line it opens on, from a device as from the text.
        QByteArray open = "a;b\n" + QByteArray(100 * 1024, 'x') + "\n1;\"aberto\n" + QByteArray(100 * 1024, 'y');
        // The text before and after the open quote is 100 KiB each way, so the fault lies far from
        // both ends of the device.
        QBuffer device(&open);
        QVERIFY(device.open(QIODevice::ReadOnly));
        Csv::Reader reader(&device, u';');
        Csv::Record record;
        try {
            while (reader.Next(record)) {
            }
            QFAIL("no fault found");
        } catch (const Csv::ECsvError& error) {
            QCOMPARE(error.Line(), 3);
            // Fields count from 0, so 1 is the second field.
            QCOMPARE(error.Field(), 1);
        }
    }

    void faultsSayTheirLineAndField_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("line");
        QTest::addColumn<int>("field");
        QTest::addColumn<QString>("message");
        QTest::newRow("quote never closed")
            << QStringLiteral("a;b\n1;\"open\n\nmore\n") << 2 << 1 << QStringLiteral("aspas abertas e nunca fechadas");
        QTest::newRow("text after the closing quote") << QStringLiteral("a;b\n\"x\"y;2\n") << 2 << 0
                                                      << QStringLiteral("texto depois das aspas que fecham o campo");
    }

    void faultsSayTheirLineAndField()
    {
        QFETCH(QString, text);
        QFETCH(int, line);
        QFETCH(int, field);
        QFETCH(QString, message);
        // The same fault must be told from the text and from its UTF-8. The loop variable is a
        // copy of the list's element, so Reader has to stay copyable.
        for (Csv::Reader reader : {Csv::Reader(text, u';'), Csv::Reader(text.toUtf8(), u';')}) {
            Csv::Record record;
            try {
                // The header a;b is sound in both rows, so the fault comes from a later call of
                // Next.
                while (reader.Next(record)) {
                }
                QFAIL("no fault found");
            } catch (const Csv::ECsvError& error) {
                QCOMPARE(error.Line(), line);
                QCOMPARE(error.Field(), field);
                QCOMPARE(error.Message(), message);
            }
        }
    }

    void separatorFromTheHeaderLineOnly_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("separator");
        QTest::newRow("semicolons") << QStringLiteral("numero;valor\n1;\"1,5\"") << QStringLiteral(";");
        // The header has two commas and no semicolon; the four semicolons of the second line must
        // not outvote them.
        QTest::newRow("commas") << QStringLiteral("numero,valor,data\n1;2;3;4;5") << QStringLiteral(",");
        QTest::newRow("commas inside quotes do not count") << QStringLiteral("\"a,b,c\";d\n") << QStringLiteral(";");
        // With neither separator in the header the answer is the semicolon, and the decimal comma
        // in 1,5 on the next line does not change it.
        QTest::newRow("one column") << QStringLiteral("valor\n1,5\n") << QStringLiteral(";");
    }

    void separatorFromTheHeaderLineOnly()
    {
        QFETCH(QString, text);
        QFETCH(QString, separator);
        QCOMPARE(QString(Csv::DetectSeparator(text)), separator);
    }

    // UTF-16 and UTF-32 are told by their mark or, without one, by the
    // zero bytes of Latin text; NULs in a field are no such thing.
    void wideEncodingsAreTold_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("encoding");
        // Every character here is below U+0100, so without a mark each UTF-16 unit has one zero
        // byte and each UTF-32 unit three.
        const QString text = QStringLiteral("valor;recebido_de\n10;João\n");
        const auto encoded = [&](const char* encoding, bool mark) {
            QStringEncoder encoder(encoding, mark ? QStringConverter::Flag::WriteBom : QStringConverter::Flag::Default);
            // encode gives a lazy object that refers to the encoder; turning it into a QByteArray
            // here does the work while the local encoder still exists.
            return QByteArray(encoder.encode(text));
        };
        QTest::newRow("UTF-16LE, marked") << encoded("UTF-16LE", true) << "UTF-16";
        QTest::newRow("UTF-16BE, marked") << encoded("UTF-16BE", true) << "UTF-16";
        QTest::newRow("UTF-16LE") << encoded("UTF-16LE", false) << "UTF-16";
        QTest::newRow("UTF-16BE") << encoded("UTF-16BE", false) << "UTF-16";
        QTest::newRow("UTF-32LE, marked") << encoded("UTF-32LE", true) << "UTF-32";
        QTest::newRow("UTF-32BE, marked") << encoded("UTF-32BE", true) << "UTF-32";
        QTest::newRow("UTF-32LE") << encoded("UTF-32LE", false) << "UTF-32";
        QTest::newRow("UTF-32BE") << encoded("UTF-32BE", false) << "UTF-32";
        QTest::newRow("UTF-8") << text.toUtf8() << QString();
        QTest::newRow("UTF-8, marked") << "\xEF\xBB\xBF" + text.toUtf8() << QString();
        // Nearly all of these bytes are zero, so a mere count of zeros would take the file for a
        // wide encoding.
        QTest::newRow("NULs in a field") << "valor;x\n10;" + QByteArray(5000, '\0') + "\n" << QString();
        // The length 15 is given because the text holds NULs, at which a plain literal would end.
        // The literal is split so that the digit 0 after \x00 is not read as part of the escape.
        QTest::newRow("a NUL here and there") << QByteArray("valor;x\n1\x00"
                                                            "0;a\x00\n",
                                                            15)
                                              << QString();
        QTest::newRow("empty") << QByteArray() << QString();
    }

    void wideEncodingsAreTold()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, encoding);
        // No encoding found becomes an empty string, which is what the rows with QString() expect.
        QCOMPARE(Csv::WideEncoding(bytes).value_or(QString()), encoding);
    }

    void decodesUtf8ElseWindows1252_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QString>("text");
        QTest::newRow("UTF-8") << QByteArray("S\xC3\xA3o") << QStringLiteral("São");
        QTest::newRow("UTF-8 with its byte order mark")
            << QByteArray("\xEF\xBB\xBFS\xC3\xA3o") << QStringLiteral("São");
        // 0xE3 opens a three-byte UTF-8 sequence, but the text ends there. It must count as
        // invalid UTF-8, not as a sequence still waiting for its end.
        QTest::newRow("Windows-1252 ending in a letter that begins UTF-8 letters")
            << QByteArray("Jo\xE3") << QStringLiteral("Joã");
        QTest::newRow("a byte order mark saved twice over") << QByteArray("\xEF\xBB\xBF\xEF\xBB\xBF"
                                                                          "a")
                                                            << QStringLiteral("a");
        QTest::newRow("a mark after the text's start is text") << QByteArray("\xEF\xBB\xBF"
                                                                             "a\xEF\xBB\xBF")
                                                               << QStringLiteral("a\uFEFF");
        QTest::newRow("Windows-1252, with the code page's own signs")
            << QByteArray("S\xE3o \x80 \x93x\x94 \x96") << QStringLiteral("São € “x” –");
    }

    void decodesUtf8ElseWindows1252()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(QString, text);
        QCOMPARE(Csv::Decode(bytes), text);
        // Read as the reader reads it: a byte order mark left is text.
        QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::ConvertInitialBom);
        // By default the decoder would silently drop a leading mark. With ConvertInitialBom it
        // keeps it as U+FEFF, so a mark that ToUtf8 failed to remove makes the comparison fail.
        QCOMPARE(utf8.decode(Csv::ToUtf8(bytes)), text);
    }

    // Every byte of Windows-1252 as the code page gives it: 0x80 to 0x9F its
    // signs, the five it leaves undefined the control characters of their
    // own value (as Windows reads them), every other byte the same code point.
    void windows1252EveryByte()
    {
        constexpr char16_t High[32] = {0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,
                                       0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,
                                       0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,
                                       0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178};
        QByteArray all;
        QString expected;
        for (int byte = 0; byte < 256; ++byte) {
            // Byte 0x93 takes High[19], U+201C, while 0xE3 lies outside the table and stays
            // U+00E3.
            const char16_t unit = byte >= 0x80 && byte < 0xA0 ? High[byte - 0x80] : char16_t(byte);
            all.append(char(byte));
            expected.append(QChar(unit));
            QCOMPARE(Csv::FromWindows1252(QByteArray(1, char(byte))), QString(QChar(unit)));
        }
        QCOMPARE(Csv::FromWindows1252(all), expected);
        // And so does a whole file that is no UTF-8.
        QCOMPARE(Csv::Decode(all), expected);
        // The 256 bytes together are no valid UTF-8, since 0x80 follows 0x7F with no lead byte
        // before it. So ToUtf8 has to take the Windows-1252 road, and decoding its result must
        // give the same text.
        QCOMPARE(QString::fromUtf8(Csv::ToUtf8(all)), expected);
    }

    // Lines of UTF-8 beside lines of another encoding are found, with the
    // first line of each; a file in one encoding throughout is not mixed.
    void mixedEncodingsFound_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("utf8Line");
        QTest::addColumn<int>("otherLine");
        QTest::newRow("UTF-8 then Windows-1252") << QByteArray("a\nJo\xC3\xA3o\nConcei\xE7\xE3o\n") << 2 << 3;
        QTest::newRow("Windows-1252 then UTF-8") << QByteArray("S\xE3o\n\nS\xC3\xA3o\n") << 3 << 1;
        QTest::newRow("UTF-8 only, three and four bytes") << QByteArray("\xE2\x82\xAC \xF0\x9F\x98\x80\n") << 0 << 0;
        QTest::newRow("Windows-1252 only, signs after letters")
            << QByteArray("S\xE3o \x80 \x93x\x94 \xBA\xAA\n") << 0 << 0;
        // C0 AF and E0 80 AF spell a slash in more bytes than it needs, and ED A0 80 the surrogate
        // U+D800. Taken for UTF-8, they would make this file look mixed because of the ã written
        // as E3.
        QTest::newRow("overlong and surrogate forms are no UTF-8")
            << QByteArray("\xC0\xAF \xE0\x80\xAF \xED\xA0\x80 \xE3o") << 0 << 0;
        QTest::newRow("a sequence cut at the end") << QByteArray("S\xC3\xA3o\n\xC3") << 1 << 2;
        QTest::newRow("plain ASCII") << QByteArray("numero;valor\n1;10\n") << 0 << 0;
    }

    void mixedEncodingsFound()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, utf8Line);
        QFETCH(int, otherLine);
        const std::optional<Csv::MixedEncoding> mixed = Csv::FindMixedEncoding(bytes);
        QCOMPARE(mixed.has_value(), utf8Line != 0);
        if (mixed) {
            QCOMPARE(mixed->utf8Line, utf8Line);
            QCOMPARE(mixed->otherLine, otherLine);
        }
    }

    void namesFoldedForMatching()
    {
        // Outer spaces go, the inner one becomes an underscore, ç loses its cedilla and capitals
        // become small.
        QCOMPARE(Csv::FoldedName(QStringLiteral(" Endereço Emitente ")), QStringLiteral("endereco_emitente"));
        QCOMPARE(Csv::FoldedName(QStringLiteral("NÚMERO")), QStringLiteral("numero"));
        QCOMPARE(Csv::FoldedName(QStringLiteral("Importância")), QStringLiteral("importancia"));
        QCOMPARE(Csv::FoldedName(QStringLiteral("recebido-de")), QStringLiteral("recebido_de"));
    }
};

// No application object is made; the slots use only values and in-memory buffers and need no event
// loop.
QTEST_APPLESS_MAIN(CsvTest)

#include "tst_csv.moc"
