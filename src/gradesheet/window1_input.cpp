#include "gradesheet/window1.h"

#include "gradesheet/fieldsplit.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/memoryguard.h"
#include "platform/textinput.h"
#include "platform/textops.h"

#include <vector>

using namespace platform;

// Reading a grade sheet into the grade table: every line is shown as read, split
// into its fields, and stored as row `person`.
void Window1::processopen()
{
    person = 0;
    ListBox* input = ListBox1();
    input->RemoveAllRows();
    PushButtonPrint()->SetVisible(false);
    PushButtonSave()->SetVisible(false);

    const auto chosen = GetOpenFile(QStringLiteral("text/tab-separated-values; text/comma-separated-values; text/plain"));
    if (!chosen)
        return;

    const MemoryGuard::Watch building;
    TextInputStream file = TextInputStream::Open(*chosen);
    nxmax = 0;
    a.Clear();

    std::vector<FieldSpan> fields;
    while (!file.EndOfFile()) {
        person += 1;
        QString line = RightTrim(file.ReadLine());
        input->AddRow(line);
        if (person > a.RowBound())
            a.RaiseRowBound(person);
        const qint64 count = SplitFields(line, fields, &Application::Yield);
        // The split raises the column bound field by field; the highest field number
        // is the count, so raising once to it ends the same.
        if (count > a.ColumnBound())
            a.RaiseColumnBound(count);
        a.SetRow(person, std::move(line), fields);
        if (count > nxmax)
            nxmax = count;
        Application::Yield();
    }
    file.Close();

    processchange();
    PushButtonPrint()->SetVisible(true);
    PushButtonSave()->SetVisible(true);
}
