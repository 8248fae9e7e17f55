// Any bytes as a grade-sheet file: decoded, cut into lines, trimmed, split into
// fields and stored in a grade table, then opened in the main window as a person
// opens it, formatted into the output list with options taken from the first byte.
// Checks what must hold for every input, compares the linear field splitter with a
// step-by-step reading of the splitting rules built from the character operations,
// and sends every row of both lists back through the row store: the bytes the
// formatter built for a row are the bytes of its text.
#include "app/app.h"
#include "app/startup.h"
#include "gradesheet/fieldsplit.h"
#include "gradesheet/gradetable.h"
#include "gradesheet/window1.h"
#include "platform/dialogs.h"
#include "platform/listmodel.h"
#include "platform/textinput.h"
#include "platform/textops.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QSignalBlocker>
#include <QStringList>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

void check(bool condition, const char* what)
{
    if (!condition) {
        std::fprintf(stderr, "check failed: %s\n", what);
        std::abort();
    }
}

bool isHigh(QChar c) { return c.unicode() >= 0xD800 && c.unicode() <= 0xDBFF; }
bool isLow(QChar c) { return c.unicode() >= 0xDC00 && c.unicode() <= 0xDFFF; }

// True when position i of s lies between the two halves of a surrogate pair.
bool insidePair(const QString& s, qsizetype i) { return i > 0 && i < s.size() && isHigh(s[i - 1]) && isLow(s[i]); }

// The splitting rules taken literally, one step at a time, on whole strings.
QStringList literalSplit(QString rest)
{
    QStringList fields;
    for (;;) {
        qint64 position;
        if (platform::Left(rest, 1) == platform::Chr(34)) {
            rest = platform::Mid(rest, 1);
            position = platform::InStr(rest, platform::Chr(34));
            rest = platform::RemoveFirst(rest, platform::Chr(34));
        } else {
            position = platform::InStr(rest, platform::Chr(9));
            if (position == -1)
                position = platform::InStr(rest, platform::Chr(44));
        }
        if (position == -1) {
            fields.append(rest);
            return fields;
        }
        fields.append(platform::Left(rest, position));
        rest = platform::Mid(rest, position + 1);
    }
}

void checkTextOperations(const QString& line, qint64 n)
{
    const qint64 length = platform::Length(line);
    const QString left = platform::Left(line, n);
    const QString right = platform::Right(line, n);
    check(platform::Length(left) == std::min(n, length), "Left counts characters");
    check(platform::Length(right) == std::min(n, length), "Right counts characters");
    check(left + platform::Mid(line, n) == line, "Left and Mid make the whole");
    check(!insidePair(line, left.size()), "Left keeps pairs whole");
    check(!insidePair(line, line.size() - right.size()), "Right keeps pairs whole");
    check(platform::RightTrim(platform::RightTrim(line)) == platform::RightTrim(line), "trim is idempotent");
    check(platform::Compare(line, line) == 0, "a text equals itself");
    check(platform::Compare(left, line) <= 0, "a prefix sorts first");
    (void)platform::Val(line);
}

QString g_sheetPath;

// Every row of the list comes back as stored, and stored again from its text gives
// the same bytes.
void checkRoundTrip(const platform::ListModel* list)
{
    platform::RowStore again;
    const platform::RowStore& rows = list->Rows();
    for (qint64 r = 0; r < rows.Count(); ++r) {
        const QString text = rows.Text(r);
        again.Append(text);
        check(again.Bytes(r) == rows.Bytes(r), "a row's bytes are the bytes of its text");
        check(again.Text(r) == text, "a row's text comes back unchanged");
    }
}

// Options as a person may set them, from the first byte: the two heading widths
// (0, 1, 5 or 20) and the maxima box. Set without running their handlers, so that the
// output is built once, by the opening.
void setOptions(Window1* w, uint8_t byte)
{
    static const char* const widths[] = {"0", "1", "5", "20"};
    const QSignalBlocker left(w->EditField2()->Widget()), right(w->EditField3()->Widget()),
        box(w->CheckBox1()->Widget());
    w->EditField2()->SetText(QString::fromLatin1(widths[byte & 3]));
    w->EditField3()->SetText(QString::fromLatin1(widths[(byte >> 2) & 3]));
    w->CheckBox1()->SetValue(byte & 0x10);
}

// The sheet opened with the Open button, as a person opens it; the input list holds
// its trimmed lines, the output list a block of half + 1 rows a person.
void openInWindow(const uint8_t* data, size_t size, const QStringList& lines)
{
    QFile file(g_sheetPath);
    check(file.open(QIODevice::WriteOnly | QIODevice::Truncate), "the sheet can be written");
    check(file.write(reinterpret_cast<const char*>(data), qint64(size)) == qint64(size), "the sheet is written");
    file.close();

    Window1* w = Window1::Instance();
    setOptions(w, size ? data[0] : 0);
    w->PushButtonOpen()->Press();
    platform::ListModel::FlushAll();

    const platform::ListModel* input = w->ListBox1()->Model();
    check(input->Count() == lines.size(), "a row a line in the input list");
    for (qsizetype i = 0; i < lines.size(); ++i)
        check(input->At(i) == lines[i], "the input list shows the lines");
    const platform::ListModel* output = w->ListBox2()->Model();
    const qint64 half = qint64(double(w->nxmax) * 0.5 + 1.0);
    check(output->Count() == std::max<qint64>(w->person - 1, 0) * (half + 1), "a block a person");
    checkRoundTrip(input);
    checkRoundTrip(output);
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
        qputenv("QT_QPA_PLATFORM", "offscreen");
    // Never destroyed: torn down at exit, after libFuzzer's own exit handlers, Qt
    // would clean up a platform that is already gone.
    new QApplication(*argc, *argv);
    Startup::InitFileTypes();
    Startup::NewAppInstance();
    Startup::ApplicationAddMenuHandlers();
    App::Instance()->Event_Opening();
    g_sheetPath = QDir::temp().filePath(QStringLiteral("fuzz_gradesheet_%1.txt").arg(QCoreApplication::applicationPid()));
    std::atexit([] { QFile::remove(g_sheetPath); });
    platform::Dialogs().openFile = [](const QStringList&) -> std::optional<QString> { return g_sheetPath; };
    platform::Dialogs().message = [](const QString&, const QString& text) {
        std::fprintf(stderr, "message: %s\n", qPrintable(text));
        std::abort();
    };
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    platform::TextInputStream input = platform::TextInputStream::FromBytes(bytes);
    GradeTable table;
    FieldList fields;
    QStringList lines;
    qint64 row = 0;
    qint64 widest = 0;
    while (!input.EndOfFile()) {
        const QString raw = input.ReadLine();
        check(!raw.contains(u'\n') && !raw.contains(u'\r'), "no line end inside a line");
        const QString line = platform::RightTrim(raw);
        check(raw.startsWith(line), "trimming only removes from the end");
        lines.append(line);
        ++row;
        const qsizetype count = SplitFields(line, fields);
        check(count >= 1 && count == qsizetype(fields.size()), "at least one field");
        QStringList split;
        for (const FieldSpan& f : fields) {
            check(f.start >= 0 && f.length >= 0 && f.start + f.length <= line.size(), "fields lie in the line");
            check(!insidePair(line, f.start) && !insidePair(line, f.start + f.length), "fields keep pairs whole");
            split.append(line.mid(f.start, f.length));
        }
        // The literal reading is quadratic and allocates at every step: the first
        // lines of an input are enough to compare.
        const bool compare = row <= 8;
        if (compare && line.size() <= 256)
            check(split == literalSplit(line), "the splitter follows the rules");
        table.SetRow(row, line, fields);
        widest = std::max<qint64>(widest, count);
        for (qsizetype c = 0; c < count; ++c)
            check(table.Cell(c + 1, row) == split[c], "the table keeps the fields");
        check(table.Cell(count + 1, row).isEmpty(), "past the last field is empty");
        if (compare)
            checkTextOperations(line, size ? data[0] % 16 : 0);
    }
    check(table.RowBound() == std::max<qint64>(40, row), "the row bound grows to the rows");
    check(table.ColumnBound() == std::max<qint64>(150, widest), "the column bound grows to the fields");
    check(table.Cell(1, row + 1).isEmpty() && table.Cell(0, 0).isEmpty(), "reads outside are empty");
    input.Close();
    check(input.EndOfFile(), "closed input is at its end");
    openInWindow(data, size, lines);
    return 0;
}
