// The application's style, which draws a line edit's panel once and then copies it.
#include "toolkit/Style.h"

#include <QAbstractSpinBox>
#include <QComboBox>
#include <QIconEngine>
#include <QLineEdit>
#include <QPainter>
#include <QPixmap>
#include <QPixmapCache>
#include <QPointer>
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

// An icon of the style made when it is first drawn or measured, then the
// same as asking for it at once.
class DeferredIcon : public QIconEngine
{
public:
    DeferredIcon(const TStyle* style, QStyle::StandardPixmap which, const QWidget* widget)
        : style_(style), which_(which), widget_(widget)
    {}

    QIconEngine* clone() const override { return new DeferredIcon(*this); }
    QString key() const override { return QStringLiteral("TStyle deferred"); }

    void paint(QPainter* painter, const QRect& rect, QIcon::Mode mode, QIcon::State state) override
    {
        Icon().paint(painter, rect, Qt::AlignCenter, mode, state);
    }
    QPixmap pixmap(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().pixmap(size, mode, state);
    }
    QPixmap scaledPixmap(const QSize& size, QIcon::Mode mode, QIcon::State state, qreal scale) override
    {
        return Icon().pixmap(size / scale, scale, mode, state);
    }
    QSize actualSize(const QSize& size, QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().actualSize(size, mode, state);
    }
    QList<QSize> availableSizes(QIcon::Mode mode, QIcon::State state) override
    {
        return Icon().availableSizes(mode, state);
    }
    QString iconName() override { return Icon().name(); }
    bool isNull() override { return Icon().isNull(); }

private:
    const QIcon& Icon()
    {
        if (!made_) {
            made_ = true;
            if (style_)
                icon_ = style_->QProxyStyle::standardIcon(which_, nullptr, widget_);
        }
        return icon_;
    }

    QPointer<const TStyle> style_;
    QStyle::StandardPixmap which_;
    QPointer<const QWidget> widget_;
    bool made_ = false;
    QIcon icon_;
};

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

QIcon TStyle::standardIcon(StandardPixmap standardIcon, const QStyleOption* option, const QWidget* widget) const
{
    if (standardIcon == SP_ToolBarHorizontalExtensionButton && !option)
        return QIcon(new DeferredIcon(this, standardIcon, widget));
    return QProxyStyle::standardIcon(standardIcon, option, widget);
}
