/*
 * Queues the second press first and then clicks directly, so the queued press waits until events
 * are processed.
 */
#include "tests/support/second_press.h"

#include <QMetaObject>
#include <QPointer>
#include <QTest>
#include <QWidget>

void clickWithSecondPress(QWidget* w, SecondPress second)
{
    QMetaObject::invokeMethod(
        w,
        [target = QPointer<QWidget>(w), second] {
            // The first click's handler may have deleted the widget, which makes the guarded
            // pointer null; the double click can do the same before its release.
            if (!target)
                return;
            if (second == SecondPress::DoubleClick) {
                QTest::mouseDClick(target, Qt::LeftButton);
                if (target)
                    QTest::mouseRelease(target, Qt::LeftButton);
            } else {
                QTest::mouseClick(target, Qt::LeftButton);
            }
        },
        Qt::QueuedConnection);
    QTest::mouseClick(w, Qt::LeftButton);
}

const char* describe(SecondPress second) { return second == SecondPress::DoubleClick ? "a double click" : "a second click"; }
