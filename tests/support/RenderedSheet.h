// The report drawn onto an image of the top of an A4 sheet.
#pragma once

#include "report/QuickRep.h"

#include <QImage>
#include <QPainter>

// The report drawn onto a white image of the top of an A4 sheet, at dpi dots
// per inch, as the page's pixels are checked.
inline QImage RenderedSheet(const TQuickRep& report, int dpi, double heightMillimetres = 297)
{
    QImage image(qRound(210 / 25.4 * dpi), qRound(heightMillimetres / 25.4 * dpi), QImage::Format_RGB32);
    image.setDotsPerMeterX(qRound(dpi / 0.0254));
    image.setDotsPerMeterY(qRound(dpi / 0.0254));
    image.fill(Qt::white);
    QPainter painter(&image);
    report.Render(painter);
    return image;
}
