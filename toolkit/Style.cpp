#include "toolkit/Style.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QStyleOption>

#include <array>
#include <cmath>

namespace {

// A copy lands on the same pixels as drawing would only where the painter
// shifts by whole pixels and blends normally; an edit inside a combo or spin
// box is drawn by its owner's rules.
bool CanCopy(const QPainter& painter, const QWidget* widget)
{
    const QTransform& transform = painter.transform();
    if (transform.type() > QTransform::TxTranslate || transform.dx() != std::round(transform.dx()) ||
        transform.dy() != std::round(transform.dy()))
        return false;
    if (painter.opacity() != 1.0 || painter.compositionMode() != QPainter::CompositionMode_SourceOver)
        return false;
    if (!qobject_cast<const QLineEdit*>(widget))
        return false;
    const QWidget* owner = widget->parentWidget();
    return !qobject_cast<const QComboBox*>(owner) && !qobject_cast<const QAbstractSpinBox*>(owner);
}

} // namespace

TStyle::TStyle(const QString& key) : QProxyStyle(key) {}

void TStyle::drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                           const QWidget* widget) const
{
    const auto* frame = qstyleoption_cast<const QStyleOptionFrame*>(option);
    if (element != PE_PanelLineEdit || !frame || !painter || !CanCopy(*painter, widget) || option->rect.isEmpty()) {
        QProxyStyle::drawPrimitive(element, option, painter, widget);
        return;
    }
    const qreal ratio = painter->device() ? painter->device()->devicePixelRatio() : 1.0;
    // Everything the panel's look depends on, packed into the key's
    // characters: formatting numbers would cost as much as the copy.
    const qint64 palette = option->palette.cacheKey();
    const std::array<qint32, 10> look{option->rect.width(),  option->rect.height(),     qRound(ratio * 1000),
                                      qint32(option->state), qint32(option->direction), frame->lineWidth,
                                      frame->midLineWidth,   qint32(frame->features),   qint32(palette & 0xffffffff),
                                      qint32(palette >> 32)};
    QString key = QStringLiteral("TStyle panel ");
    key.append(reinterpret_cast<const QChar*>(look.data()), qsizetype(sizeof look / sizeof(QChar)));
    QPixmap panel;
    if (!QPixmapCache::find(key, &panel)) {
        // A look drawn only once, as most are when a window first shows,
        // costs less drawn than copied; the second time it is kept.
        if (!drawnOnce_.contains(key)) {
            if (drawnOnce_.size() >= 256)
                drawnOnce_.clear();
            drawnOnce_.insert(key);
            QProxyStyle::drawPrimitive(element, option, painter, widget);
            return;
        }
        drawnOnce_.remove(key);
        panel = QPixmap(option->rect.size() * ratio);
        panel.setDevicePixelRatio(ratio);
        panel.fill(Qt::transparent);
        QStyleOptionFrame atOrigin(*frame);
        atOrigin.rect.moveTo(0, 0);
        QPainter cache(&panel);
        QProxyStyle::drawPrimitive(element, &atOrigin, &cache, widget);
        cache.end();
        QPixmapCache::insert(key, panel);
    }
    painter->drawPixmap(option->rect.topLeft(), panel);
}
