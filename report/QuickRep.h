// Report components TQuickRep, TQRBand, TQRLabel and TQRShape: a page laid out in millimetres and drawn.
#pragma once

#include "record/Exception.h"

#include <QColor>
#include <QFont>
#include <QObject>
#include <QPageLayout>
#include <QPointer>
#include <QPrinter>
#include <QRect>
#include <QString>
#include <QStringList>

#include <functional>
#include <utility>
#include <vector>

class QPainter;
class TQRBand;
class TQRPreviewWindow;
struct TQRPreviewPages;

// A print that failed; the message is the printer's or the system's own words.
class EPrintError : public Exception
{
public:
    using Exception::Exception;
};

// Whether the file ends as a complete PDF does: Qt tells a PDF it could not
// write (a full disk) only by what it leaves.
bool IsCompletePdf(const QString& path);

// Report coordinates are pixels at 96 per inch.
constexpr double MillimetresPerPixel = 25.4 / 96.0;

// Something a band draws: a box in band pixels and a way to paint itself.
class TQRPrintable : public QObject
{
    Q_OBJECT

public:
    TQRPrintable(TQRBand* band, const QString& name);

    virtual QRect Bounds() const { return bounds_; }
    void SetBounds(const QRect& bounds) { bounds_ = bounds; }

    // A label, drawn with the texts a page hands it.
    virtual const class TQRLabel* AsLabel() const { return nullptr; }

    // The painter's units are band pixels, its origin the band's top-left
    // corner. An item sets the pen and font it draws with and leaves them
    // set: the band restores the painter after its items.
    virtual void Paint(QPainter& painter) const = 0;
    // The same for copy `copy` (0-based) of a sheet that carries several,
    // or -1 on a sheet of one.
    virtual void PaintCopy(QPainter& painter, int copy) const
    {
        (void)copy;
        Paint(painter);
    }

private:
    QRect bounds_;
};

enum class TQRAlignment { Left, Centre };

// A static text: transparent, word-wrapped at its box's width and clipped to
// the box, which never grows (unless AutoSize fits the box to the text).
class TQRLabel : public TQRPrintable
{
    Q_OBJECT

public:
    TQRLabel(TQRBand* band, const QString& name);

    // No box of a page shows more of a text than this many characters (a
    // few lines of the narrowest letters; a word without breaks this long is
    // seen only by its start), so a caption need hold no more.
    static constexpr qsizetype LongestShown = 4096;

    QString Caption() const { return caption_; }
    void SetCaption(const QString& caption);

    QFont Font() const { return font_; }
    void SetFont(const QFont& font);
    QColor Colour() const { return colour_; }
    void SetColour(const QColor& colour) { colour_ = colour; }
    TQRAlignment Alignment() const { return alignment_; }
    void SetAlignment(TQRAlignment alignment) { alignment_ = alignment; }
    bool AutoSize() const { return autoSize_; }
    void SetAutoSize(bool autoSize);

    // A text that does not fit at the font's size is drawn at the largest
    // smaller size, a pixel (0.75 point) at a time down to this one, at
    // which it fits, or at this one, cut; the box stays as it is. 0: always
    // at the font's size.
    qreal SmallestPointSize() const { return smallest_; }
    void SetSmallestPointSize(qreal points);
    // The point size a text is drawn at: the font's, or a smaller one.
    qreal PointSizeFor(const QString& text) const;

    // On a sheet of several copies, copy i shows captions[i] instead of
    // the caption (a mark telling the copies apart).
    QStringList CopyCaptions() const { return copyCaptions_; }
    void SetCopyCaptions(const QStringList& captions) { copyCaptions_ = captions; }

    const TQRLabel* AsLabel() const override { return this; }

    // With AutoSize, the box is the text's size.
    QRect Bounds() const override;
    void Paint(QPainter& painter) const override;
    void PaintCopy(QPainter& painter, int copy) const override;

    // The whole caption, wrapped, lies within the box: nothing is cut.
    bool Fits() const { return Fits(caption_); }
    // The same for a text the label is to show in place of its caption.
    bool Fits(const QString& text) const;

    // Draws a text in the label's box, font and colour in place of its
    // caption: a page painted from values shows its texts so.
    void PaintShown(QPainter& painter, const QString& text) const;

private:
    // The text is one line of letters whose advances are known, well
    // within the box: it fits without being laid out.
    bool FitsAtAGlance(const QString& text) const;
    // The same as Fits, at the font's own size.
    bool FitsAtFontSize(const QString& text) const;
    // The whole text, wrapped, lies within the box in that font.
    bool FitsInFont(const QFont& font, const QString& text) const;
    void PaintText(QPainter& painter, const QString& text) const;
    // The start of a text that covers the box and a little beyond: a text
    // of any length is laid out only as far as it can be seen. The last
    // one is kept, as a page is drawn again with the same texts.
    const QString& VisibleText(const QString& text) const;

    // Measured when first asked for rather than at every change: measuring
    // loads the font, which start-up need not wait for.
    void FitToText() { fitted_ = false; }

    QString caption_;
    QStringList copyCaptions_;
    mutable bool visibleKnown_ = false;
    mutable QString visibleSource_;
    mutable QRect visibleBox_;
    mutable QString visibleCaption_;
    QFont font_;
    // The font scaled to the resolution of the device it was last drawn on.
    mutable QFont deviceFont_;
    mutable int deviceFontDpi_ = 0;
    QColor colour_ = Qt::black;
    TQRAlignment alignment_ = TQRAlignment::Left;
    bool autoSize_ = false;
    mutable bool fitted_ = false;
    mutable QSize fittedSize_;
    qreal smallest_ = 0;
    // The size the last text asked about is drawn at: a page asks of the
    // same text whether it fits and then draws it, and draws it again.
    struct Sized
    {
        qreal points = 0;
        bool fits = false;
    };
    // Only for a label that may shrink the text.
    bool MayShrink(const QString& text) const;
    const Sized& SizeFor(const QString& text) const;
    mutable bool sizedKnown_ = false;
    mutable QString sizedText_;
    mutable QRect sizedBox_;
    mutable Sized sized_;
    // The font's line height and the advances of the first letters, once measured.
    mutable qreal lineHeight_ = 0;
    mutable std::vector<qreal> advances_;
};

enum class TQRShapeType { Rectangle, TopAndBottom, HorLine };

// Lines of a box: a rectangle (outline and filling), its top and bottom
// edges, or one line across at half its height. Pen and lines are one pixel.
class TQRShape : public TQRPrintable
{
    Q_OBJECT

public:
    TQRShape(TQRBand* band, const QString& name);

    TQRShapeType Shape = TQRShapeType::Rectangle;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    Qt::BrushStyle BrushStyle = Qt::SolidPattern;

    void Paint(QPainter& painter) const override;
};

class TQuickRep;

// What a page's labels show, each label with its text; a label left out
// shows its own caption.
using TQRTexts = std::vector<std::pair<const TQRLabel*, QString>>;

// A title band is printed at the top of the page, on its top and left
// margins, and again at the top of each further copy on the sheet; a cut
// band only between copies, centred on the line where the sheet is cut.
enum class TQRBandType { Title, Cut };

// A band: white, with its items drawn in creation order.
class TQRBand : public QObject
{
    Q_OBJECT

public:
    TQRBand(TQuickRep* report, const QString& name, QSize size, TQRBandType type = TQRBandType::Title);

    QSize Size() const { return size_; }
    TQRBandType Type() const { return type_; }
    void Add(TQRPrintable* item) { items_.push_back(item); }

    // Copy `copy` (0-based) of a sheet of several, -1 on a sheet of one,
    // its labels showing `texts`.
    void Paint(QPainter& painter, int copy = -1, const TQRTexts& texts = {}) const;
    const std::vector<TQRPrintable*>& Items() const { return items_; }

private:
    QSize size_;
    TQRBandType type_;
    std::vector<TQRPrintable*> items_;
};

// What a print starts from; FirstPage and LastPage 0 mean all pages.
struct TQRPrinterSettings
{
    int Copies = 1;
    int FirstPage = 0;
    int LastPage = 0;
    QPrinter::DuplexMode Duplex = QPrinter::DuplexNone;
    QPrinter::PaperSource OutputBin = QPrinter::Auto;
};

// The report: one page, A4 portrait with 10 mm margins, carrying its title
// bands, once or several times on the sheet. The same drawing serves the
// preview, printers, PDF files and images.
class TQuickRep : public QObject
{
    Q_OBJECT

public:
    explicit TQuickRep(QObject* parent, const QString& name);
    ~TQuickRep() override;

    QPageLayout PageLayout() const { return pageLayout_; }
    void SetPageLayout(const QPageLayout& layout) { pageLayout_ = layout; }
    TQRPrinterSettings PrinterSettings;

    // The report's default font, the base of every label's font.
    QFont Font() const { return font_; }

    // The print job's name, and the name offered when the page is saved.
    QString ReportTitle() const { return reportTitle_; }
    void SetReportTitle(const QString& title) { reportTitle_ = title; }

    void Add(TQRBand* band) { bands_.push_back(band); }

    // Copies of the title bands on one sheet: 1, or 2, the second as far
    // below the sheet's middle as the first lies below its top, with the cut
    // bands across the middle.
    int CopiesPerSheet() const { return copiesPerSheet_; }
    void SetCopiesPerSheet(int copies) { copiesPerSheet_ = copies == 2 ? 2 : 1; }
    // Whether the page set up holds two copies so, each within its half (a
    // landscape A4 does not). Where it does not, each sheet carries one copy
    // and the choice of two is kept for a page that holds them.
    bool TwoCopiesFit() const { return TwoCopiesFit(pageLayout_); }
    bool TwoCopiesFit(const QPageLayout& page) const;

    // Sets the printer up with the report's page and printer settings and the
    // job's name, and has it paint from the paper's edge.
    void SetupPrinter(QPrinter& printer) const;

    // What the report's pages show: how many, and how page `page`
    // (0-based) is drawn, the painter's device showing the whole sheet from
    // its top-left corner at the device's own resolution. Unset: one page
    // of the bands as they stand.
    //
    // The pages' contents may also be kept in a file of their own ("prepared
    // report"), to be printed again later: Save writes it, Open reads one and
    // hands the report the pages it holds (a new page source). Both throw
    // Exception with what went wrong; a failed Open changes nothing. The
    // preview offers saving when Save is set and opening when Open is.
    struct TPageSource
    {
        int PageCount = 1;
        std::function<void(QPainter& painter, int page)> Paint;
        QString PreparedSuffix;      // without the dot
        QString PreparedDescription; // for the file dialogs' filter
        std::function<void(const QString& path)> Save;
        std::function<void(const QString& path)> Open;
    };
    void SetPageSource(TPageSource source) { pageSource_ = std::move(source); }
    const TPageSource& PageSource() const { return pageSource_; }
    int PageCount() const { return pageSource_.Paint ? pageSource_.PageCount : 1; }

    // Draws the first page, from the page source. Every way out of the
    // report draws through here.
    void Render(QPainter& painter) const { RenderPage(painter, 0); }
    void RenderPage(QPainter& painter, int page) const;

    // Draws the bands on a sheet of `page`'s size, `copies` of them (1 or
    // 2, as far as the sheet holds them), the labels showing `texts`.
    void RenderBands(QPainter& painter, int copies, const QPageLayout& page, const TQRTexts& texts) const;

    // Prints the page on the printer (a printer of the system or a PDF file)
    // with the report's settings. A PDF is drawn beside its file and put in
    // its place once complete. Throws EPrintError when the print fails, a
    // PDF's file as it was.
    void Print(QPrinter& printer) const;

    // Prints pageCount pages as one job (one file, one spooler job):
    // preparePage(i) runs before page i (0-based) is drawn as the first page
    // and may change what the page source shows. Throws EPrintError; a file
    // is then not complete.
    void PrintPages(QPrinter& printer, int pageCount, const std::function<void(int page)>& preparePage) const;
    // The same with each page drawn by `paint` (page 0-based).
    void PrintPainted(QPrinter& printer, int pageCount,
                      const std::function<void(QPainter& painter, int page)>& paint) const;

    // Shows the page in the preview window, which belongs to the report's
    // parent window and closes with it, and returns once the preview is
    // closed or the program is ending; the other windows stay usable
    // meanwhile. While a preview is open, a further call refreshes that
    // preview, raises it and returns at once. Without a way to make the
    // window (SetPreviewMaker), nothing is shown.
    void Preview();

    // How the preview window is made: the window layer hands it at start-up
    // (TQRPreview), so that the page needs no window of its own. An empty
    // function removes it.
    using TPreviewMaker = std::function<TQRPreviewWindow*(TQRPreviewPages pages, QWidget* owner)>;
    static void SetPreviewMaker(TPreviewMaker maker);

    // The open preview, if any.
    TQRPreviewWindow* PreviewWindow() const;
    // The open preview draws the page again as it now stands, its printer
    // left as the user last set it up.
    void RedrawPreview();

    // How a page is issued from the preview: `print` prints or writes it
    // (throwing when that fails), run as the issuer sees fit, say while it
    // records what is printed; false when it issued nothing after all.
    using TIssue = std::function<bool(const std::function<void()>& print)>;

    // The answers to PrintRequested and SaveRequested: the print dialog or
    // the file name, then the page printed or written through `issue`
    // (empty: printed alone). A prepared report is saved, not issued.
    void PrintFromPreview(const TIssue& issue = {});
    void SaveFromPreview(const TIssue& issue = {});

    // Saves the pages' contents as a prepared report and opens one, as the
    // page source does (see TPageSource); they throw Exception with what
    // went wrong, and do nothing on a report whose pages are not kept so.
    void SavePrepared(const QString& path) const;
    void OpenPrepared(const QString& path);

    // How a failure the user is to see is told: a print, save or open from
    // the preview that failed, a prepared report that cannot be used. The
    // window layer hands its error box at start-up; without one nothing is
    // told (the batch tells its own way). An empty function removes it.
    static void SetErrorReporter(std::function<void(const QString& message)> reporter);
    static void ReportError(const QString& message);

signals:
    // The user asked the preview to print or to save the page. Whoever
    // connects to them issues it, by PrintFromPreview or SaveFromPreview,
    // once its questions are answered; unconnected, the report issues it
    // at once.
    void PrintRequested();
    void SaveRequested();
    // The page was printed (the print dialog accepted) or exported to a file.
    void Issued();

private:
    TQRPreviewWindow* CreatePreview();
    // What the preview shows, as the report now stands.
    TQRPreviewPages PreviewPages() const;
    // The preview set up and drawn again as the report now stands.
    void RefreshPreview();

    QPageLayout pageLayout_;
    QFont font_;
    QString reportTitle_;
    std::vector<TQRBand*> bands_;
    int copiesPerSheet_ = 1;
    TPageSource pageSource_;
    QPointer<TQRPreviewWindow> preview_;
};
