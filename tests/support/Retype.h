// A line edit's text replaced as a user does it: focus, select all, delete, type.
#pragma once

#include <QLineEdit>
#include <QString>
#include <QtTest>

inline void Retype(QLineEdit* edit, const QString& text)
{
    edit->setFocus(Qt::OtherFocusReason);
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, text);
}
