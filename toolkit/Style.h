// The application's style, which draws a line edit's panel once and then copies it.
#pragma once

#include <QProxyStyle>
#include <QSet>
#include <QString>

// The application's style: the one Qt chose (platform default, -style or
// QT_STYLE_OVERRIDE), except that a line edit's panel is drawn once for each
// look and size and then copied. Its antialiased rounded frame costs more
// than all the rest of repainting an edit whose text changed. The menu bar's
// overflow button gets its icon when it first draws it: reading the icon
// loads Qt's image plugins, and the button only shows when the menus do not
// fit.
class TStyle : public QProxyStyle
{
    Q_OBJECT

public:
    explicit TStyle(const QString& key);

    void drawPrimitive(PrimitiveElement element, const QStyleOption* option, QPainter* painter,
                       const QWidget* widget = nullptr) const override;
    QIcon standardIcon(StandardPixmap standardIcon, const QStyleOption* option = nullptr,
                       const QWidget* widget = nullptr) const override;

private:
    // The looks drawn once and not yet kept.
    mutable QSet<QString> drawnOnce_;
};
