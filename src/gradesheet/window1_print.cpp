#include "gradesheet/window1.h"

#include "app/module1.h"
#include "platform/application.h"
#include "platform/dialogs.h"
#include "platform/printing.h"

#include <QLocale>
#include <QRegularExpression>
#include <cmath>

namespace {

// The numeric value of a text: the longest leading decimal number after leading
// blanks, 0 when there is none.
double val(const QString& text)
{
    static const QRegularExpression number(
        QStringLiteral("^[ \\t\\n\\v\\f\\r]*([+-]?(?:[0-9]+\\.?[0-9]*|\\.[0-9]+)(?:[eE][+-]?[0-9]+)?)"));
    const QRegularExpressionMatch m = number.match(text);
    if (!m.hasMatch())
        return 0;
    bool ok = false;
    const double v = QLocale::c().toDouble(m.capturedView(1), &ok);
    return ok ? v : 0;
}

bool isWholeCount(double v) { return std::isfinite(v) && v >= 1 && v == std::floor(v); }

} // namespace

// Printing the person blocks, peoplePerPage to a sheet, each drawn from the print
// buffer when its page-break row arrives.
void Window1::PushButtonPrint_Pressed(platform::PushButton*)
{
    // Any other count puts every block on the first sheet at ever-moving heights,
    // or yields no height at all.
    if (!isWholeCount(val(EditField4()->Text()))) {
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

    const QString pageBreak(QChar(12));
    qint64 i = 0;
    qint64 blocksOnPage = 0;
    std::unique_ptr<platform::StyledTextPrinter> stp;
    while (!(ListBox2()->RowCount() - 1 < i)) {
        const QString row = ListBox2()->CellTextAt(i, 0);
        EditField1()->ReplaceSelection(row);
        if (row == pageBreak) {
            stp = std::make_unique<platform::StyledTextPrinter>(EditField1(), *g, 540);
            const double peoplePerPage = val(EditField4()->Text());
            const qint64 y = static_cast<qint64>(std::trunc(double(blocksOnPage) / peoplePerPage * 72.0 * 10.0 + 36.0));
            stp->DrawBlock(36, y, 720);
            blocksOnPage += 1;
            if (double(blocksOnPage) == val(EditField4()->Text())) {
                g->NextPage();
                blocksOnPage = 0;
            }
            EditField1()->SetText(QString());
        }
        EditField1()->ReplaceSelection(Module1::CR);
        platform::Application::Yield();
        i += 1;
    }
}
