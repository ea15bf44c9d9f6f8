// Tests of what is found wrong or doubtful in a receipt before it is issued.
#include "checks/IssueChecks.h"

#include <QtTest>

namespace {

// A receipt with nothing to find, under any regional settings.
Receipt Sound()
{
    // Fields not set here, among them Reference, IssuerAddress and City, keep their defaults, and
    // the tests expect no finding for them. Test rows start from this receipt and spoil one or a
    // few fields, so a new check that objects to a default would break nearly all of them.
    Receipt r;
    r.Number = QStringLiteral("42");
    // Written without separators, so the number reads the same whatever the group and decimal
    // signs are. It must stay equal to the amount that AmountInWords says, or the two would be
    // reported as disagreeing.
    r.Value = QStringLiteral("1500");
    r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
    r.ReceivedFrom = QStringLiteral("Fulano de Tal");
    r.Date = QStringLiteral("20 de dezembro de 2026");
    // A CPF whose check digits hold: the first nine digits weighted 10 down to 2 sum to 295, and
    // 2950 mod 11 is 2; with that digit added and weights 11 down to 2 the sum is 347, and 3470
    // mod 11 is 5.
    r.IssuerId = QStringLiteral("529.982.247-25");
    return r;
}

} // namespace

// QtTest runs the private slots as tests. A slot whose name ends in _data fills a table first, and
// the slot of the same name without the suffix then runs once for each row. Expected sentences are
// compared letter for letter, so rewording a message means changing it here too.
class IssueChecksTest : public QObject
{
    Q_OBJECT

private slots:
    // The same r is changed from row to row. Streaming it into a row stores a copy, so later
    // changes leave earlier rows alone, but a row that does not start again from Sound() inherits
    // what the row before it set.
    void findings_data()
    {
        QTest::addColumn<Receipt>("receipt");
        QTest::addColumn<QStringList>("cut");
        QTest::addColumn<QStringList>("findings");

        QTest::newRow("sound") << Sound() << QStringList() << QStringList();
        Receipt r = Sound();
        // Nine digits are neither the eleven of a CPF nor the fourteen of a CNPJ, so no check
        // digits are tested and no finding is expected.
        r.IssuerId = QStringLiteral("12.345.678-9");
        QTest::newRow("an RG is not checked") << r << QStringList() << QStringList();
        r = Sound();
        // The words still say 1500, yet one finding is expected: a value that does not convert
        // gives no amount to compare them with. The message quotes the text as typed.
        r.Value = QStringLiteral("1.000");
        QTest::newRow("value that does not convert")
            << r << QStringList() << QStringList{"O valor \"1.000\" não é um número."};
        r = Sound();
        r.Value = QStringLiteral("1000");
        QTest::newRow("words of another value")
            << r << QStringList()
            << QStringList{"O valor por extenso em \"A importância de\" diz R$ 1.500,00; o valor é R$ 1.000,00."};
        r = Sound();
        // Empty words get their own sentence, not the one for text that is no amount.
        r.AmountInWords.clear();
        QTest::newRow("no words") << r << QStringList()
                                  << QStringList{"O valor por extenso em \"A importância de\" está vazio; o valor é "
                                                 "R$ 1.500,00."};
        r = Sound();
        r.AmountInWords = QStringLiteral("Mil e quinhentos reais");
        QTest::newRow("a person's words of the value") << r << QStringList() << QStringList();
        // r still holds the value 1500 from the row above. Figures are refused here even though
        // they state the right amount, and the sentence offers the spelled words to copy.
        r.AmountInWords = QStringLiteral("1.500,00");
        QTest::newRow("words that are no amount")
            << r << QStringList()
            << QStringList{"O texto em \"A importância de\" não é um valor por extenso; para o valor R$ 1.500,00, "
                           "escreva \"Um Mil, e Quinhentos Reais.\"."};
        r = Sound();
        // With a value too large to spell, the empty words are not reported as well, since there
        // are none to ask for. The amount appears as plain digits, without R$ or separators.
        r.Value = QStringLiteral("1000000");
        r.AmountInWords.clear();
        QTest::newRow("out of range") << r << QStringList()
                                      << QStringList{
                                             "O valor 1000000 está fora do intervalo que se escreve por extenso."};
        r = Sound();
        // Zero is a finding in itself and stands in for the one about empty words. Once words are
        // present, as in the next row, the mismatch is reported after it.
        r.Value = QStringLiteral("0");
        r.AmountInWords.clear();
        QTest::newRow("zero has no words")
            << r << QStringList() << QStringList{"O valor é R$ 0,00: o recibo não diria importância alguma."};
        r.AmountInWords = QStringLiteral("Cem Reais.");
        QTest::newRow("zero with words")
            << r << QStringList()
            << QStringList{"O valor é R$ 0,00: o recibo não diria importância alguma.",
                           "O valor por extenso em \"A importância de\" diz R$ 100,00; o valor é R$ 0,00."};
        r = Sound();
        // Positions in the message count from 1: J is 1, o is 2 and the null character is 3. The
        // text after the null must survive in the string for this row to mean anything.
        r.ReceivedFrom = QStringLiteral("Jo") + QChar(0) + QStringLiteral("ão");
        r.Reference = QStringLiteral("linha 1\r\nlinha\t2");
        // The escape character follows the four characters of "Rua ", hence position 5. In the
        // literal, the bracket ends the hex escape because it is no hex digit.
        r.IssuerAddress = QStringLiteral("Rua \x1b[31mA");
        QTest::newRow("control characters, not line breaks or tabs")
            << r << QStringList()
            << QStringList{"O texto de \"Recebi (emos) de\" tem um caractere de controle (U+0000) na posição 3: "
                           "apague-o.",
                           "O texto de \"Endereço do emitente\" tem um caractere de controle (U+001B) na posição 5: "
                           "apague-o."};
        r = Sound();
        // Blanks alone count as empty, for the number and for the date. AmountInWords is empty too
        // but goes unreported, because without a value there is no amount it should say. The
        // findings are expected in this fixed order.
        r.Number = QStringLiteral("  ");
        r.Value.clear();
        r.AmountInWords.clear();
        r.ReceivedFrom.clear();
        r.Date = QStringLiteral(" ");
        QTest::newRow("empty number, value, payer and date")
            << r << QStringList()
            << QStringList{"O número do recibo está vazio.", "O valor está vazio.",
                           "O campo \"Recebi (emos) de\" está vazio.", "A data está vazia."};
        // Sound() sets neither of these texts, yet both are reported: the caller decides what is
        // cut and passes the labels, and the check turns them into sentences in the order given.
        QTest::newRow("cut texts") << Sound() << QStringList{"Referente", "Endereço"}
                                   << QStringList{"O texto de \"Referente\" não cabe no recibo e seria cortado.",
                                                  "O texto de \"Endereço\" não cabe no recibo e seria cortado."};
        r = Sound();
        // Repeated digits satisfy the check-digit sums: 540 mod 11 and 650 mod 11 are both 1. The
        // number therefore has to be rejected for the repetition itself, and this row guards that
        // rule.
        r.IssuerId = QStringLiteral("111.111.111-11");
        QTest::newRow("CPF") << r << QStringList() << QStringList{"CPF/RG \"111.111.111-11\": CPF inválido."};
        // The first check digit, 8, is right; the second should be 1, since the weighted sum 120
        // leaves 10 mod 11 and 11 - 10 = 1. The row fails if the last digit goes unchecked.
        r.IssuerId = QStringLiteral("11.222.333/0001-80");
        QTest::newRow("CNPJ") << r << QStringList() << QStringList{"CPF/RG \"11.222.333/0001-80\": CNPJ inválido."};
    }

    void findings()
    {
        QFETCH(Receipt, receipt);
        QFETCH(QStringList, cut);
        QFETCH(QStringList, findings);
        // Kept to show that looking for findings leaves the texts of the receipt as they were.
        const Receipt before = receipt;
        // The Brazilian locale is given explicitly, so the outcome does not depend on the regional
        // settings of the machine. Comparing whole lists also checks the order and catches surplus
        // findings.
        QCOMPARE(IssueChecks::Findings(receipt, cut,
                                       Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil))),
                 findings);
        QVERIFY(receipt.SameTexts(before));
    }

    // The words in "A importância de" are read for the amount they say: a
    // person's spelling of the value passes, another amount is named.
    void wordsAreComparedByTheAmountTheySay_data()
    {
        QTest::addColumn<QString>("value");
        QTest::addColumn<QString>("words");
        QTest::addColumn<QString>("finding");

        // An empty string in the finding column means that no finding is expected; the test turns
        // it into an empty list.
        const QString agrees;
        QTest::newRow("the speller's") << "300"
                                       << "Trezentos Reais." << agrees;
        QTest::newRow("lower case") << "300"
                                    << "trezentos reais" << agrees;
        QTest::newRow("no full stop") << "300"
                                      << "Trezentos Reais" << agrees;
        QTest::newRow("no diaeresis") << "50"
                                      << "Cinquenta Reais." << agrees;
        QTest::newRow("the diaeresis") << "50"
                                       << "cinqüenta reais" << agrees;
        QTest::newRow("Mil") << "1000"
                             << "Mil reais" << agrees;
        QTest::newRow("Um mil") << "1000"
                                << "Um mil reais" << agrees;
        QTest::newRow("no comma before e") << "1001"
                                           << "Um Mil e Um Reais." << agrees;
        QTest::newRow("mil without e") << "1230"
                                       << "mil duzentos e trinta reais" << agrees;
        // Singular and plural are interchangeable to the reader of the words, for reais and
        // centavos alike; the amount alone decides.
        QTest::newRow("real for reais") << "2"
                                        << "Dois Real." << agrees;
        QTest::newRow("reais for real") << "1"
                                        << "Um Reais" << agrees;
        QTest::newRow("centavo for centavos") << "0,02"
                                              << "Dois Centavo" << agrees;
        QTest::newRow("centavos for centavo") << "1,01"
                                              << "Um real e um centavos" << agrees;
        // Read as 123 times a thousand, plus 456 reais, plus 78 centavos. The commas do not affect
        // the sum.
        QTest::newRow("commas") << "123456,78"
                                << "cento e vinte e três mil, quatrocentos e cinquenta e seis reais, e setenta e "
                                   "oito centavos."
                                << agrees;
        QTest::newRow("spaces and a line break") << "1500"
                                                 << "  Mil e\nquinhentos   reais. " << agrees;
        QTest::newRow("another amount")
            << "200"
            << "Trezentos Reais."
            << "O valor por extenso em \"A importância de\" diz R$ 300,00; o valor é R$ 200,00.";
        // Here the dot groups thousands and the value converts to 2000, unlike "1.000" in the
        // findings table, which has no decimal part and is refused.
        QTest::newRow("the words of 1 500 for 2 000")
            << "2.000,00"
            << "Um Mil, e Quinhentos Reais."
            << "O valor por extenso em \"A importância de\" diz R$ 1.500,00; o valor é R$ 2.000,00.";
        QTest::newRow("the centavos left out")
            << "10,50"
            << "Dez Reais."
            << "O valor por extenso em \"A importância de\" diz R$ 10,00; o valor é R$ 10,50.";
        // The number word matches the value but the unit does not: 50 centavos are R$ 0,50, a
        // hundredth of R$ 50,00.
        QTest::newRow("reais taken for centavos")
            << "50"
            << "Cinquenta Centavos."
            << "O valor por extenso em \"A importância de\" diz R$ 0,50; o valor é R$ 50,00.";
        QTest::newRow("a number in figures")
            << "300"
            << "R$ 300,00"
            << "O texto em \"A importância de\" não é um valor por extenso; para o valor R$ 300,00, escreva "
               "\"Trezentos Reais.\".";
        // Both words are known ones, but the unit comes before the number, so the text is refused
        // as a whole instead of being read as 300.
        QTest::newRow("words out of order")
            << "300"
            << "Reais Trezentos"
            << "O texto em \"A importância de\" não é um valor por extenso; para o valor R$ 300,00, escreva "
               "\"Trezentos Reais.\".";
    }

    void wordsAreComparedByTheAmountTheySay()
    {
        QFETCH(QString, value);
        QFETCH(QString, words);
        QFETCH(QString, finding);
        // The other fields stay sound, so whatever is found comes from the value and its words.
        Receipt r = Sound();
        r.Value = value;
        r.AmountInWords = words;
        const QStringList found = IssueChecks::Findings(
            r, {}, Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil)));
        QCOMPARE(found, finding.isEmpty() ? QStringList() : QStringList{finding});
    }

    // Each finding names its field and says whether the receipt would be a
    // wrong one or only doubtful; the date is checked only when asked.
    void findingsNameTheirFieldAndGravity_data()
    {
        QTest::addColumn<Receipt>("receipt");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("gravities");

        // Gravities travel through the table as plain int, matching the QList<int> column and the
        // conversion in the test.
        const int wrong = int(IssueChecks::Gravity::Wrong);
        const int doubtful = int(IssueChecks::Gravity::Doubtful);
        Receipt r = Sound();
        r.Date = QStringLiteral("05 de dezembro de 2026");
        QTest::newRow("sound, date in words") << r << true << QStringList() << QList<int>();
        // The words still say 1500, so they contradict the new value. The three findings come in
        // the order words, payer, CPF, and a bad CPF is doubtful where the other two are wrong.
        r.Value = QStringLiteral("200");
        r.ReceivedFrom.clear();
        r.IssuerId = QStringLiteral("111.111.111-11");
        QTest::newRow("words, payer, CPF") << r << false << QStringList{"AmountInWords", "ReceivedFrom", "IssuerId"}
                                           << QList<int>{wrong, wrong, doubtful};
        r = Sound();
        r.Number.clear();
        r.Value.clear();
        QTest::newRow("number and value") << r << false << QStringList{"Number", "Value"} << QList<int>{wrong, wrong};
        r = Sound();
        // This row and the next differ in the dates flag alone: an empty date is reported either
        // way, with the same gravity.
        r.Date.clear();
        QTest::newRow("an empty date, when asked") << r << true << QStringList{"Date"} << QList<int>{doubtful};
        QTest::newRow("an empty date, as the window checks")
            << r << false << QStringList{"Date"} << QList<int>{doubtful};
        r.Date = QStringLiteral("dia do pagamento");
        QTest::newRow("no date, when asked") << r << true << QStringList{"Date"} << QList<int>{doubtful};
        r.Date = QStringLiteral("05/12/2026");
        QTest::newRow("a date in figures") << r << true << QStringList() << QList<int>();
        // February 2026 has 28 days. A date that reads as a date but does not exist is wrong, not
        // doubtful, and is expected here even with the dates flag off.
        r.Date = QStringLiteral("31/02/2026");
        QTest::newRow("no day of the calendar") << r << false << QStringList{"Date"} << QList<int>{wrong};
        r.Date = QStringLiteral("30 de fevereiro de 2026");
        QTest::newRow("no day of the calendar, in words") << r << true << QStringList{"Date"} << QList<int>{wrong};
    }

    void findingsNameTheirFieldAndGravity()
    {
        QFETCH(Receipt, receipt);
        QFETCH(bool, dates);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, gravities);
        // Findings identify their field by a pointer to member, which this table turns into the
        // names used in the rows. A row that expects another field needs an entry here first.
        const std::vector<std::pair<QString Receipt::*, QString>> names{{&Receipt::Number, "Number"},
                                                                        {&Receipt::Value, "Value"},
                                                                        {&Receipt::ReceivedFrom, "ReceivedFrom"},
                                                                        {&Receipt::AmountInWords, "AmountInWords"},
                                                                        {&Receipt::Date, "Date"},
                                                                        {&Receipt::IssuerId, "IssuerId"}};
        QStringList found;
        QList<int> gravity;
        // Naming the dates member in the initializer leaves the rest of Scope, if it has more, at
        // its defaults.
        for (const IssueChecks::Finding& finding : IssueChecks::Check(
                 receipt, {}, Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil)),
                 IssueChecks::Scope{.dates = dates})) {
            const auto name = std::find_if(names.begin(), names.end(),
                                           [&](const auto& field) { return field.first == finding.field; });
            // A field missing from the table becomes "?", so the comparison below fails visibly
            // and the end iterator is not dereferenced.
            found << (name == names.end() ? QStringLiteral("?") : name->second);
            gravity << int(finding.gravity);
        }
        QCOMPARE(found, fields);
        QCOMPARE(gravity, gravities);
    }

    // A cut text is told under the field its label prints first.
    void aCutTextNamesItsField()
    {
        // Check takes each cut text as a label with its field, where Findings is given labels
        // alone. The label here speaks of city and date, and the finding must point to City.
        const std::vector<IssueChecks::Finding> findings =
            IssueChecks::Check(Sound(), {{QStringLiteral("Cidade e data"), &Receipt::City}},
                               Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil)));
        // QCOMPARE leaves the function when it fails, so findings[0] below is not reached with an
        // empty vector.
        QCOMPARE(findings.size(), std::size_t(1));
        QVERIFY(findings[0].field == &Receipt::City);
        QCOMPARE(findings[0].gravity, IssueChecks::Gravity::Doubtful);
        QCOMPARE(findings[0].sentence,
                 QStringLiteral("O texto de \"Cidade e data\" não cabe no recibo e seria cortado."));
    }

    // Both texts list the sentences as bullets in the given order. Question closes by asking
    // whether to issue anyway, while Refusal ends at the last bullet, with no line break after it.
    void questionListsEveryFinding()
    {
        QCOMPARE(IssueChecks::Question({"Um.", "Dois."}),
                 QStringLiteral("Antes de emitir este recibo:\n\n• Um.\n• Dois.\n\nEmitir assim mesmo?"));
        QCOMPARE(IssueChecks::Refusal({"Um.", "Dois."}),
                 QStringLiteral("Este recibo não pode ser emitido:\n\n• Um.\n• Dois."));
    }
};

// The generated main creates no application object, so tests added here cannot rely on one or on
// its event loop. The moc file is included below because a Q_OBJECT class defined in a .cpp needs
// its generated code in the same unit.
QTEST_APPLESS_MAIN(IssueChecksTest)
#include "tst_issuechecks.moc"
