// Receipt numbers compared as numbers, and texts compared accents aside.

#include "folding/Folding.h"
#include "numbering/Numbering.h"

#include <QtTest>

// Runs the Numbering and Folding functions over fixed examples, with no GUI application. A slot
// with a table takes its rows from the _data slot of the same name and runs once for each row,
// while next checks its cases straight through. The key rows fix two results together: digits,
// once trimmed and stripped of leading zeros, have both a key and a number, and other text has a
// trimmed key and no number.
class NumberingTest : public QObject
{
    Q_OBJECT

private slots:
    void keys_data()
    {
        QTest::addColumn<QString>("number");
        QTest::addColumn<QString>("key");
        QTest::addColumn<bool>("numeric");
        QTest::newRow("plain") << "42"
                               << "42" << true;
        QTest::newRow("leading zeros") << "0042"
                                       << "42" << true;
        QTest::newRow("spaces around") << " 042 "
                                       << "42" << true;
        QTest::newRow("zeros only") << "000"
                                    << "0" << true;
        QTest::newRow("text trimmed") << " A-01 "
                                      << "A-01" << false;
        QTest::newRow("inner spaces kept") << "4 2"
                                           << "4 2" << false;
        QTest::newRow("sign is text") << "-5"
                                      << "-5" << false;
        // This value is still below 9223372036854775807, the largest signed 64-bit integer, so the
        // row pins a limit tighter than that type's.
        QTest::newRow("19 digits are text to the count") << "1234567890123456789"
                                                         << "1234567890123456789" << false;
        QTest::newRow("blank") << "  " << QString() << false;
    }

    void keys()
    {
        QFETCH(QString, number);
        QFETCH(QString, key);
        QFETCH(bool, numeric);
        QCOMPARE(Numbering::Key(number), key);
        // QCOMPARE takes a null and an empty QString as equal, so nullness needs its own check;
        // the blank row depends on it.
        QCOMPARE(Numbering::Key(number).isNull(), key.isNull());
        QCOMPARE(Numbering::Value(number).has_value(), numeric);
        // The comparison above leaves the slot on a mismatch, so the optional holds a number here.
        // For " 042 " it is 42, which prints as the key "42".
        if (numeric)
            QCOMPARE(QString::number(*Numbering::Value(number)), key);
    }

    void next()
    {
        QCOMPARE(Numbering::Next(std::nullopt), QStringLiteral("1"));
        QCOMPARE(Numbering::Next(0), QStringLiteral("1"));
        QCOMPARE(Numbering::Next(41), QStringLiteral("42"));
        // The largest number can still be reached; one step past it gives an empty text, not a
        // wrapped number.
        QCOMPARE(Numbering::Next(Numbering::LargestNumber - 1), QString::number(Numbering::LargestNumber));
        QVERIFY(Numbering::Next(Numbering::LargestNumber).isEmpty());
    }

    void folding_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("folded");
        QTest::newRow("tilde") << "João"
                               << "joao";
        QTest::newRow("cedilla") << "CONCEIÇÃO"
                                 << "conceicao";
        QTest::newRow("place") << "São Paulo"
                               << "sao paulo";
        QTest::newRow("acute and circumflex") << "Ângela Pérez"
                                              << "angela perez";
        QTest::newRow("plain text as it is") << "Rua 10, casa 5"
                                             << "rua 10, casa 5";
        // The first letter lies outside the basic plane, so QString holds it as two surrogates;
        // folding has to leave the pair whole.
        QTest::newRow("beyond the basic plane") << "𝐀b"
                                                << "𝐀b";
    }

    void folding()
    {
        QFETCH(QString, text);
        QFETCH(QString, folded);
        QCOMPARE(Folding::Fold(text), folded);
    }
};

QTEST_GUILESS_MAIN(NumberingTest)
#include "tst_numbering.moc"
