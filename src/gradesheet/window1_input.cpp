#include "gradesheet/window1.h"

#include "gradesheet/fieldsplit.h"
#include "platform/application.h"
#include "platform/bigmemory.h"
#include "platform/dialogs.h"
#include "platform/listmodel.h"
#include "platform/memoryguard.h"
#include "platform/onfailure.h"
#include "platform/textinput.h"
#include "platform/textops.h"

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
    // An opening that fails once the grade table was emptied (memory runs out) keeps no
    // half sheet: the input list and the table are emptied, so that option changes find
    // nothing to format, and what they held goes back to the system before the message
    // is shown. Stopped by Quit or a close, the window goes, or the program ends: no
    // need to keep the person waiting. Made before the file, so that the file's bytes
    // are gone too when it gives back.
    bool halfSheet = false;
    const OnFailure forgetHalfSheet([this, &halfSheet] {
        if (!halfSheet || Application::StopAsked())
            return;
        person = 0;
        nxmax = 0;
        a.Clear();
        ListBox1()->RemoveAllRows();
        ListBox1()->Model()->Flush();
        GiveBackMemory();
    });
    TextInputStream file = TextInputStream::Open(*chosen);
    nxmax = 0;
    a.Clear();
    halfSheet = true;

    FieldList fields;
    while (!file.EndOfFile()) {
        person += 1;
        QString line = RightTrim(file.ReadLine());
        // Decoding, showing and splitting a line each take a while when the line is
        // most of a big file: the window gets its turn between them.
        Application::Yield();
        input->AddRow(line);
        Application::Yield();
        if (person > a.RowBound())
            a.RaiseRowBound(person);
        const qint64 count = SplitFields(line, fields, &Application::Yield);
        // The split raises the column bound field by field; the highest field number
        // is the count, so raising once to it ends the same.
        if (count > a.ColumnBound())
            a.RaiseColumnBound(count);
        a.SetRow(person, std::move(line), fields, &Application::Yield);
        if (count > nxmax)
            nxmax = count;
        Application::Yield();
    }
    file.Close();

    processchange();
    PushButtonPrint()->SetVisible(true);
    PushButtonSave()->SetVisible(true);
}
