#include "gradesheet/window1.h"

#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/textoutput.h"

#include <optional>

// Saving the output rows as a text file, one line a row. The file takes the place of
// the chosen one only once every line is written, so a failed save loses nothing.
void Window1::PushButtonSave_Pressed(platform::PushButton*)
{
    const std::optional<QString> f = platform::GetSaveFile(QStringLiteral("TEXT"), QStringLiteral("Gradesheets.txt"));
    if (!f)
        return;
    std::unique_ptr<platform::TextWriter> t = platform::TextWriter::Create(*f);
    // A file written in place is cut until its last line is in: Quit or a close lets
    // the save end first (a pipe or device gives up, and tells, what its reader does
    // not take within a moment). The save aside may stop, since it keeps the old file.
    std::optional<platform::Application::FinishBeforeStopping> finishFirst;
    if (t->InPlace())
        finishFirst.emplace();
    qint64 i = 0;
    while (!(ListBox2()->RowCount() - 1 < i)) {
        const QString row = ListBox2()->CellTextAt(i, 0);
        if (!row.isEmpty())
            t->WriteLine(row);
        platform::Application::Yield();
        i += 1;
    }
    t->Close();
}
