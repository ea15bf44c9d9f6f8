// Reads an amount of Reais written in Portuguese words back into centavos.
#include "extens/ReadAmount.h"

#include "folding/Folding.h"

#include <QHash>
#include <QStringList>

namespace Extens {

namespace {

// The kind settles what may follow a word: a Ten takes "e" and a Unit, a Hundred takes "e" and
// anything below one hundred, a Teen or Unit ends the number. "Dez" is a Teen for that reason, so
// "Dez e Um" is not read as 11.
enum class Kind { Unit, Teen, Ten, Hundred };

struct Number
{
    Kind kind;
    int value;
};

// The number words folded, as the speller writes them and as people do.
const QHash<QString, Number>& NumberWords()
{
    // Built once, on the first call. "Zero", "cem" and "mil" are absent because the Reader takes
    // them by name where its grammar allows them.
    static const QHash<QString, Number> words{
        {QStringLiteral("um"), {Kind::Unit, 1}},
        {QStringLiteral("hum"), {Kind::Unit, 1}},
        {QStringLiteral("dois"), {Kind::Unit, 2}},
        {QStringLiteral("tres"), {Kind::Unit, 3}},
        {QStringLiteral("quatro"), {Kind::Unit, 4}},
        {QStringLiteral("cinco"), {Kind::Unit, 5}},
        {QStringLiteral("seis"), {Kind::Unit, 6}},
        {QStringLiteral("sete"), {Kind::Unit, 7}},
        {QStringLiteral("oito"), {Kind::Unit, 8}},
        {QStringLiteral("nove"), {Kind::Unit, 9}},
        {QStringLiteral("dez"), {Kind::Teen, 10}},
        {QStringLiteral("onze"), {Kind::Teen, 11}},
        {QStringLiteral("doze"), {Kind::Teen, 12}},
        {QStringLiteral("treze"), {Kind::Teen, 13}},
        {QStringLiteral("quatorze"), {Kind::Teen, 14}},
        {QStringLiteral("catorze"), {Kind::Teen, 14}},
        {QStringLiteral("quinze"), {Kind::Teen, 15}},
        {QStringLiteral("dezesseis"), {Kind::Teen, 16}},
        {QStringLiteral("dezasseis"), {Kind::Teen, 16}},
        {QStringLiteral("dezessete"), {Kind::Teen, 17}},
        {QStringLiteral("dezassete"), {Kind::Teen, 17}},
        {QStringLiteral("dezoito"), {Kind::Teen, 18}},
        {QStringLiteral("dezenove"), {Kind::Teen, 19}},
        {QStringLiteral("dezanove"), {Kind::Teen, 19}},
        {QStringLiteral("vinte"), {Kind::Ten, 20}},
        {QStringLiteral("trinta"), {Kind::Ten, 30}},
        {QStringLiteral("quarenta"), {Kind::Ten, 40}},
        {QStringLiteral("cinquenta"), {Kind::Ten, 50}},
        {QStringLiteral("sessenta"), {Kind::Ten, 60}},
        {QStringLiteral("setenta"), {Kind::Ten, 70}},
        {QStringLiteral("oitenta"), {Kind::Ten, 80}},
        {QStringLiteral("noventa"), {Kind::Ten, 90}},
        {QStringLiteral("cento"), {Kind::Hundred, 100}},
        {QStringLiteral("duzentos"), {Kind::Hundred, 200}},
        {QStringLiteral("trezentos"), {Kind::Hundred, 300}},
        {QStringLiteral("quatrocentos"), {Kind::Hundred, 400}},
        {QStringLiteral("quinhentos"), {Kind::Hundred, 500}},
        {QStringLiteral("seiscentos"), {Kind::Hundred, 600}},
        {QStringLiteral("setecentos"), {Kind::Hundred, 700}},
        {QStringLiteral("oitocentos"), {Kind::Hundred, 800}},
        {QStringLiteral("novecentos"), {Kind::Hundred, 900}},
    };
    return words;
}

// Reads the tokens from left to right by recursive descent, one method for each part of the
// grammar. Apart from Amount, a method that gives no value leaves the position where it found it,
// so its caller can try another reading. Amount never resets the position, so a Reader serves one
// call.
class Reader
{
public:
    explicit Reader(QStringList tokens) : tokens_(std::move(tokens)) {}

    // Reads the Reais, then the centavos: "Mil Duzentos e Trinta Reais e Cinco Centavos" gives
    // 123000 + 5 = 123005. "Zero" counts only before Reais; "Zero Centavos" gives no value.
    std::optional<qint64> Amount()
    {
        qint64 centavos = 0;
        bool reais = false;
        const qsizetype start = at_;
        if (Take(u"zero")) {
            reais = true;
        } else if (const std::optional<int> whole = Whole()) {
            centavos = qint64(*whole) * 100;
            reais = true;
        }
        if (reais) {
            Take(u"de");
            if (!Take(u"reais") && !Take(u"real")) {
                // The number was the centavos' ("Cinquenta Centavos").
                at_ = start;
                reais = false;
                centavos = 0;
            } else if (AtEnd()) {
                // Whole Reais end here; past this point centavos are required, so words left after
                // "Reais" must spell them.
                return centavos;
            }
        }
        // The "e" is optional: "Dois Reais Dez Centavos" is 210. Without Reais it is not taken, so
        // a text cannot begin with it.
        if (reais)
            Take(u"e");
        const std::optional<int> cents = Tens();
        if (!cents || !(Take(u"centavos") || Take(u"centavo")))
            return std::nullopt;
        // "Cinquenta Centavos de Real".
        if (Take(u"de") && !Take(u"real") && !Take(u"reais"))
            return std::nullopt;
        // A word left over refuses the whole text instead of being ignored.
        if (!AtEnd())
            return std::nullopt;
        return centavos + *cents;
    }

private:
    bool AtEnd() const { return at_ == tokens_.size(); }

    bool Take(QStringView word)
    {
        if (AtEnd() || tokens_[at_] != word)
            return false;
        ++at_;
        return true;
    }

    std::optional<Number> Peek() const
    {
        if (AtEnd())
            return std::nullopt;
        const auto found = NumberWords().constFind(tokens_[at_]);
        if (found == NumberWords().constEnd())
            return std::nullopt;
        return *found;
    }

    // "e" and what follows it, or nothing taken.
    template <typename Part> std::optional<int> AfterE(Part part)
    {
        const qsizetype before = at_;
        if (Take(u"e"))
            if (const std::optional<int> value = (this->*part)())
                return value;
        // Gives the "e" back too. Otherwise "Vinte e Reais" would pass as 20 Reais; left unread,
        // the "e" stops the match with "reais" and the text is refused.
        at_ = before;
        return std::nullopt;
    }

    // 1 to 99.
    std::optional<int> Tens()
    {
        const std::optional<Number> word = Peek();
        if (!word || word->kind == Kind::Hundred)
            return std::nullopt;
        ++at_;
        if (word->kind != Kind::Ten)
            return word->value;
        // "Trinta e Quatro" is 30 + 4; with no Unit after an "e" the ten stands alone.
        return word->value + AfterE(&Reader::Unit).value_or(0);
    }

    // Takes 1 to 9 only, so that "Vinte e Onze" is not read as 31.
    std::optional<int> Unit()
    {
        const std::optional<Number> word = Peek();
        if (!word || word->kind != Kind::Unit)
            return std::nullopt;
        ++at_;
        return word->value;
    }

    // 1 to 999: "Cem" stands alone, "Cento" never does.
    std::optional<int> Group()
    {
        if (Take(u"cem"))
            return 100;
        const std::optional<Number> word = Peek();
        if (!word)
            return std::nullopt;
        if (word->kind != Kind::Hundred)
            return Tens();
        ++at_;
        const std::optional<int> rest = AfterE(&Reader::Tens);
        // "Cento" needs an "e" and a rest: "Cento e Vinte e Três" is 100 + 23, while "Cento" alone
        // or "Cento Vinte" is refused and the word given back. The other hundreds may stand alone.
        if (!rest && word->value == 100) {
            --at_;
            return std::nullopt;
        }
        return word->value + rest.value_or(0);
    }

    // 1 to 999 999: "Mil" alone is one thousand; after it the "e" is
    // written or not ("Mil e Quinhentos", "Mil Duzentos e Trinta").
    std::optional<int> Whole()
    {
        const qsizetype before = at_;
        const std::optional<int> thousands = Group();
        if (!Take(u"mil")) {
            if (!thousands)
                at_ = before;
            return thousands;
        }
        // Without a group before "mil" the multiplier is 1, so "Mil" and "Um Mil" are both 1000.
        int value = thousands.value_or(1) * 1000;
        // The form with "e" is tried first, since Group cannot begin at an "e". "Cento e Vinte Mil
        // Duzentos e Trinta" falls through to the second try: 120000 + 230.
        if (const std::optional<int> units = AfterE(&Reader::Group))
            return value + *units;
        const qsizetype mark = at_;
        if (const std::optional<int> units = Group())
            return value + *units;
        at_ = mark;
        return value;
    }

    QStringList tokens_;
    // Index of the next unread token; equal to the size once all are taken.
    qsizetype at_ = 0;
};

} // namespace

std::optional<qint64> ReadAmount(const QString& words)
{
    // The longest amount is under 120 letters: a page of text is no amount,
    // and is not folded whole to learn it.
    if (words.size() > 1000)
        return std::nullopt;
    // Folding must come before the lookup, as the table and the Reader's words are lower case
    // without accents.
    QString text = Folding::Fold(words.trimmed());
    while (text.endsWith(u'.'))
        text = QStringView(text).chopped(1).trimmed().toString();
    // Commas are how the parts are set apart, not a part of any.
    text.replace(u',', u' ');
    const QStringList tokens = text.simplified().split(u' ', Qt::SkipEmptyParts);
    if (tokens.isEmpty())
        return std::nullopt;
    return Reader(tokens).Amount();
}

} // namespace Extens
