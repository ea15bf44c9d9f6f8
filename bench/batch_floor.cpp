// batch_floor <count> <file.pdf>: the floor of the batch mode's figures. The
// same 24 items per page as the receipt (three boxes, five pairs of lines,
// five rules, eleven texts) drawn with plain QPainter calls on one
// QPdfWriter, a new page per receipt, the texts changing from page to page.
#include <QFont>
#include <QGuiApplication>
#include <QPageSize>
#include <QPainter>
#include <QPdfWriter>

#include <cstdio>
#include <cstdlib>
#include <malloc.h>

// Draws the pages through one painter that stays open across the page breaks, and ends it at the
// close to write the PDF out. Coordinates are pixels at 96 dpi, which a transform set up afresh on
// each page turns into the writer's 1200 dpi dots. The exit code is 2 for a wrong number of
// arguments, 1 when the painter cannot be ended and 0 otherwise.
int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fputs("usage: batch_floor <count> <file.pdf>\n", stderr);
        return 2;
    }
    // Must come before the application object, which picks its platform plugin as it is
    // constructed.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    // The allocator set as recibo --batch sets it, so that the ratio is the drawing's alone.
    mallopt(M_MMAP_THRESHOLD, 32 << 20);
    mallopt(M_TRIM_THRESHOLD, 64 << 20);
    QGuiApplication application(argc, argv);
    // Text that is no number gives 0, and the loop then draws nothing.
    const int count = std::atoi(argv[1]);

    QPdfWriter pdf(QString::fromLocal8Bit(argv[2]));
    pdf.setPageSize(QPageSize(QPageSize::A4));
    pdf.setPageMargins(QMarginsF(0, 0, 0, 0));
    pdf.setResolution(1200);
    QPainter painter(&pdf);
    // 12.5 dots to a pixel.
    const double scale = 1200.0 / 96.0;
    QFont font(QStringLiteral("Arial"));
    font.setBold(true);
    const auto text = [&](int left, int top, int width, int height, int points, const QString& caption,
                          int flags = Qt::AlignLeft) {
        // The painter's scale enlarges the font too, so the size is divided by 12.5 first: 12
        // points become 0.96, which the scale brings back to 12 on paper.
        font.setPointSizeF(points * 96.0 / 1200.0);
        painter.setFont(font);
        painter.drawText(QRectF(left, top, width, height), flags | Qt::AlignTop | Qt::TextWordWrap, caption);
    };
    const auto pair = [&](int left, int top, int width, int height) {
        painter.drawLine(QPointF(left, top + 0.5), QPointF(left + width, top + 0.5));
        painter.drawLine(QPointF(left, top + height - 0.5), QPointF(left + width, top + height - 0.5));
    };
    for (int page = 0; page < count; ++page) {
        // The painter opened the first page already.
        if (page > 0)
            pdf.newPage();
        // Without the save and its restore, scale and offset would pile up from page to page.
        painter.save();
        painter.scale(scale, scale);
        // 10 mm in pixels, about 37.8, from the paper's corner, as the margins are zero.
        painter.translate(10 / (25.4 / 96), 10 / (25.4 / 96));
        painter.setPen(QPen(Qt::black, 1.0));
        painter.fillRect(QRect(0, 62, 577, 369), Qt::white);
        painter.drawRect(QRectF(0.5, 62.5, 576, 368));
        painter.setPen(QPen(Qt::black, 1.0, Qt::DotLine));
        painter.drawRect(QRectF(8.5, 64.5, 558, 155));
        painter.drawRect(QRectF(8.5, 304.5, 558, 123));
        painter.setPen(QPen(Qt::black, 1.0));
        pair(16, 93, 549, 29);
        pair(16, 338, 549, 38);
        pair(16, 245, 549, 34);
        pair(344, 4, 223, 34);
        pair(6, 4, 187, 34);
        const QString number = QString::number(1000 + page);
        painter.setPen(Qt::blue);
        text(206, 3, 128, 38, 24, QStringLiteral("RECIBO"));
        text(9, 10, 180, 23, 14, QStringLiteral("Nº ") + number, Qt::AlignHCenter);
        // Padded to three digits: page 7 reads 1.007,00, and page 1000 starts again at 1.000,00.
        text(350, 10, 213, 23, 14, QStringLiteral("VALOR R$ 1.%1,00").arg(page % 1000, 3, 10, QLatin1Char('0')),
             Qt::AlignHCenter);
        painter.setPen(Qt::black);
        text(16, 72, 545, 20, 12, QStringLiteral("Recebi (emos) de: Inquilino ") + number);
        text(16, 129, 545, 39, 12, QStringLiteral("A importância de: Um Mil, e Duzentos e Trinta e Quatro Reais."));
        text(16, 175, 545, 44, 12, QStringLiteral("Referente Aluguel de dezembro, apartamento ") + number);
        text(16, 254, 545, 20, 12, QStringLiteral("São Paulo, 05 de dezembro de 2026"));
        text(16, 318, 545, 20, 12, QStringLiteral("Emitente: Imobiliária Exemplo CPF/RG: 123.456.789-09"));
        text(16, 355, 545, 20, 12, QStringLiteral("Endereço: Av. Paulista, 1000"));
        text(16, 392, 545, 20, 12, QStringLiteral("Assinatura "));
        text(16, 100, 545, 20, 12, QStringLiteral("Endereço: Rua das Flores, ") + number);
        painter.drawLine(QPointF(16, 414.5), QPointF(565, 414.5));
        painter.drawLine(QPointF(16, 149), QPointF(565, 149));
        painter.drawLine(QPointF(16, 168), QPointF(565, 168));
        painter.drawLine(QPointF(16, 195), QPointF(565, 195));
        painter.drawLine(QPointF(16, 214), QPointF(565, 214));
        painter.restore();
    }
    // False if the painter was never active, as when the file could not be opened.
    return painter.end() ? 0 : 1;
}
