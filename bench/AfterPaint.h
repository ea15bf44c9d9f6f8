// Calls back each time a watched widget has finished a paint, for the benchmarks.
#pragma once

#include <QCoreApplication>
#include <QEvent>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <functional>

// Calls `done` each time a watched widget has finished a paint: the paint
// event is seen on its way in, and a 0-ms timer runs once it has been handled.
class AfterPaint : public QObject
{
public:
    using Predicate = std::function<bool(QObject*)>;
    using Done = std::function<void(QWidget*)>;

    AfterPaint(Predicate watched, Done done) : watched_(std::move(watched)), done_(std::move(done))
    {
        QCoreApplication::instance()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject* object, QEvent* event) override
    {
        if (event->type() == QEvent::Paint && !pending_ && watched_(object)) {
            pending_ = true;
            QTimer::singleShot(0, this, [this, widget = QPointer<QWidget>(static_cast<QWidget*>(object))] {
                pending_ = false;
                if (widget)
                    done_(widget);
            });
        }
        return false;
    }

private:
    Predicate watched_;
    Done done_;
    bool pending_ = false;
};
