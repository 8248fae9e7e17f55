#include "platform/printing.h"

#include "platform/controls.h"
#include "platform/errors.h"

#include <QAbstractTextDocumentLayout>
#include <QDataStream>
#include <QPageSetupDialog>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QPrinterInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QTextEdit>
#include <QTextLayout>

namespace platform {

namespace {

// The settings text: base64 of a versioned stream, so a text from elsewhere is
// recognised and left alone.
constexpr quint32 kSettingsMagic = 0x54535053;
constexpr quint8 kSettingsVersion = 1;
constexpr QDataStream::Version kStreamVersion = QDataStream::Qt_6_4;

// The distance between printed rows, in points.
constexpr double kRowPitch = 12.0;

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
    // Rows are 12 points apart whatever font the machine substitutes, as the
    // page's blocks are measured that way. The layout scales a fixed height by
    // the device's resolution against the screen's standard 96 dpi.
    QTextBlockFormat rows;
    rows.setLineHeight(kRowPitch * 96.0 / device->logicalDpiY(), QTextBlockFormat::FixedHeight);
    QTextCursor all(document.get());
    all.select(QTextCursor::Document);
    all.mergeBlockFormat(rows);
    document->setTextWidth(width);
    document->size(); // lays the whole document out
    return document;
}

// The lines of a laid-out document that fit wholly within a height: where the first
// line that does not fit begins (the end of the text when all fit), and the height
// of the lines before it.
struct Fit {
    int end = 0;
    double height = 0;
};

Fit fitLines(const QTextDocument& document, double height)
{
    Fit fit;
    for (QTextBlock block = document.begin(); block.isValid(); block = block.next()) {
        const QTextLayout* layout = block.layout();
        for (int i = 0; layout && i < layout->lineCount(); ++i) {
            const QTextLine line = layout->lineAt(i);
            const double bottom = layout->position().y() + line.y() + kRowPitch;
            if (bottom > height) {
                fit.end = block.position() + line.textStart();
                return fit;
            }
            fit.height = bottom;
        }
    }
    fit.end = document.characterCount() - 1;
    return fit;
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

PageContext::PageContext(std::shared_ptr<QPrinter> printer) : m_printer(std::move(printer))
{
    if (!m_printer)
        throw NilObjectError(QStringLiteral("the printer"));
    // Painter units are points from the top-left corner of the paper.
    m_printer->setFullPage(true);
    m_printer->setResolution(72);
}

PageContext::~PageContext()
{
    if (m_painter)
        m_painter->end();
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
        if (!m_printer->newPage())
            throw IOError(QStringLiteral("The printer could not start a new sheet."), printTarget(*m_printer),
                          QStringLiteral("The printer refused the new page."));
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
    // A form feed ends each block of the text; it has no glyph.
    m_text.remove(QChar(12));
    m_font = area->Editor()->document()->defaultFont();
    m_width = double(width);
    m_document = layOut(m_text, m_font, context.Printer(), m_width);
}

StyledTextPrinter::~StyledTextPrinter() = default;

void StyledTextPrinter::DrawBlock(qint64 x, qint64 y, qint64 height)
{
    QPainter* painter = m_context.BeginDrawing();
    const Fit fit = fitLines(*m_document, double(height));
    if (fit.height <= 0)
        return;
    // A clip would hide the lines below the height from the eye but not from the
    // printed file's text, so they are left out of what is drawn.
    QTextDocument* drawn = m_document.get();
    std::unique_ptr<QTextDocument> cut;
    if (fit.end < m_text.size()) {
        const int end = fit.end > 0 && m_text[fit.end - 1] == QLatin1Char('\n') ? fit.end - 1 : fit.end;
        cut = layOut(m_text.left(end), m_font, m_context.Printer(), m_width);
        drawn = cut.get();
    }
    painter->save();
    painter->translate(double(x), double(y));
    // Glyphs may reach a little past their 12-point row; the clip spares them.
    drawn->drawContents(painter, QRectF(0, -kRowPitch / 2, m_width, fit.height + kRowPitch));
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
