#include "gradesheet/window1.h"

#include "app/module1.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/onfailure.h"
#include "platform/printing.h"
#include "platform/textops.h"

#include <cmath>

namespace {

bool isWholeCount(double v) { return std::isfinite(v) && v >= 1 && v == std::floor(v); }

} // namespace

// Printing the person blocks, peoplePerPage to a sheet, each drawn from the print
// buffer when its page-break row arrives.
void Window1::PushButtonPrint_Pressed(platform::PushButton*)
{
    // Any other count puts every block on the first sheet at ever-moving heights,
    // or yields no height at all.
    if (!isWholeCount(platform::Val(EditField4()->Text()))) {
        platform::ShowMessage(QStringLiteral("Tessary"),
                              QStringLiteral("People printed per page must be a whole number of 1 or more."));
        return;
    }

    platform::PrinterSetup ps;
    if (!Module1::psettings.isEmpty())
        ps.SetSetupString(Module1::psettings);
    if (!platform::ShowPageSetupDialog(ps))
        return;
    Module1::psettings = ps.SetupString();
    std::unique_ptr<platform::PageContext> g = platform::OpenPrinterDialog(ps);
    if (!g)
        return;

    // The print buffer carries from one job to the next only what a block that was
    // drawn leaves in it. When a job ends in an error (the printer, a full disk) or is
    // stopped, the rows of the block it was at are put away, so they never lead the
    // next print.
    QString carried = EditField1()->Text();
    const platform::OnFailure putBack([this, &carried] { EditField1()->SetText(carried); });
    const QString pageBreak(QChar(12));
    qint64 i = 0;
    qint64 blocksOnPage = 0;
    std::unique_ptr<platform::StyledTextPrinter> stp;
    while (!(ListBox2()->RowCount() - 1 < i)) {
        const QString row = ListBox2()->CellTextAt(i, 0);
        EditField1()->ReplaceSelection(row);
        if (row == pageBreak) {
            stp = std::make_unique<platform::StyledTextPrinter>(EditField1(), *g, 540);
            const double peoplePerPage = platform::Val(EditField4()->Text());
            const qint64 y = static_cast<qint64>(std::trunc(double(blocksOnPage) / peoplePerPage * 72.0 * 10.0 + 36.0));
            stp->DrawBlock(36, y, 720);
            blocksOnPage += 1;
            if (double(blocksOnPage) == platform::Val(EditField4()->Text())) {
                g->NextPage();
                blocksOnPage = 0;
            }
            EditField1()->SetText(QString());
        }
        EditField1()->ReplaceSelection(Module1::CR);
        if (row == pageBreak)
            carried = EditField1()->Text();
        platform::Application::Yield();
        i += 1;
    }
}
