#pragma once

#include <QList>
#include <QSizeF>
#include <QString>
#include <functional>
#include <optional>

class QPrinter;

// Answers for the page set-up and print dialogs, and a reader for the PDF files
// that an accepted print dialog writes.
namespace printtest {

// Replaces both print dialogs with the recorders below; unset answers cancel.
void InstallPrintSeams();
// The next page set-up dialog is accepted or cancelled; before it answers, change
// may alter the printer as a person would in the dialog.
void AnswerPageSetup(bool accept, std::function<void(QPrinter&)> change = {});
// The next print dialog is accepted with a PDF printer writing to the path, or
// cancelled (nothing).
void AnswerPrint(std::optional<QString> pdfPath);
// How many times each dialog was shown since the last Reset().
int PageSetupsShown();
int PrintDialogsShown();
// The settings text the last page set-up dialog was opened with.
QString LastPageSetupSettings();
// Forgets the answers and the counts.
void Reset();

struct Word {
    int page = 0; // from 1
    double xMin = 0, yMin = 0, xMax = 0, yMax = 0;
    QString text;
};

struct PdfText {
    bool exists = false;
    QList<QSizeF> pages; // size of each sheet, in points
    QList<Word> words;   // in reading order
    QList<Word> onPage(int page) const;
};

// Reads a PDF back with pdftotext -bbox; positions in points from the top-left corner.
PdfText ReadPdf(const QString& path);

} // namespace printtest
