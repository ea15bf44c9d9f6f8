// Tests of what is found wrong or doubtful in a receipt before it is issued.
#include "checks/IssueChecks.h"

#include <QtTest>

namespace {

// A receipt with nothing to find, under any regional settings.
Receipt Sound()
{
    // The fields agree with one another: the words spell 1500 and 25 are the right check digits
    // for 529.982.247. A row that changes one of them breaks that agreement on purpose.
    Receipt r;
    r.Number = QStringLiteral("42");
    r.Value = QStringLiteral("1500");
    r.AmountInWords = QStringLiteral("Um Mil, e Quinhentos Reais.");
    r.ReceivedFrom = QStringLiteral("Fulano de Tal");
    r.Date = QStringLiteral("20 de dezembro de 2026");
    r.IssuerId = QStringLiteral("529.982.247-25");
    return r;
}

} // namespace

// Qt Test runs a slot once for each row of its _data partner. Rows start from Sound() and spoil
// only what they are about, so a finding can be traced to that change. The format settings are
// passed in as Brazilian Portuguese, which keeps the machine's own locale out of the results.
class IssueChecksTest : public QObject
{
    Q_OBJECT

private slots:
    // Each row stores its own copy of r, so r can be changed or reset for the next row without
    // touching those already added.
    void findings_data()
    {
        QTest::addColumn<Receipt>("receipt");
        QTest::addColumn<QStringList>("cut");
        QTest::addColumn<QStringList>("findings");

        QTest::newRow("sound") << Sound() << QStringList() << QStringList();
        Receipt r = Sound();
        r.IssuerId = QStringLiteral("12.345.678-9");
        QTest::newRow("an RG is not checked") << r << QStringList() << QStringList();
        r = Sound();
        // The words still spell 1500, yet one finding is expected: a value that is not a number is
        // not compared with the words.
        r.Value = QStringLiteral("1.000");
        QTest::newRow("value that does not convert")
            << r << QStringList() << QStringList{"O valor \"1.000\" não é um número."};
        r = Sound();
        r.Value = QStringLiteral("1000");
        QTest::newRow("words of another value")
            << r << QStringList() << QStringList{"O valor por extenso em \"A importância de\" não é o do valor 1000."};
        r = Sound();
        // Missing words count as wrong words as long as the value can be written out; the rows for
        // 1000000 and 0 show where that stops.
        r.AmountInWords.clear();
        QTest::newRow("no words") << r << QStringList()
                                  << QStringList{"O valor por extenso em \"A importância de\" não é o do valor 1500."};
        r = Sound();
        r.Value = QStringLiteral("1000000");
        r.AmountInWords.clear();
        QTest::newRow("out of range") << r << QStringList()
                                      << QStringList{
                                             "O valor 1000000 está fora do intervalo que se escreve por extenso."};
        r = Sound();
        r.Value = QStringLiteral("0");
        r.AmountInWords.clear();
        QTest::newRow("zero has no words") << r << QStringList() << QStringList();
        r = Sound();
        // Blanks alone count as empty. The expected list also fixes the order, and shows that an
        // empty value brings no second finding about the words.
        r.Number = QStringLiteral("  ");
        r.Value.clear();
        r.AmountInWords.clear();
        r.ReceivedFrom.clear();
        r.Date = QStringLiteral(" ");
        QTest::newRow("empty number, value, payer and date")
            << r << QStringList()
            << QStringList{"O número do recibo está vazio.", "O valor está vazio.",
                           "O campo \"Recebi (emos) de\" está vazio.", "A data está vazia."};
        QTest::newRow("cut texts") << Sound() << QStringList{"Referente", "Endereço"}
                                   << QStringList{"O texto de \"Referente\" não cabe no recibo e seria cortado.",
                                                  "O texto de \"Endereço\" não cabe no recibo e seria cortado."};
        r = Sound();
        // Eleven equal digits pass the check-digit sums: 54 and then 65 both leave 10 modulo 11,
        // giving 1 and 1. The number has to be turned down for its repetition.
        r.IssuerId = QStringLiteral("111.111.111-11");
        QTest::newRow("CPF") << r << QStringList() << QStringList{"CPF/RG \"111.111.111-11\": CPF inválido."};
        // Only the last digit is off: the sums for 11.222.333/0001 give 81, not 80.
        r.IssuerId = QStringLiteral("11.222.333/0001-80");
        QTest::newRow("CNPJ") << r << QStringList() << QStringList{"CPF/RG \"11.222.333/0001-80\": CNPJ inválido."};
    }

    void findings()
    {
        QFETCH(Receipt, receipt);
        QFETCH(QStringList, cut);
        QFETCH(QStringList, findings);
        // Kept to show afterwards that checking leaves the receipt's texts as they were.
        const Receipt before = receipt;
        QCOMPARE(IssueChecks::Findings(receipt, cut,
                                       Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil))),
                 findings);
        QVERIFY(receipt.SameTexts(before));
    }

    // Each finding names its field and says whether the receipt would be a
    // wrong one or only doubtful; the date is checked only when asked.
    void findingsNameTheirFieldAndGravity_data()
    {
        QTest::addColumn<Receipt>("receipt");
        QTest::addColumn<bool>("dates");
        QTest::addColumn<QStringList>("fields");
        QTest::addColumn<QList<int>>("gravities");

        // The gravities travel as plain integers, to fit the QList<int> column.
        const int wrong = int(IssueChecks::Gravity::Wrong);
        const int doubtful = int(IssueChecks::Gravity::Doubtful);
        Receipt r = Sound();
        r.Date = QStringLiteral("05 de dezembro de 2026");
        QTest::newRow("sound, date in words") << r << true << QStringList() << QList<int>();
        // r is not reset, so the date of the row above stays. The value is now 200 against words
        // for 1500, and the words come before the payer in the expected order.
        r.Value = QStringLiteral("200");
        r.ReceivedFrom.clear();
        r.IssuerId = QStringLiteral("111.111.111-11");
        QTest::newRow("words, payer, CPF") << r << false << QStringList{"AmountInWords", "ReceivedFrom", "IssuerId"}
                                           << QList<int>{wrong, wrong, doubtful};
        r = Sound();
        r.Number.clear();
        // The words for 1500 stay in place here, and still only the empty value is reported, not a
        // mismatch.
        r.Value.clear();
        QTest::newRow("number and value") << r << false << QStringList{"Number", "Value"} << QList<int>{wrong, wrong};
        r = Sound();
        r.Date.clear();
        QTest::newRow("an empty date, when asked") << r << true << QStringList{"Date"} << QList<int>{doubtful};
        // The same receipt with the date check off: an empty date is reported either way, once.
        QTest::newRow("an empty date, as the window checks")
            << r << false << QStringList{"Date"} << QList<int>{doubtful};
        // Text that is not empty but holds no date is doubtful when dates are checked.
        r.Date = QStringLiteral("dia do pagamento");
        QTest::newRow("no date, when asked") << r << true << QStringList{"Date"} << QList<int>{doubtful};
        r.Date = QStringLiteral("05/12/2026");
        QTest::newRow("a date in figures") << r << true << QStringList() << QList<int>();
    }

    void findingsNameTheirFieldAndGravity()
    {
        QFETCH(Receipt, receipt);
        QFETCH(bool, dates);
        QFETCH(QStringList, fields);
        QFETCH(QList<int>, gravities);
        // Pointers to members can be compared for equality but have no order, so this is a list to
        // search and not a map. Its order does not matter.
        const std::vector<std::pair<QString Receipt::*, QString>> names{{&Receipt::Number, "Number"},
                                                                        {&Receipt::Value, "Value"},
                                                                        {&Receipt::ReceivedFrom, "ReceivedFrom"},
                                                                        {&Receipt::AmountInWords, "AmountInWords"},
                                                                        {&Receipt::Date, "Date"},
                                                                        {&Receipt::IssuerId, "IssuerId"}};
        QStringList found;
        QList<int> gravity;
        for (const IssueChecks::Finding& finding : IssueChecks::Check(
                 receipt, {}, Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil)),
                 IssueChecks::Scope{.dates = dates})) {
            const auto name = std::find_if(names.begin(), names.end(),
                                           [&](const auto& field) { return field.first == finding.field; });
            // A field absent from the table becomes "?", which fails the comparison below instead
            // of reading past the end.
            found << (name == names.end() ? QStringLiteral("?") : name->second);
            gravity << int(finding.gravity);
        }
        // Both lists are filled in step, so the same index in each belongs to one finding.
        QCOMPARE(found, fields);
        QCOMPARE(gravity, gravities);
    }

    // A cut text is told under the field its label prints first.
    void aCutTextNamesItsField()
    {
        const std::vector<IssueChecks::Finding> findings =
            IssueChecks::Check(Sound(), {{QStringLiteral("Cidade e data"), &Receipt::City}},
                               Conversions::FormatSettings::Of(QLocale(QLocale::Portuguese, QLocale::Brazil)));
        // QCOMPARE leaves the test when it fails, so findings[0] is not read from an empty list.
        QCOMPARE(findings.size(), std::size_t(1));
        QVERIFY(findings[0].field == &Receipt::City);
        QCOMPARE(findings[0].gravity, IssueChecks::Gravity::Doubtful);
        QCOMPARE(findings[0].sentence,
                 QStringLiteral("O texto de \"Cidade e data\" não cabe no recibo e seria cortado."));
    }

    void questionListsEveryFinding()
    {
        // The sentences are passed in directly, so this covers only the layout: a bullet for each,
        // between the opening line and the closing question.
        QCOMPARE(IssueChecks::Question({"Um.", "Dois."}),
                 QStringLiteral("Antes de emitir este recibo:\n\n• Um.\n• Dois.\n\nEmitir assim mesmo?"));
    }
};

// No application object is created; the checks are called directly and need no event loop.
QTEST_APPLESS_MAIN(IssueChecksTest)
#include "tst_issuechecks.moc"
