#pragma once

#include <QString>
#include <QStringList>
#include <functional>
#include <optional>

class Window1;

// Shared test fixtures: preset answers for the choosers, a record of message boxes,
// an application set up as at start-up (without its event loop).
namespace testsupport {

struct Message {
    QString title;
    QString text;
};

// Replaces every dialog with the recorders below; call in initTestCase().
void InstallDialogSeams();
// Messages that would have been shown, oldest first.
QList<Message>& Messages();
// The next open chooser returns this (nothing: cancelled). Unset answers cancel.
void AnswerOpen(std::optional<QString> path);
// The Qt name filters the last open chooser was given.
QStringList LastOpenFilters();
void AnswerSave(std::optional<QString> path);
QStringList LastSaveFilters();
QString LastSaveDefaultName();

// File types, application object with version, menu bar and handlers, and its
// opening, as start-up makes them; idempotent.
void StartApplication();
// Closes every open window and lets Qt delete them.
void CloseAllWindows();
// Runs `work` from inside the event loop, as a person's input runs, and returns once
// the loop has ended: true when the program quit it during `work` or as it ended,
// false when `work` returned without that (or a minute passed).
bool ProgramQuits(const std::function<void()>& work);
// A sample grade sheet from tests/data/samples.
QString SamplePath(const QString& name);

} // namespace testsupport
