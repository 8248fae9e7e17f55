#pragma once

#include <QByteArray>
#include <QPoint>
#include <QString>

class QWidget;

// Sheets to open and clicks as the window system delivers them.
namespace testsupport {

// A comma-separated sheet: a heading row, then a row per person; returns the path.
QString WriteSheet(const QString& path, int people, int assignments);
// The file's bytes; empty when it cannot be read.
QByteArray ReadAll(const QString& path);
// A click to the top-level window at a point of the target (its middle by default).
void ClickInWindow(QWidget* target, QPoint at = {});

} // namespace testsupport
