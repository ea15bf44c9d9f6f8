// The entry window of a window test's case: opened on the case's own book, shown and active; closed with the
// window's book work done, before the case's book goes.
#pragma once

#include "bookaddress/BookAddress.h"
#include "entry/Unit1.h"

#include <QThreadPool>
#include <QtTest>

// A new window on the book, shown; nullptr when it never became active (the
// case then fails where it asked).
inline TForm1* OpenEntryWindow(const BookAddress& book)
{
    auto* form = new TForm1();
    form->SetBook(book);
    form->show();
    if (!QTest::qWaitForWindowActive(form)) {
        delete form;
        return nullptr;
    }
    return form;
}

// The window gone, and what it read on other threads (completion lists
// open the book) done, so that the book may go next.
inline void CloseEntryWindow(TForm1*& form)
{
    delete form;
    form = nullptr;
    QThreadPool::globalInstance()->waitForDone();
}
