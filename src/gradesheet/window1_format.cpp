#include "gradesheet/window1.h"

#include "platform/application.h"
#include "platform/bigmemory.h"
#include "platform/listmodel.h"
#include "platform/memoryguard.h"
#include "platform/onfailure.h"
#include "platform/textops.h"

#include <algorithm>
#include <cmath>
#include <vector>

using namespace platform;

// The per-person output rows and the options that shape them.
namespace {

constexpr qint64 kMaxWidth = 10000;

// A heading width from its option text: the numeric value truncated toward zero,
// kept within 0 to 10,000 so that no text asks for more than a row can show.
qint64 widthOption(const QString& text)
{
    const double value = Val(text);
    if (!(value >= 0))
        return 0;
    if (value >= double(kMaxWidth))
        return kMaxWidth;
    return qint64(value);
}

// aright(s, 5), the last five characters of six blanks followed by s, as the
// blanks in front and the place in s where its kept characters begin.
struct Grade {
    QStringView text;
    qsizetype from = 0;
    qsizetype blanks = 0;
    explicit Grade(QStringView s) : text(s)
    {
        // Grades are mostly a few units with no surrogate pair among them, where
        // units are characters and there is nothing to cut.
        if (s.size() <= 5 && std::none_of(s.begin(), s.end(), [](QChar c) { return c.isSurrogate(); })) {
            blanks = 5 - s.size();
            return;
        }
        from = StartOfLast(s, 5);
        blanks = 5 - Length(s.mid(from));
    }
    void AddTo(RowBuilder& row) const
    {
        row.AddBlanks(blanks);
        row.Add(text.mid(from));
    }
};

} // namespace

void Window1::processchange()
{
    const MemoryGuard::Watch building;
    // A rebuild that fails (memory runs out) leaves no part of an output behind: the
    // list is emptied, and Print and Save are hidden until a rebuild succeeds, so that
    // nothing is printed or saved that is not the whole output. What the rows held goes
    // back to the system before the message is shown. Stopped by Quit or a close, the
    // window goes, and what it holds with it, or the program ends: emptying it first
    // would only keep the person waiting.
    const OnFailure forgetHalfOutput([this] {
        if (Application::StopAsked())
            return;
        ListBox2()->RemoveAllRows();
        ListBox2()->Model()->Flush();
        PushButtonPrint()->SetVisible(false);
        PushButtonSave()->SetVisible(false);
        GiveBackMemory();
    });
    ListBox* output = ListBox2();
    output->RemoveAllRows();
    const qint64 nameWidthLeft = widthOption(EditField2()->Text());
    const qint64 nameWidthRight = widthOption(EditField3()->Text());
    const qint64 half = qint64(double(nxmax) * 0.5 + 1.0);
    const bool maxima = CheckBox1()->Value();

    // Everything in a grade row but its two grades depends only on the grade row's
    // place in the block, so it is built and encoded once per call. Row k of a block
    // is head[k] + grade of column k+1 + middle[k] + grade of column k+half + tail[k].
    // A sheet of one line (a file without line ends can be millions of fields wide)
    // has no person to build them for.
    const qint64 gradeRows = person >= 2 ? half - 1 : 0;
    // Taken untouched and filled piece by piece between yields: millions of pieces
    // made at once would hold the window while their pages come in.
    using Pieces = std::vector<RowPiece, BigAllocator<RowPiece>>;
    Pieces head, middle, tail;
    const size_t pieces = size_t(std::max<qint64>(gradeRows, 0));
    head.reserve(pieces);
    middle.reserve(pieces);
    tail.reserve(pieces);
    const QString gap(9, u' ');
    for (qint64 k = 0; k < gradeRows; ++k) {
        Application::Yield();
        const qint64 c = k + 2;
        const qint64 r = c + half - 1;
        head.emplace_back(aleft(a.Cell(c, 1).toString(), float(nameWidthLeft)));
        const QString rightHead = aleft(a.Cell(r, 1).toString(), float(nameWidthRight));
        if (!maxima) {
            middle.emplace_back(gap + rightHead);
            tail.emplace_back();
            continue;
        }
        const QStringView leftMax = a.Cell(c, person);
        const QString leftMaxField = leftMax.isEmpty()
            ? QString(10, u' ')
            : QStringLiteral("/") + aleft(leftMax.toString(), 5) + QString(4, u' ');
        middle.emplace_back(leftMaxField + rightHead);
        const QStringView rightMax = a.Cell(r, person);
        if (rightMax.isEmpty())
            tail.emplace_back();
        else
            tail.emplace_back(QStringLiteral("/") + aleft(rightMax.toString(), 5));
    }

    const QString pageBreak = Chr(12);
    ListModel* rows = output->Model();
    if (person >= 2) {
        const qint64 added = (person - 1) * (half + 1);
        if (added <= (qint64(1) << 26))
            rows->Reserve(rows->Count() + added);
    }
    // Rows go into the list already encoded: the list keeps its own copy, so one
    // builder serves every row.
    RowBuilder text;
    for (qint64 row = 2; row <= person; ++row) {
        text.Clear();
        text.AddBlanks(5);
        text.Add(a.Cell(1, row));
        rows->Append(text);
        for (qint64 k = 0; k < gradeRows; ++k) {
            text.Clear();
            text.Add(head[size_t(k)]);
            Grade(a.Cell(k + 2, row)).AddTo(text);
            text.Add(middle[size_t(k)]);
            Grade(a.Cell(k + 1 + half, row)).AddTo(text);
            text.Add(tail[size_t(k)]);
            rows->Append(text);
            Application::Yield();
        }
        rows->Append(pageBreak);
        Application::Yield();
    }

    // An estimate of the printed height of a page of blocks; a count too large to
    // hold (infinite) is too many all the same.
    const double peoplePerPage = Val(EditField4()->Text());
    Label1()->SetVisible(double(half * 12) * peoplePerPage > 684.0);
}

QString Window1::aleft(const QString& s, float n) const
{
    // Truncated toward zero; a width below 1 (or not a number) gives the empty text.
    if (!(n >= 1))
        return {};
    const qint64 length = Length(s);
    const qint64 w = n >= float(length + 50) ? length + 50 : qint64(n);
    if (w <= length)
        return platform::Left(s, w);
    return s + QString(w - length, u' ');
}

QString Window1::aright(const QString& s, float n) const
{
    if (!(n >= 1))
        return {};
    const qint64 length = Length(s);
    const qint64 w = n >= float(length + 6) ? length + 6 : qint64(n);
    if (w <= length)
        return platform::Right(s, w);
    return QString(w - length, u' ') + s;
}

// After an option change; Print and Save come back once the output is whole again.
void Window1::rebuildOutput()
{
    processchange();
    PushButtonPrint()->SetVisible(true);
    PushButtonSave()->SetVisible(true);
}

void Window1::EditField2_TextChanged(TextField*)
{
    if (person >= 1)
        rebuildOutput();
}

void Window1::EditField3_TextChanged(TextField*)
{
    if (person >= 1)
        rebuildOutput();
}

void Window1::CheckBox1_ValueChanged(CheckBox*)
{
    if (person >= 1)
        rebuildOutput();
}

void Window1::EditField4_TextChanged(TextField*)
{
    if (person >= 1)
        rebuildOutput();
}
