#include "platform/printing.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <exception>
#include <optional>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace platform {

namespace {

// The settings text: base64 of a versioned stream, so a text from elsewhere is
// recognised and left alone.
constexpr quint32 kSettingsMagic = 0x54535053;
constexpr quint8 kSettingsVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// The distance between printed rows, in points.
constexpr double kRowPitch = 12.0;
// Where a row's baseline stands below the row's top: four fifths of the pitch, where
// rows of the monospace font have always stood.
constexpr double kBaseline = kRowPitch * 4 / 5;

template <typename E>
bool readEnum(QDataStream& in, E& value, int last)
{
    qint32 raw = -1;
    in >> raw;
    if (raw < 0 || raw > last)
        return false;
    value = static_cast<E>(raw);
    return true;
}

QString printTarget(const QPrinter& printer)
{
    if (!printer.outputFileName().isEmpty())
        return printer.outputFileName();
    return printer.printerName();
}

std::unique_ptr<QTextDocument> layOut(const QString& text, const QFont& font, QPaintDevice* device, double width)
{
    auto document = std::make_unique<QTextDocument>();
    document->setDocumentMargin(0);
    document->setDefaultFont(font);
    // Laid out for the printer, not the screen, so that sizes come out in points.
    document->documentLayout()->setPaintDevice(device);
    document->setPlainText(text);
    document->setTextWidth(width);
    document->size(); // lays the whole document out
    return document;
}

// Why a file came out cut short, as near as the system lets it be known: the
// writes that fell short told no one.
QString cutShortReason(const QString& file)
{
    const QByteArray name = QFile::encodeName(file);
    struct stat info {};
    rlimit limit {};
    if (::stat(name.constData(), &info) == 0 && ::getrlimit(RLIMIT_FSIZE, &limit) == 0
        && limit.rlim_cur != RLIM_INFINITY && rlim_t(info.st_size) >= limit.rlim_cur)
        return QString::fromLocal8Bit(std::strerror(EFBIG));
    struct statvfs disk {};
    const QByteArray folder = QFile::encodeName(QFileInfo(file).absolutePath());
    if (::statvfs(folder.constData(), &disk) == 0 && (::geteuid() == 0 ? disk.f_bfree : disk.f_bavail) == 0)
        return QString::fromLocal8Bit(std::strerror(ENOSPC));
    return QStringLiteral("The file ends before the last page was written.");
}

// A PDF written whole ends with the place of its cross-reference table and an
// end mark; one cut short by a full disk lacks them (or points past its end).
bool isWholePdf(const QString& file)
{
    QFile pdf(file);
    if (!pdf.open(QIODevice::ReadOnly))
        return false;
    const qint64 size = pdf.size();
    const qint64 tailSize = std::min<qint64>(size, 1024);
    if (!pdf.seek(size - tailSize))
        return false;
    const QByteArray tail = pdf.read(tailSize);
    static const QRegularExpression end(QStringLiteral("startxref\\s+(\\d+)\\s+%%EOF\\s*$"));
    const QRegularExpressionMatch found = end.match(QString::fromLatin1(tail));
    if (!found.hasMatch())
        return false;
    const qint64 table = found.captured(1).toLongLong();
    return table < size && pdf.seek(table) && pdf.read(4) == "xref";
}

// The error of a job printed to a file that came out cut short; nothing for a printer.
std::optional<IOError> cutShort(const QPrinter& printer)
{
    const QString file = printer.outputFileName();
    if (file.isEmpty())
        return std::nullopt;
    return IOError(QStringLiteral("The printed file could not be written in full; it is not readable."),
                   QDir::toNativeSeparators(file), cutShortReason(file));
}

// What went wrong with a job that has ended, if anything: the printer's own report,
// or for a job printed to a file, a file that did not come out whole.
std::optional<IOError> jobFailure(const QPrinter& printer, bool ended)
{
    if (!ended || printer.printerState() == QPrinter::Error)
        return IOError(QStringLiteral("The print job could not be finished."), printTarget(printer),
                       QStringLiteral("The printer or its output file reported an error."));
    const QString file = printer.outputFileName();
    if (printer.outputFormat() == QPrinter::PdfFormat && !file.isEmpty() && !isWholePdf(file))
        return cutShort(printer);
    return std::nullopt;
}

PrintDialogSeams realPrintDialogs()
{
    PrintDialogSeams seams;
    seams.pageSetup = [](PrinterSetup& setup) {
        QPageSetupDialog dialog(setup.Printer(), nullptr);
        return dialog.exec() == QDialog::Accepted;
    };
    seams.print = [](PrinterSetup& setup) -> std::unique_ptr<PageContext> {
        QPrintDialog dialog(setup.Printer(), nullptr);
        // Every sheet of the job is printed: a page range would be offered and ignored.
        dialog.setOption(QAbstractPrintDialog::PrintPageRange, false);
        dialog.setOption(QAbstractPrintDialog::PrintCurrentPage, false);
        dialog.setOption(QAbstractPrintDialog::PrintSelection, false);
        if (dialog.exec() != QDialog::Accepted)
            return nullptr;
        return std::make_unique<PageContext>(setup.SharedPrinter());
    };
    return seams;
}

} // namespace

// ---- PrinterSetup

PrinterSetup::PrinterSetup() : m_printer(std::make_shared<QPrinter>(QPrinter::HighResolution)) {}

PrinterSetup::~PrinterSetup() = default;

QString PrinterSetup::SetupString() const
{
    const QPageLayout layout = m_printer->pageLayout();
    const QPageSize size = layout.pageSize();
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setVersion(kStreamVersion);
    out << kSettingsMagic << kSettingsVersion << m_printer->printerName() << size.definitionSize()
        << qint32(size.definitionUnits()) << qint32(layout.orientation()) << qint32(layout.units())
        << layout.margins() << qint32(layout.mode());
    return QString::fromLatin1(bytes.toBase64());
}

void PrinterSetup::SetSetupString(const QString& text)
{
    const auto decoded =
        QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        return;
    QDataStream in(*decoded);
    in.setVersion(kStreamVersion);
    quint32 magic = 0;
    quint8 version = 0;
    in >> magic >> version;
    if (magic != kSettingsMagic || version != kSettingsVersion)
        return;
    QString printerName;
    QSizeF definitionSize;
    QPageSize::Unit definitionUnits{};
    QPageLayout::Orientation orientation{};
    QPageLayout::Unit units{};
    QMarginsF margins;
    QPageLayout::Mode mode{};
    in >> printerName >> definitionSize;
    if (!readEnum(in, definitionUnits, QPageSize::Cicero) || !readEnum(in, orientation, QPageLayout::Landscape)
        || !readEnum(in, units, QPageLayout::Cicero))
        return;
    in >> margins;
    if (!readEnum(in, mode, QPageLayout::FullPageMode) || in.status() != QDataStream::Ok)
        return;
    const QPageSize size(definitionSize, definitionUnits, QString(), QPageSize::ExactMatch);
    if (!size.isValid())
        return;

    // The printer first: choosing a printer resets the page layout to its default.
    // A printer that has gone since keeps the default one.
    if (!printerName.isEmpty() && printerName != m_printer->printerName()
        && !QPrinterInfo::printerInfo(printerName).isNull())
        m_printer->setPrinterName(printerName);
    QPageLayout layout(size, orientation, margins, units);
    layout.setMode(mode);
    m_printer->setPageLayout(layout);
}

// ---- PageContext

PageContext::PageContext(std::shared_ptr<QPrinter> printer)
    : m_printer(std::move(printer)), m_errorsAtStart(std::uncaught_exceptions())
{
    if (!m_printer)
        throw NilObjectError(QStringLiteral("the printer"));
    // Painter units are points from the top-left corner of the paper.
    m_printer->setFullPage(true);
    m_printer->setResolution(72);
}

PageContext::~PageContext()
{
    if (!m_painter)
        return;
    const bool ended = m_painter->end();
    // An error already on its way out is told; a job it cut short is its consequence.
    if (std::uncaught_exceptions() > m_errorsAtStart)
        return;
    try {
        if (const std::optional<IOError> failure = jobFailure(*m_printer, ended))
            Application::HandleUnhandledError(*failure);
    } catch (...) {
        // A destructor must not throw; the message is the best that could be done.
    }
}

void PageContext::NextPage() { m_sheetOpen = false; }

QPainter* PageContext::BeginDrawing()
{
    if (!m_painter) {
        auto painter = std::make_unique<QPainter>();
        if (!painter->begin(m_printer.get()))
            throw IOError(QStringLiteral("The print job could not be started."), printTarget(*m_printer),
                          QStringLiteral("The printer or its output file could not be opened."));
        m_painter = std::move(painter);
        m_sheetOpen = true;
    } else if (!m_sheetOpen) {
        if (!m_printer->newPage()) {
            // A file printed to refuses a new sheet once the last one could not be written.
            if (const std::optional<IOError> cut = cutShort(*m_printer))
                throw *cut;
            throw IOError(QStringLiteral("The printer could not start a new sheet."), printTarget(*m_printer),
                          QStringLiteral("The printer refused the new page."));
        }
        m_sheetOpen = true;
    }
    return m_painter.get();
}

// ---- StyledTextPrinter

StyledTextPrinter::StyledTextPrinter(const TextArea* area, PageContext& context, qint64 width)
    : m_context(context)
{
    if (!area)
        throw NilObjectError(QStringLiteral("the text area to print"));
    m_text = area->Text();
    m_font = area->Editor()->document()->defaultFont();
    m_width = double(width);
}

StyledTextPrinter::~StyledTextPrinter() = default;

void StyledTextPrinter::DrawBlock(qint64 x, qint64 y, qint64 height)
{
    QPainter* painter = m_context.BeginDrawing();
    // Only the rows that fit whole are drawn: a clip would hide the others from the
    // eye but not from the printed file's text.
    const qint64 rows = height > 0 ? qint64(std::floor(double(height) / kRowPitch)) : 0;
    if (rows == 0)
        return;
    // Each line of the text takes one row or more, so none past the first `rows` lines
    // can be drawn: only those are laid out, however long the block (a sheet millions
    // of fields wide gives one person millions of rows).
    qsizetype end = -1; // where the last line that may be drawn ends
    for (qint64 n = 0; n < rows; ++n)
        if ((end = m_text.indexOf(QLatin1Char('\n'), end + 1)) < 0)
            break;
    QString drawn = end < 0 ? m_text : m_text.left(end);
    // A form feed ends each block of the text; it has no glyph.
    drawn.remove(QChar(12));
    const std::unique_ptr<QTextDocument> document = layOut(drawn, m_font, m_context.Printer(), m_width);
    painter->save();
    painter->translate(double(x), double(y));
    qint64 row = 0;
    for (QTextBlock block = document->begin(); block.isValid() && row < rows; block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount() && row < rows; ++i, ++row) {
            // Every line's baseline on its row of the grid, whichever font gives its
            // glyphs: the document would place a line by its fonts' leading, and a
            // fallback font's differs, lifting its line off the grid.
            const QTextLine line = layout->lineAt(i);
            line.draw(painter, QPointF(layout->position().x(),
                                       double(row) * kRowPitch + kBaseline - line.y() - line.ascent()));
        }
    }
    painter->restore();
}

// ---- Dialogs

PrintDialogSeams& PrintDialogs()
{
    static PrintDialogSeams seams = realPrintDialogs();
    return seams;
}

void ResetPrintDialogs() { PrintDialogs() = realPrintDialogs(); }

bool ShowPageSetupDialog(PrinterSetup& setup) { return PrintDialogs().pageSetup(setup); }

std::unique_ptr<PageContext> OpenPrinterDialog(PrinterSetup& setup) { return PrintDialogs().print(setup); }

} // namespace platform
