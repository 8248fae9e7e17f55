#include "gradesheet/fieldsplit.h"

#include <algorithm>

namespace {

constexpr qsizetype kLongLine = qsizetype(1) << 16;

// The index of the first unit equal to c at or after from, or the size when none.
qsizetype findFrom(QStringView s, char16_t c, qsizetype from)
{
    const qsizetype at = s.indexOf(QChar(c), from);
    return at < 0 ? s.size() : at;
}

} // namespace

qsizetype SplitFields(QStringView line, FieldList& fields, void (*onSeparator)())
{
    fields.clear();
    const qsizetype size = line.size();
    // Every field but the last ends at a separator or a quote, so a line has at most
    // one field more than it has of these. Room for that many is taken at once for a
    // long line (and filled a field at a time): grown by doubling, its millions of
    // fields would be copied whole, and fresh memory touched all at once, between two
    // yields.
    if (size >= kLongLine) {
        const size_t most = size_t(std::count_if(line.begin(), line.end(), [](QChar c) {
                                return c == u',' || c == u'\t' || c == u'"';
                            })) + 1;
        if (fields.capacity() < most)
            fields.reserve(most);
    }
    // The rest of the line is always line[start, size): every step only drops
    // characters from its front. The next tab and comma are cached, since the first
    // one at or after start stays the same until start passes it.
    qsizetype start = 0;
    qsizetype nextTab = -1;
    qsizetype nextComma = -1;
    for (;;) {
        qsizetype fieldStart = start;
        qsizetype split; // where the field ends; size when it runs to the end
        qsizetype resume; // where the rest begins after the split
        if (start < size && line[start] == u'"') {
            fieldStart = start + 1;
            const qsizetype quote = findFrom(line, u'"', fieldStart);
            if (quote == size) {
                fields.push_back({fieldStart, size - fieldStart});
                return qsizetype(fields.size());
            }
            split = quote;
            // The closing quote goes, and with it the whole character after it.
            resume = quote + 1;
            if (resume < size) {
                const char16_t u = line[resume].unicode();
                const bool pair = u >= 0xD800 && u <= 0xDBFF && resume + 1 < size &&
                                  line[resume + 1].unicode() >= 0xDC00 && line[resume + 1].unicode() <= 0xDFFF;
                resume += pair ? 2 : 1;
            }
        } else {
            if (nextTab < start && nextTab != size)
                nextTab = findFrom(line, u'\t', start);
            if (nextTab != size) {
                split = nextTab;
            } else {
                if (nextComma < start && nextComma != size)
                    nextComma = findFrom(line, u',', start);
                split = nextComma;
            }
            if (split == size) {
                fields.push_back({start, size - start});
                return qsizetype(fields.size());
            }
            resume = split + 1; // a tab or a comma: one unit
        }
        fields.push_back({fieldStart, split - fieldStart});
        start = resume;
        if (onSeparator)
            onSeparator();
    }
}
