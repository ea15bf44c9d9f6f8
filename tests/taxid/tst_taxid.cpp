// Tests of the CPF and CNPJ check digits.
#include "taxid/TaxId.h"

#include <QtTest>

// Checks which kind of tax number a text is taken for and whether its check digits hold. QtTest
// runs checkDigits once for each row of checkDigits_data, handing the text to TaxId::Verify and
// the result to TaxId::Problem. The declaration lets Kind be a column of that table.
Q_DECLARE_METATYPE(TaxId::Kind)

class TaxIdTest : public QObject
{
    Q_OBJECT

private slots:
    void checkDigits_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<TaxId::Kind>("kind");
        QTest::addColumn<bool>("valid");
        QTest::addColumn<QString>("problem");

        const auto cpf = TaxId::Kind::Cpf;
        const auto cnpj = TaxId::Kind::Cnpj;
        const auto other = TaxId::Kind::Other;
        const QString badCpf = QStringLiteral("CPF inválido");
        const QString badCnpj = QStringLiteral("CNPJ inválido");
        QTest::newRow("CPF with punctuation") << "529.982.247-25" << cpf << true << "";
        QTest::newRow("CPF digits only") << "11144477735" << cpf << true << "";
        QTest::newRow("CPF with spaces") << " 111 444 777 35 " << cpf << true << "";
        // Weighted 10 down to 2, the nine digits sum to 210, and 210 mod 11 is 1. A remainder
        // below 2 gives the digit 0, since 11 - 1 would need two places.
        QTest::newRow("CPF first check digit below 2") << "123.456.789-09" << cpf << true << "";
        QTest::newRow("CPF wrong first digit") << "529.982.247-35" << cpf << false << badCpf;
        QTest::newRow("CPF wrong second digit") << "529.982.247-26" << cpf << false << badCpf;
        QTest::newRow("CPF two digits swapped") << "529.982.274-25" << cpf << false << badCpf;
        // Eleven ones pass the arithmetic: 54 mod 11 and 65 mod 11 are both 10, so each check
        // digit is 1. Only a rule against repeated digits turns them down.
        QTest::newRow("CPF all equal") << "111.111.111-11" << cpf << false << badCpf;
        QTest::newRow("CPF all zeros") << "000.000.000-00" << cpf << false << badCpf;
        QTest::newRow("CNPJ") << "11.222.333/0001-81" << cnpj << true << "";
        QTest::newRow("CNPJ digits only") << "11444777000161" << cnpj << true << "";
        QTest::newRow("CNPJ wrong first digit") << "11.222.333/0001-91" << cnpj << false << badCnpj;
        QTest::newRow("CNPJ wrong second digit") << "11.222.333/0001-82" << cnpj << false << badCnpj;
        QTest::newRow("CNPJ all equal") << "22.222.222/2222-22" << cnpj << false << badCnpj;
        QTest::newRow("RG") << "12.345.678-9" << other << true << "";
        QTest::newRow("RG with letters") << "MG-12.345.678" << other << true << "";
        // Between the 11 digits of a CPF and the 14 of a CNPJ there is nothing to check, so the
        // text counts as valid.
        QTest::newRow("twelve digits") << "123456789012" << other << true << "";
        QTest::newRow("empty") << "" << other << true << "";
        // Eleven Arabic-Indic digits, which QChar::isDigit accepts, must not be taken for a CPF.
        QTest::newRow("other digits") << "١١١٤٤٤٧٧٧٣٥" << other << true << "";
    }

    void checkDigits()
    {
        QFETCH(QString, text);
        QFETCH(TaxId::Kind, kind);
        QFETCH(bool, valid);
        QFETCH(QString, problem);
        const TaxId::Check check = TaxId::Verify(text);
        QCOMPARE(check.kind, kind);
        QCOMPARE(check.valid, valid);
        QCOMPARE(TaxId::Problem(check), problem);
    }
};

QTEST_APPLESS_MAIN(TaxIdTest)
#include "tst_taxid.moc"
