// Clicks the window's print button and acts on the preview while it is open.
#pragma once

#include "entry/Unit1.h"
#include "preview/QRPreview.h"
#include "report/QuickRep.h"

#include <QTimer>
#include <QtTest>

#include <functional>

// Clicks the window's print button and, once the preview shows, runs
// `whileOpen` inside the button's wait; closes a preview still open
// afterwards. A wait that never ends fails the test instead of hanging it.
inline void ClickPrint(TForm1& form, const std::function<void(TQRPreview&)>& whileOpen)
{
    const auto preview = [&form] { return TQRPreview::Of(*form.QuickRep1); };
    bool ran = false;
    QTimer poll;
    poll.setInterval(10);
    QObject::connect(&poll, &QTimer::timeout, &poll, [&] {
        if (ran || !preview() || !preview()->isVisible())
            return;
        ran = true;
        poll.stop();
        whileOpen(*preview());
        if (preview())
            preview()->close();
    });
    poll.start();
    QTimer rescue;
    rescue.setSingleShot(true);
    QObject::connect(&rescue, &QTimer::timeout, &rescue, [&] {
        if (preview())
            preview()->close();
    });
    rescue.start(20000);
    QTest::mouseClick(form.SpeedButton1, Qt::LeftButton);
    QVERIFY2(rescue.isActive(), "the print button's wait had to be ended from outside");
    QVERIFY(ran);
    QTRY_VERIFY(!preview());
}
