// The receipt page: its 24-item layout and the one routine that paints a receipt from its values.
#include "report/ReceiptPage.h"

#include "record/Exception.h"
#include "record/Fields.h"
#include "report/PreparedReceipt.h"
#include "report/QuickRep.h"

#include <array>
#include <string_view>

namespace {

enum class Kind { Rectangle, TopAndBottom, HorLine, Label };
enum class Pen { Solid, Dotted, Dashed };
enum class Brush { White, Clear };
enum class Colour { Black, Blue };

// One item of the band, in band pixels. Shapes use pen and brush, labels
// the point size, colour, alignment, auto size and fixed caption.
struct Item
{
    Kind kind;
    const char* name;
    int left, top, width, height;
    Pen pen = Pen::Solid;
    Brush brush = Brush::White;
    int points = 0;
    Colour colour = Colour::Black;
    TQRAlignment alignment = TQRAlignment::Left;
    bool autoSize = false;
    const char* caption = nullptr;
    bool bold = true;
    // A text too long for the box at `points` is drawn smaller, down to
    // this size, rather than cut; 0: never smaller.
    double smallest = 0;
};

constexpr Item Rect(const char* name, int left, int top, int width, int height, Pen pen = Pen::Solid)
{
    return {Kind::Rectangle, name, left, top, width, height, pen};
}

constexpr Item Lines(const char* name, int left, int top, int width, int height)
{
    return {Kind::TopAndBottom, name, left, top, width, height};
}

constexpr Item Rule(const char* name, int left, int top, int width, int height, Brush brush = Brush::White,
                    Pen pen = Pen::Solid)
{
    return {Kind::HorLine, name, left, top, width, height, pen, brush};
}

constexpr Item Text(const char* name, int left, int top, int width, int height, int points,
                    Colour colour = Colour::Black, TQRAlignment alignment = TQRAlignment::Left)
{
    return {Kind::Label, name, left, top, width, height, Pen::Solid, Brush::White, points, colour, alignment};
}

// A label whose text is drawn smaller where it would be cut at its size.
constexpr Item Shrinking(Item item, double smallest)
{
    item.smallest = smallest;
    return item;
}

// Small plain text outside the receipt: the marks telling two copies on a
// sheet apart, the scissors on the cut line.
constexpr Item Mark(const char* name, int left, int top, int width, int height, int points)
{
    Item item = Text(name, left, top, width, height, points);
    item.bold = false;
    return item;
}

constexpr int BandWidth = 718;
constexpr int BandHeight = 435;

// The band's items in drawing order: each is drawn over those before it.
constexpr std::array<Item, 25> Layout{{
    Rect("QRShape13", 0, 62, 577, 369),
    Rect("QRShape3", 8, 64, 559, 156, Pen::Dotted),
    Lines("QRShape8", 16, 93, 549, 29),
    Rect("QRShape5", 8, 304, 559, 124, Pen::Dotted),
    Lines("QRShape6", 16, 338, 549, 38),
    Lines("QRShape4", 16, 245, 549, 34),
    Lines("QRShape2", 344, 4, 223, 34),
    Lines("QRShape1", 6, 4, 187, 34),
    {Kind::Label, "QRLabel1", 206, 3, 121, 38, Pen::Solid, Brush::White, 24, Colour::Blue, TQRAlignment::Left, true,
     "RECIBO"},
    Text("lnrecibo", 9, 10, 180, 23, 14, Colour::Blue, TQRAlignment::Centre),
    Text("lvalor", 350, 10, 213, 23, 14, Colour::Blue, TQRAlignment::Centre),
    Text("lrecebi", 16, 72, 545, 20, 12),
    // The amount in words is what the receipt is worth: the longest amounts
    // (444.457,54 and 573 more) take 11.25 points rather than be cut; a
    // text typed in may go down to 10.5.
    Shrinking(Text("Limportancia", 16, 129, 545, 39, 12), 10.5),
    Text("lreferente", 16, 175, 545, 44, 12),
    Text("lcidade", 16, 254, 545, 20, 12),
    Text("lemitente", 16, 318, 545, 20, 12),
    Text("lendereco1", 16, 355, 545, 20, 12),
    Text("lassinatura", 16, 392, 545, 20, 12),
    Text("lendereco", 16, 100, 545, 20, 12),
    Rule("QRShape7", 16, 412, 549, 4),
    Rule("QRShape9", 16, 148, 549, 1, Brush::Clear),
    Rule("QRShape10", 16, 167, 549, 1, Brush::Clear),
    Rule("QRShape11", 16, 194, 549, 1, Brush::Clear),
    Rule("QRShape12", 16, 213, 549, 1, Brush::Clear),
    // Right of the frame; empty unless the sheet carries two copies.
    Mark("lvia", 585, 62, 133, 16, 8),
}};

// With two copies on the sheet, across its middle from margin to margin: a
// dashed line to cut along, scissors at its left above it.
constexpr int CutBandHeight = 41;
constexpr std::array<Item, 2> CutLayout{{
    Rule("QRShapeCorte", 0, 20, BandWidth, 1, Brush::Clear, Pen::Dashed),
    Mark("lcorte", 0, 3, 24, 17, 11),
}};
constexpr const char* CopyMarks[] = {"1ª via", "2ª via"};
constexpr const char* Scissors = "✂";

void AddItem(TQRBand& band, const TQuickRep& report, const Item& item)
{
    const QString name = QString::fromLatin1(item.name);
    const QRect bounds(item.left, item.top, item.width, item.height);
    if (item.kind != Kind::Label) {
        auto* shape = new TQRShape(&band, name);
        shape->SetBounds(bounds);
        shape->Shape = item.kind == Kind::Rectangle      ? TQRShapeType::Rectangle
                       : item.kind == Kind::TopAndBottom ? TQRShapeType::TopAndBottom
                                                         : TQRShapeType::HorLine;
        shape->PenStyle = item.pen == Pen::Dotted   ? Qt::DotLine
                          : item.pen == Pen::Dashed ? Qt::DashLine
                                                    : Qt::SolidLine;
        shape->BrushStyle = item.brush == Brush::Clear ? Qt::NoBrush : Qt::SolidPattern;
        return;
    }
    auto* label = new TQRLabel(&band, name);
    label->SetBounds(bounds);
    QFont font = report.Font();
    font.setPointSize(item.points);
    font.setBold(item.bold);
    label->SetFont(font);
    label->SetColour(item.colour == Colour::Blue ? QColor(Qt::blue) : QColor(Qt::black));
    label->SetAlignment(item.alignment);
    if (item.caption)
        label->SetCaption(QString::fromUtf8(item.caption));
    label->SetAutoSize(item.autoSize);
    label->SetSmallestPointSize(item.smallest);
}

// A field as far as a label can show it: a text of any length costs no more
// than a box's worth.
QString Shown(const QString& field)
{
    return field.size() <= TQRLabel::LongestShown ? field : field.left(TQRLabel::LongestShown);
}

// Each label a receipt fills, once, in the order of the fields it prints
// first, and the signature's line last; for the checks, what a message
// calls it and the field it prints first.
struct Filled
{
    const char* label;
    const char* name;
    QString Receipt::*field;
};

constexpr std::size_t CountFilled()
{
    std::size_t count = 1; // the signature
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        if (field == 0 || std::string_view(ReceiptFields[field - 1].label) != ReceiptFields[field].label)
            ++count;
    return count;
}

constexpr std::array<Filled, CountFilled()> FilledLabels = [] {
    std::array<Filled, CountFilled()> filled{};
    std::size_t at = 0;
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field)
        if (field == 0 || std::string_view(ReceiptFields[field - 1].label) != ReceiptFields[field].label)
            filled[at++] = {ReceiptFields[field].label, ReceiptFields[field].labelName, ReceiptFields[field].member};
    // Printed as it stands: never cut, never named.
    filled[at] = {"lassinatura", nullptr, nullptr};
    return filled;
}();

// What the filled labels print, in FilledLabels' order: each field after
// its words, the fields a label shares one after the other, as the table
// keeps them in the order they print. Each field as far as a box shows it,
// or `whole`.
std::array<QString, FilledLabels.size()> Captions(const Receipt& fields, bool whole = false)
{
    std::array<QString, FilledLabels.size()> captions;
    std::size_t at = 0;
    for (std::size_t field = 0; field < ReceiptFields.size(); ++field) {
        if (field > 0 && std::string_view(ReceiptFields[field - 1].label) != ReceiptFields[field].label)
            ++at;
        const QString& text = fields.*ReceiptFields[field].member;
        captions[at] += QString::fromUtf8(ReceiptFields[field].lead) + (whole ? text : Shown(text));
    }
    captions.back() = QStringLiteral("Assinatura ");
    return captions;
}

// The layout every receipt is painted with: made once per thread (a QObject
// belongs to the thread that made it), never shown, holding no receipt. Its
// labels give the texts their boxes, fonts and colours.
struct PageTemplate
{
    TQuickRep* report = nullptr;
    std::array<const TQRLabel*, FilledLabels.size()> labels{};
};

const PageTemplate& Template()
{
    // Kept until the program ends: the fonts it holds must not outlive the
    // application object.
    thread_local const PageTemplate page = [] {
        PageTemplate made;
        made.report = CreateReceiptReport(nullptr);
        const TQRBand* band = made.report->findChild<const TQRBand*>(QStringLiteral("QRBand1"));
        for (std::size_t item = 0; item < Layout.size(); ++item)
            for (std::size_t filled = 0; filled < FilledLabels.size(); ++filled)
                if (std::string_view(Layout[item].name) == FilledLabels[filled].label)
                    made.labels[filled] = band->Items()[item]->AsLabel();
        return made;
    }();
    return page;
}

} // namespace

TQuickRep* CreateReceiptReport(QObject* owner)
{
    auto* report = new TQuickRep(owner, QStringLiteral("QuickRep1"));
    auto* band = new TQRBand(report, QStringLiteral("QRBand1"), QSize(BandWidth, BandHeight));
    for (const Item& item : Layout)
        AddItem(*band, *report, item);
    auto* mark = band->findChild<TQRLabel*>(QStringLiteral("lvia"));
    mark->SetCaption({});
    mark->SetCopyCaptions({QString::fromUtf8(CopyMarks[0]), QString::fromUtf8(CopyMarks[1])});

    auto* cut = new TQRBand(report, QStringLiteral("QRBandCorte"), QSize(BandWidth, CutBandHeight), TQRBandType::Cut);
    for (const Item& item : CutLayout)
        AddItem(*cut, *report, item);
    cut->findChild<TQRLabel*>(QStringLiteral("lcorte"))->SetCaption(QString::fromUtf8(Scissors));

    // Not filled yet: the bands as they stand, saved as an empty receipt.
    TQuickRep::TPageSource empty = ReceiptPages(*report, [] { return Receipt{}; }, {});
    empty.Paint = nullptr;
    report->SetPageSource(std::move(empty));
    return report;
}

void PaintReceipt(const Receipt& fields, int copies, QPainter& painter, const QPageLayout& page)
{
    const PageTemplate& layout = Template();
    const auto captions = Captions(fields);
    TQRTexts texts;
    texts.reserve(captions.size());
    for (std::size_t filled = 0; filled < captions.size(); ++filled)
        texts.emplace_back(layout.labels[filled], captions[filled]);
    layout.report->RenderBands(painter, copies, page, texts);
}

void CaptionReceipt(TQuickRep& report, const Receipt& fields)
{
    const auto captions = Captions(fields, true);
    auto* band = report.findChild<TQRBand*>(QStringLiteral("QRBand1"));
    for (std::size_t filled = 0; filled < FilledLabels.size(); ++filled)
        if (auto* label = band->findChild<TQRLabel*>(QLatin1StringView(FilledLabels[filled].label)))
            label->SetCaption(captions[filled]);
}

QString ReceiptTitle(const Receipt& fields)
{
    constexpr qsizetype LongestPart = 60;
    QString title = QStringLiteral("Recibo");
    if (const QString number = fields.Number.left(LongestPart).simplified(); !number.isEmpty())
        title += u' ' + number;
    if (const QString payer = fields.ReceivedFrom.left(LongestPart).simplified(); !payer.isEmpty())
        title += QStringLiteral(" - ") + payer;
    return title;
}

QString ReceiptCaption(const Receipt& fields, const QString& label)
{
    const auto captions = Captions(fields);
    for (std::size_t filled = 0; filled < FilledLabels.size(); ++filled)
        if (label == QLatin1StringView(FilledLabels[filled].label))
            return captions[filled];
    return {};
}

TQuickRep::TPageSource ReceiptPages(TQuickRep& report, const std::function<Receipt()>& shown,
                                    std::function<void(const QString& path)> open)
{
    TQuickRep::TPageSource pages;
    pages.Paint = [&report, shown](QPainter& painter, int) {
        PaintReceipt(shown(), report.CopiesPerSheet(), painter, report.PageLayout());
    };
    pages.PreparedSuffix = QString::fromLatin1(PreparedReceiptSuffix);
    pages.PreparedDescription = PreparedReceiptDescription();
    pages.Save = [&report, shown](const QString& path) {
        if (const auto error = WritePreparedReceipt(path, shown(), CopiesPerSheet(report)))
            throw Exception(PreparedReceiptMessage(*error, path));
    };
    // A report of its own takes the file's receipt as its own.
    pages.Open = open ? std::move(open) : [&report](const QString& path) { LoadPreparedReceipt(report, path); };
    return pages;
}

void FillReceipt(TQuickRep& report, const Receipt& fields)
{
    CaptionReceipt(report, fields);
    report.SetPageSource(ReceiptPages(report, [fields] { return fields; }, {}));
    report.SetReportTitle(ReceiptTitle(fields));
}

Receipt LoadPreparedReceipt(TQuickRep& report, const QString& path)
{
    const PreparedReceiptRead read = ReadPreparedReceipt(path);
    if (!read.Prepared)
        throw Exception(PreparedReceiptMessage(read.Error, path));
    FillReceipt(report, read.Prepared->Fields);
    SetCopiesPerSheet(report, read.Prepared->CopiesPerSheet);
    return read.Prepared->Fields;
}

void PreviewPreparedReceipt(TQuickRep& report, const QString& path)
{
    try {
        // Through the report's own opening: its owner may show the receipt
        // from a place of its own.
        report.OpenPrepared(path);
    } catch (const Exception& error) {
        // The message is a sentence of its own, full stop included.
        TQuickRep::ReportError(error.Message());
        return;
    }
    report.Preview();
}

std::vector<NamedField> CutTexts(const Receipt& fields)
{
    const PageTemplate& layout = Template();
    const auto captions = Captions(fields);
    std::vector<NamedField> cut;
    for (std::size_t filled = 0; filled < FilledLabels.size(); ++filled)
        if (FilledLabels[filled].name && !layout.labels[filled]->Fits(captions[filled]))
            cut.push_back({QString::fromUtf8(FilledLabels[filled].name), FilledLabels[filled].field});
    return cut;
}

QStringList CutFields(const Receipt& fields)
{
    QStringList names;
    for (const NamedField& cut : CutTexts(fields))
        names << cut.name;
    return names;
}

void SetCopiesPerSheet(TQuickRep& report, int copies)
{
    report.SetCopiesPerSheet(copies);
}

int CopiesPerSheet(const TQuickRep& report)
{
    return report.CopiesPerSheet();
}
