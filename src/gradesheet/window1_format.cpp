#include "gradesheet/window1.h"

#include "platform/application.h"
#include "platform/listmodel.h"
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
    qsizetype from;
    qsizetype blanks;
    explicit Grade(QStringView s) : text(s), from(StartOfLast(s, 5)), blanks(5 - Length(s.mid(from))) {}
    qsizetype Units() const { return blanks + text.size() - from; }
    void AppendTo(char16_t*& out) const
    {
        out = std::fill_n(out, blanks, u' ');
        out = std::copy_n(reinterpret_cast<const char16_t*>(text.data()) + from, text.size() - from, out);
    }
};

inline void append(char16_t*& out, const QString& s)
{
    out = std::copy_n(reinterpret_cast<const char16_t*>(s.constData()), s.size(), out);
}

} // namespace

void Window1::processchange()
{
    ListBox* output = ListBox2();
    output->RemoveAllRows();
    const qint64 nameWidthLeft = widthOption(EditField2()->Text());
    const qint64 nameWidthRight = widthOption(EditField3()->Text());
    const qint64 half = qint64(double(nxmax) * 0.5 + 1.0);
    const bool maxima = CheckBox1()->Value();

    // Everything in a grade row but its two grades depends only on the grade row's
    // place in the block, so it is built once per call. Row k of a block is
    // head[k] + grade of column k+1 + middle[k] + grade of column k+half + tail[k].
    const qint64 gradeRows = half - 1;
    std::vector<QString> head(size_t(std::max<qint64>(gradeRows, 0)));
    std::vector<QString> middle(head.size());
    std::vector<QString> tail(head.size());
    const QString gap(9, u' ');
    for (qint64 k = 0; k < gradeRows; ++k) {
        const qint64 c = k + 2;
        const qint64 r = c + half - 1;
        head[size_t(k)] = aleft(a.Cell(c, 1).toString(), float(nameWidthLeft));
        const QString rightHead = aleft(a.Cell(r, 1).toString(), float(nameWidthRight));
        if (!maxima) {
            middle[size_t(k)] = gap + rightHead;
            continue;
        }
        const QStringView leftMax = a.Cell(c, person);
        const QString leftMaxField = leftMax.isEmpty()
            ? QString(10, u' ')
            : QStringLiteral("/") + aleft(leftMax.toString(), 5) + QString(4, u' ');
        middle[size_t(k)] = leftMaxField + rightHead;
        const QStringView rightMax = a.Cell(r, person);
        if (!rightMax.isEmpty())
            tail[size_t(k)] = QStringLiteral("/") + aleft(rightMax.toString(), 5);
    }

    const QString blanks(5, u' ');
    const QString pageBreak = Chr(12);
    if (person >= 2) {
        const qint64 rows = (person - 1) * (half + 1);
        if (rows <= (qint64(1) << 26))
            output->Model()->Reserve(output->RowCount() + rows);
    }
    // The list keeps its own copy of each row, so one buffer serves every row.
    QString text;
    for (qint64 row = 2; row <= person; ++row) {
        const QStringView name = a.Cell(1, row);
        text.resize(blanks.size() + name.size());
        std::copy_n(blanks.constData(), blanks.size(), text.data());
        std::copy_n(name.data(), name.size(), text.data() + blanks.size());
        output->AddRow(text);
        for (qint64 k = 0; k < gradeRows; ++k) {
            const Grade leftGrade(a.Cell(k + 2, row));
            const Grade rightGrade(a.Cell(k + 1 + half, row));
            const QString& h = head[size_t(k)];
            const QString& m = middle[size_t(k)];
            const QString& t = tail[size_t(k)];
            text.resize(h.size() + leftGrade.Units() + m.size() + rightGrade.Units() + t.size());
            char16_t* out = reinterpret_cast<char16_t*>(text.data());
            append(out, h);
            leftGrade.AppendTo(out);
            append(out, m);
            rightGrade.AppendTo(out);
            append(out, t);
            output->AddRow(text);
            Application::Yield();
        }
        output->AddRow(pageBreak);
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

void Window1::EditField2_TextChanged(TextField*)
{
    if (person >= 1)
        processchange();
}

void Window1::EditField3_TextChanged(TextField*)
{
    if (person >= 1)
        processchange();
}

void Window1::CheckBox1_ValueChanged(CheckBox*)
{
    if (person >= 1)
        processchange();
}

void Window1::EditField4_TextChanged(TextField*)
{
    if (person >= 1)
        processchange();
}
