// Qt's bare line edit and memo at the window's sizes: the floor the fields are measured against.
#pragma once

#include "entry/Unit1.h"

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QWidget>

#include <limits>

// Qt's own widgets where the window has a line edit and a memo, of their
// sizes and fonts, and nothing of ours: the floor the window's fields are
// measured against. The places and fonts are read off a real window, so
// that the floor follows the design.
struct BareFields
{
    QWidget window;
    QLineEdit* line = new QLineEdit(&window);
    QPlainTextEdit* memo = new QPlainTextEdit(&window);

    BareFields(TLabeledEdit* TForm1::*lineLike, TMemo* TForm1::*memoLike)
    {
        const TForm1 designed;
        window.setFont(designed.font());
        window.resize(designed.size());
        const auto copy = [&designed](QWidget& bare, const QWidget& field) {
            bare.setFont(field.font());
            bare.setGeometry(QRect(field.mapTo(&designed, QPoint(0, 0)), field.size()));
        };
        copy(*line, *(designed.*lineLike));
        copy(*memo, *(designed.*memoLike));
        line->setObjectName(QStringLiteral("QLineEdit"));
        line->setMaxLength(std::numeric_limits<int>::max());
        memo->setObjectName(QStringLiteral("QPlainTextEdit"));
        memo->setTabChangesFocus(true);
        memo->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        memo->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    }
};
