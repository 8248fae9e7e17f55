/*
 * Replaces the platform's page set-up and print dialogs with lambdas that count each showing and
 * take their answers, front first, from queues the test fills beforehand. Once a queue is empty,
 * the dialog it feeds cancels. An accepted print answer returns a high-resolution PDF printer that
 * writes to the queued path and carries the page layout of the set-up's printer, so the test's
 * printing ends up in a file. ReadPdf then runs pdftotext -bbox on that file and parses its XML
 * into sheet sizes and positioned words. Reset clears the queues and counters between tests.
 */
#include "support/printtest.h"

#include "platform/printing.h"

#include <QFile>
#include <QPrinter>
#include <QProcess>
#include <QXmlStreamReader>
#include <deque>

namespace printtest {

namespace {
// One queued page set-up reply: the dialog's result, and an optional edit made to the printer
// before that result is returned.
struct PageSetupAnswer {
    bool accept = false;
    std::function<void(QPrinter&)> change;
};
// Answers are pushed at the back and taken from the front, so they are used in the order the test
// queued them.
std::deque<PageSetupAnswer> g_pageSetupAnswers;
std::deque<std::optional<QString>> g_printAnswers;
int g_pageSetups = 0;
int g_printDialogs = 0;
QString g_lastSettings;
} // namespace

void InstallPrintSeams()
{
    auto& seams = platform::PrintDialogs();
    seams.pageSetup = [](platform::PrinterSetup& setup) {
        ++g_pageSetups;
        // The count and the settings text are recorded before the queue is checked, so a dialog
        // that cancels for want of an answer still counts and still leaves its settings.
        g_lastSettings = setup.SetupString();
        if (g_pageSetupAnswers.empty())
            return false;
        // The answer is moved out before pop_front, which destroys the element that front() refers
        // to.
        PageSetupAnswer answer = std::move(g_pageSetupAnswers.front());
        g_pageSetupAnswers.pop_front();
        // The change is applied whether or not the answer accepts, so a cancelled dialog can still
        // leave the printer altered.
        if (answer.change)
            answer.change(*setup.Printer());
        return answer.accept;
    };
    seams.print = [](platform::PrinterSetup& setup) -> std::unique_ptr<platform::PageContext> {
        ++g_printDialogs;
        if (g_printAnswers.empty())
            return nullptr;
        // An empty optional in the queue means cancel, just as an empty queue does.
        const std::optional<QString> path = g_printAnswers.front();
        g_printAnswers.pop_front();
        if (!path)
            return nullptr;
        auto pdf = std::make_shared<QPrinter>(QPrinter::HighResolution);
        pdf->setOutputFormat(QPrinter::PdfFormat);
        pdf->setOutputFileName(*path);
        // Copying the set-up printer's page layout lets a paper size or orientation chosen in page
        // set-up reach the PDF.
        pdf->setPageLayout(setup.Printer()->pageLayout());
        return std::make_unique<platform::PageContext>(pdf);
    };
}

void AnswerPageSetup(bool accept, std::function<void(QPrinter&)> change)
{
    g_pageSetupAnswers.push_back({accept, std::move(change)});
}
void AnswerPrint(std::optional<QString> pdfPath) { g_printAnswers.push_back(std::move(pdfPath)); }
int PageSetupsShown() { return g_pageSetups; }
int PrintDialogsShown() { return g_printDialogs; }
QString LastPageSetupSettings() { return g_lastSettings; }

void Reset()
{
    g_pageSetupAnswers.clear();
    g_printAnswers.clear();
    g_pageSetups = 0;
    g_printDialogs = 0;
    g_lastSettings.clear();
}

// A linear filter that keeps reading order; pages count from 1, as ReadPdf numbers them.
QList<Word> PdfText::onPage(int page) const
{
    QList<Word> result;
    for (const Word& w : words)
        if (w.page == page)
            result.append(w);
    return result;
}

PdfText ReadPdf(const QString& path)
{
    PdfText result;
    // A missing file gives exists false. An existing file that the tool cannot read gives exists
    // true with empty lists.
    if (!QFile::exists(path))
        return result;
    result.exists = true;
    QProcess tool;
    // The "-" argument makes pdftotext write its XML to standard output instead of to a file.
    tool.start(QStringLiteral("pdftotext"), {QStringLiteral("-bbox"), path, QStringLiteral("-")});
    // The wait is capped at 30 seconds. A timeout or a non-zero exit code logs the tool's error
    // text and returns the empty result.
    if (!tool.waitForFinished(30000) || tool.exitCode() != 0) {
        qWarning("pdftotext failed on %s: %s", qPrintable(path), tool.readAllStandardError().constData());
        return result;
    }
    QXmlStreamReader xml(tool.readAllStandardOutput());
    // The counter rises at each page element, so every word carries the 1-based number of the page
    // it sits in.
    int page = 0;
    while (!xml.atEnd()) {
        if (xml.readNext() != QXmlStreamReader::StartElement)
            continue;
        const auto attrs = xml.attributes();
        if (xml.name() == QLatin1String("page")) {
            ++page;
            result.pages.append(QSizeF(attrs.value(QLatin1String("width")).toDouble(),
                                       attrs.value(QLatin1String("height")).toDouble()));
        } else if (xml.name() == QLatin1String("word")) {
            Word w;
            w.page = page;
            w.xMin = attrs.value(QLatin1String("xMin")).toDouble();
            w.yMin = attrs.value(QLatin1String("yMin")).toDouble();
            w.xMax = attrs.value(QLatin1String("xMax")).toDouble();
            w.yMax = attrs.value(QLatin1String("yMax")).toDouble();
            // readElementText reads through the word's end element, so the loop goes on at the
            // next element.
            w.text = xml.readElementText();
            result.words.append(w);
        }
    }
    // Malformed XML stops the loop at the error, and whatever was parsed up to that point is still
    // returned.
    if (xml.hasError())
        qWarning("pdftotext output unreadable: %s", qPrintable(xml.errorString()));
    return result;
}

} // namespace printtest
