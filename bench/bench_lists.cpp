// Type-ahead and assistive reading in a list of output rows as a 100,000 x 100 sheet
// gives them (5.2 million, after a first row "Output"), on a shown list view: how long one typed letter holds the
// window, for a letter found near, one found only after a wrap-around, and one that
// no row begins with (the whole list read), beside Qt's own search over the same
// model; and how long an assistive tool takes to read the list's last row.
#include "platform/listmodel.h"
#include "platform/rowlistview.h"

#include <QAccessible>
#include <QApplication>
#include <QElapsedTimer>
#include <QtTest>

#include <cstdio>

namespace {

// The rows of one person's block: a name row, grade rows of two headings and two
// grades, a page-break row.
void fill(platform::ListModel& model, int people, int gradeRows)
{
    model.Append(u"Output");
    platform::RowBuilder row;
    for (int p = 0; p < people; ++p) {
        model.Append(QStringLiteral("     Person %1, Émile").arg(p));
        for (int k = 0; k < gradeRows; ++k) {
            row.Clear();
            row.Add(QStringLiteral("HW%1").arg(k + 1));
            row.AddBlanks(6);
            row.Add(QString::number((p + k) % 100));
            row.AddBlanks(9);
            row.Add(QStringLiteral("HW%1").arg(k + 51));
            row.AddBlanks(6);
            row.Add(QString::number((p * 7 + k) % 100));
            model.Append(row);
        }
        model.Append(QStringLiteral("\f"));
    }
    model.Flush();
}

double millisecondsOf(const std::function<void()>& work)
{
    QElapsedTimer timer;
    timer.start();
    work();
    return double(timer.nsecsElapsed()) / 1e6;
}

} // namespace

int main(int argc, char** argv)
{
    QApplication application(argc, argv);
    const int people = argc > 1 ? QString::fromLocal8Bit(argv[1]).toInt() : 100000;
    platform::ListModel model;
    const double filling = millisecondsOf([&] { fill(model, people, 50); });
    platform::RowListView view;
    view.setModel(&model);
    view.resize(600, 400);
    view.show();
    QCoreApplication::processEvents();
    std::printf("%lld rows filled in %.0f ms\n", static_cast<long long>(model.Count()), filling);

    struct Search {
        const char* what;
        int startRow;
        Qt::Key key;
    };
    // The list's own search (the row store's bytes) and Qt's (every row's text).
    const Search searches[] = {
        {"letter found in the next rows ('h')", 0, Qt::Key_H},
        {"letter found only after a wrap-around ('o')", 1, Qt::Key_O},
        {"letter no row begins with ('x')", 0, Qt::Key_X},
    };
    std::printf("%-62s %12s %12s\n", "one typed letter", "list ms", "Qt's ms");
    for (const Search& s : searches) {
        double ours = 0, qts = 0;
        for (int round = 0; round < 3; ++round) {
            view.setCurrentIndex(model.index(s.startRow));
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            ours += millisecondsOf([&] { QTest::keyClick(&view, s.key); });
            const int found = view.currentIndex().row();
            view.setCurrentIndex(model.index(s.startRow));
            QTest::qWait(QApplication::keyboardInputInterval() + 50);
            const QString text = QKeySequence(s.key).toString().toLower();
            qts += millisecondsOf([&] { view.QAbstractItemView::keyboardSearch(text); });
            if (view.currentIndex().row() != found)
                std::fprintf(stderr, "found row %d, Qt's search %d\n", found, view.currentIndex().row());
        }
        std::printf("%-62s %12.1f %12.1f\n", s.what, ours / 3, qts / 3);
    }

    // Paging down, each page drawn at once, through rows of Latin names and through
    // rows of Vietnamese names (whose glyphs the list measures as they come into view).
    platform::ListModel vietnamese;
    for (int p = 0; p < 100000; ++p)
        vietnamese.Append(QStringLiteral("     NGUYỄN VĂN ẤN %1, Trần Thị Ánh").arg(p));
    vietnamese.Flush();
    std::printf("%-62s %12s\n", "one page down, drawn", "list ms");
    for (platform::ListModel* rows : {&model, &vietnamese}) {
        view.setModel(rows);
        view.setFocus();
        view.setCurrentIndex(rows->index(0));
        QCoreApplication::processEvents();
        constexpr int pages = 300;
        const double paging = millisecondsOf([&] {
            for (int page = 0; page < pages; ++page) {
                QTest::keyClick(&view, Qt::Key_PageDown);
                view.viewport()->repaint();
            }
        });
        std::printf("%-62s %12.3f\n", rows == &model ? "through Latin names" : "through Vietnamese names",
                    paging / pages);
    }
    view.setModel(&model);

    QAccessibleInterface* list = QAccessible::queryAccessibleInterface(&view);
    QString last;
    const double reading = millisecondsOf([&] {
        last = list->child(list->childCount() - 2)->text(QAccessible::Name);
    });
    std::printf("an assistive tool reads the last grade row (\"%s\") in %.2f ms\n", qPrintable(last), reading);
    return 0;
}
