// Tests of the words of an amount read back into centavos.
#include "extens/Extens.h"
#include "extens/ReadAmount.h"

#include <QtTest>

// Checks the reader from two sides: a table of spellings written by hand, with those it must
// refuse, and a round trip through the speller over a wide range of amounts.
class ReadAmountTest : public QObject
{
    Q_OBJECT

private slots:
    // Each spelling read to its amount; -1: no amount in words at all.
    void spellings_data()
    {
        // Amounts are whole centavos, so 300 reais are 30000 and no fraction is compared.
        QTest::addColumn<QString>("words");
        QTest::addColumn<qint64>("centavos");

        QTest::newRow("the speller's") << "Trezentos Reais." << qint64(30000);
        QTest::newRow("any case") << "tREZENTOS reais" << qint64(30000);
        QTest::newRow("Cinqüenta") << "Cinqüenta Reais." << qint64(5000);
        QTest::newRow("Cinquenta") << "Cinquenta Reais." << qint64(5000);
        QTest::newRow("Mil") << "Mil Reais" << qint64(100000);
        QTest::newRow("Um Mil") << "Um Mil Reais." << qint64(100000);
        QTest::newRow("Hum mil, as on cheques") << "Hum mil reais" << qint64(100000);
        // 1000 + 1 reais make 1001, or 100100 centavos; the comma and the "e" add nothing to the
        // sum.
        QTest::newRow("Um Mil, e Um") << "Um Mil, e Um Reais." << qint64(100100);
        QTest::newRow("mil e um") << "mil e um reais" << qint64(100100);
        QTest::newRow("mil without e") << "Mil Duzentos e Trinta Reais" << qint64(123000);
        QTest::newRow("Cem") << "Cem Reais." << qint64(10000);
        QTest::newRow("Cento e Um") << "Cento e Um Reais." << qint64(10100);
        QTest::newRow("Cem Mil") << "Cem Mil Reais." << qint64(10000000);
        QTest::newRow("Cento e Dez Mil") << "Cento e Dez Mil Reais" << qint64(11000000);
        QTest::newRow("Dez, not a teen") << "Dez Reais." << qint64(1000);
        QTest::newRow("Quatorze") << "Quatorze Reais" << qint64(1400);
        QTest::newRow("Catorze") << "catorze reais" << qint64(1400);
        QTest::newRow("Três and tres") << "Três Reais e tres centavos" << qint64(303);
        QTest::newRow("Real") << "Um Real." << qint64(100);
        // Singular and plural need not agree with the number, here or in the centavos rows below.
        QTest::newRow("reais for one") << "um reais" << qint64(100);
        QTest::newRow("real for two") << "dois real" << qint64(200);
        QTest::newRow("Um Centavo") << "Um Centavo." << qint64(1);
        QTest::newRow("centavos for one") << "um centavos" << qint64(1);
        QTest::newRow("centavos de real") << "cinquenta centavos de real" << qint64(50);
        // 1000 reais are 100000 centavos, and the 50 are added to them.
        QTest::newRow("Reais, e Centavos") << "Um Mil Reais, e Cinqüenta Centavos." << qint64(100050);
        QTest::newRow("Reais e Centavos without the comma") << "Um Real e Um Centavo" << qint64(101);
        QTest::newRow("Reais Centavos without e") << "dois reais cinco centavos" << qint64(205);
        QTest::newRow("the largest")
            << "Novecentos e Noventa e Nove Mil, e Novecentos e Noventa e Nove Reais, e Noventa e Nove Centavos."
            << qint64(99999999);
        // Zero is an amount that was read, which differs from the empty result of the rows below.
        QTest::newRow("zero") << "Zero Reais" << qint64(0);
        QTest::newRow("full stops and spaces") << "  Dois   Reais .. " << qint64(200);

        QTest::newRow("empty") << "" << qint64(-1);
        QTest::newRow("a full stop alone") << "." << qint64(-1);
        QTest::newRow("figures") << "R$ 300,00" << qint64(-1);
        QTest::newRow("no currency") << "Trezentos" << qint64(-1);
        QTest::newRow("a word that is no number") << "Trezentos e Tal Reais" << qint64(-1);
        // "Cento" needs a smaller number after it; a round hundred is "Cem", before "Mil" as well.
        QTest::newRow("Cento alone") << "Cento Reais" << qint64(-1);
        QTest::newRow("Cento Mil") << "Cento Mil Reais" << qint64(-1);
        // Within a group the parts must go down in size: hundreds, tens, units.
        QTest::newRow("out of order") << "Vinte e Cem Reais" << qint64(-1);
        QTest::newRow("a unit before a ten") << "Um e Vinte Reais" << qint64(-1);
        QTest::newRow("two units") << "Um Dois Reais" << qint64(-1);
        // Centavos stop at 99; a hundred of them would have to be written as a real.
        QTest::newRow("centavos of a hundred") << "Cem Centavos" << qint64(-1);
        QTest::newRow("centavos before reais") << "Dez Centavos e Um Real" << qint64(-1);
        QTest::newRow("mil twice") << "Mil Mil Reais" << qint64(-1);
        QTest::newRow("a trailing e") << "Dois Reais e" << qint64(-1);
        QTest::newRow("a million") << "Um Milhão de Reais" << qint64(-1);
        // The same words with a few spare spaces are read above, so it is the sheer length that is
        // refused here.
        QTest::newRow("a page of spaces around the words")
            << QString(2000, u' ') + QStringLiteral("Dois Reais") << qint64(-1);
    }

    void spellings()
    {
        QFETCH(QString, words);
        QFETCH(qint64, centavos);
        const std::optional<qint64> read = Extens::ReadAmount(words);
        // An empty result is required here, not a zero. value_or() gives the failure message a
        // number to show if something was read after all.
        if (centavos < 0)
            QVERIFY2(!read, qPrintable(QString::number(read.value_or(0))));
        else
            QCOMPARE(read, std::optional<qint64>(centavos));
    }

    // Whatever the speller writes is read back as its amount.
    void theSpellersWordsReadBack()
    {
        // Takes every amount up to 2000,00 and then leaps of 9973 centavos. The leap shares no
        // factor with 100, so the centavos keep changing: 200000, 209973, 219946. The last one
        // tested is 99999811; the largest amount has its own row in spellings().
        for (qint64 centavos = 1; centavos <= 99999999; centavos += centavos < 200000 ? 1 : 9973) {
            // The speller takes reais as a double, and a value such as 1.01 has no exact binary
            // form, so the trip also shows that no centavo is lost on the way.
            const std::optional<std::string> words = Extens::SpellAmount(double(centavos) / 100);
            QVERIFY(words);
            const std::optional<qint64> read = Extens::ReadAmount(QString::fromStdString(*words));
            // An empty optional is unequal to any number, so this catches a refusal as well as a
            // wrong amount.
            if (read != centavos)
                QFAIL(qPrintable(QStringLiteral("%1: %2").arg(centavos).arg(QString::fromStdString(*words))));
        }
    }
};

// No application object is made, as the tests use neither event loop nor window.
QTEST_APPLESS_MAIN(ReadAmountTest)
#include "tst_readamount.moc"
