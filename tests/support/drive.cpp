/*
 * Test helpers that write a comma-separated sheet, read a file back whole, and click a widget the
 * way the window system would.
 */
#include "support/drive.h"

#include <QFile>
#include <QWidget>
#include <QtTest>

namespace testsupport {

QString WriteSheet(const QString& path, int people, int assignments)
{
    QByteArray bytes = "Name";
    // For 2 people and 3 assignments: Name,HW1,HW2,HW3 then Person 1,1,2,3 and Person 2,2,4,6;
    // each score is (r*c) mod 100.
    for (int c = 1; c <= assignments; ++c)
        bytes += ",HW" + QByteArray::number(c);
    bytes += '\n';
    for (int r = 1; r <= people; ++r) {
        bytes += "Person " + QByteArray::number(r);
        for (int c = 1; c <= assignments; ++c)
            bytes += ',' + QByteArray::number((r * c) % 100);
        bytes += '\n';
    }
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
        qFatal("cannot write the test sheet");
    return path;
}

QByteArray ReadAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void ClickInWindow(QWidget* target, QPoint at)
{
    QWidget* top = target->window();
    // A point of (0,0) also counts as null, so a click asked for at the exact top-left corner
    // lands in the middle instead.
    const QPoint point = target->mapTo(top, at.isNull() ? target->rect().center() : at);
    QTest::mouseClick(top->windowHandle(), Qt::LeftButton, {}, point);
}

} // namespace testsupport
