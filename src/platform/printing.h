#pragma once

#include <QFont>
#include <QString>
#include <QtGlobal>
#include <functional>
#include <memory>

class QPainter;
class QPrinter;
class QTextDocument;

namespace platform {

class TextArea;

// A printer and its page set-up (paper, orientation, margins, printer name), made
// anew for each print, whose settings travel as one opaque settings text.
class PrinterSetup {
public:
    PrinterSetup();
    ~PrinterSetup();
    PrinterSetup(const PrinterSetup&) = delete;
    PrinterSetup& operator=(const PrinterSetup&) = delete;

    // The settings as text, to be handed back to SetSetupString later in the run.
    QString SetupString() const;
    // Restores settings that SetupString gave. A text that is not such a settings
    // text leaves the set-up as it is.
    void SetSetupString(const QString& text);

    QPrinter* Printer() const { return m_printer.get(); }
    const std::shared_ptr<QPrinter>& SharedPrinter() const { return m_printer; }

private:
    std::shared_ptr<QPrinter> m_printer;
};

// The drawing surface of one print job, in points (1/72 inch) from the top-left
// corner of the paper. A sheet starts only when something is drawn on it, so a new
// page that is never drawn on brings out no blank sheet and a job with no drawing
// prints nothing. The job ends when the context is destroyed; a job that fails to
// end whole (the printer reports an error, or the file printed to comes out cut
// short) is told through the unhandled-error path, unless another error is already
// on its way out.
class PageContext {
public:
    explicit PageContext(std::shared_ptr<QPrinter> printer);
    ~PageContext();
    PageContext(const PageContext&) = delete;
    PageContext& operator=(const PageContext&) = delete;

    // Ends the current sheet; the next drawing goes on a new one.
    void NextPage();

    QPrinter* Printer() const { return m_printer.get(); }
    // The painter of the current sheet, starting the job or the sheet as needed.
    QPainter* BeginDrawing();

private:
    std::shared_ptr<QPrinter> m_printer;
    std::unique_ptr<QPainter> m_painter;
    int m_errorsAtStart = 0;
    bool m_sheetOpen = false;
};

// Lays out a styled text area's current text (in the area's font) within a width,
// to draw it as one block on a page context.
class StyledTextPrinter {
public:
    StyledTextPrinter(const TextArea* area, PageContext& context, qint64 width);
    ~StyledTextPrinter();
    StyledTextPrinter(const StyledTextPrinter&) = delete;
    StyledTextPrinter& operator=(const StyledTextPrinter&) = delete;

    // Draws the text from its beginning at (x, y), its lines 12 points apart with every
    // baseline at the same place in its row; the lines that do not fit wholly within
    // the height are not drawn. Form feeds are drawn as nothing.
    void DrawBlock(qint64 x, qint64 y, qint64 height);

private:
    PageContext& m_context;
    QString m_text;
    QFont m_font;
    double m_width;
};

// The page set-up and print dialogs go through these replaceable functions:
// production uses the real Qt dialogs, tests answer them.
struct PrintDialogSeams {
    // Page set-up on the printer: true when the person accepts.
    std::function<bool(PrinterSetup& setup)> pageSetup;
    // Print dialog on the printer: the page context of a new job, or nothing.
    std::function<std::unique_ptr<PageContext>(PrinterSetup& setup)> print;
};

PrintDialogSeams& PrintDialogs();
// Puts the real dialogs back.
void ResetPrintDialogs();

// The page set-up dialog, modal, with no parent window: true when accepted.
bool ShowPageSetupDialog(PrinterSetup& setup);
// The print dialog, modal, with no parent window: the page context of a new job,
// or nothing when cancelled.
std::unique_ptr<PageContext> OpenPrinterDialog(PrinterSetup& setup);

} // namespace platform
