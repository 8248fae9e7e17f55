// The one-column list: its compact rows give back every text unchanged, a list
// refilled inside one handler changes on the screen in one step, and its view
// follows the pointer and the keys, reads to assistive tools and finds typed rows
// as Qt's own list view does.
#include "gradesheet/window1.h"
#include "platform/bigmemory.h"
#include "platform/listmodel.h"
#include "platform/rowlistview.h"
#include "support/testsupport.h"

#include <QAccessible>
#include <QListView>
#include <QPainter>
#include <QTextLayout>
#include <QScrollBar>
#include <QStringListModel>
#include <QTemporaryDir>
#include <QtTest>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define TESSARY_ASAN 1
#endif

using platform::ListModel;
using platform::RowStore;
using namespace Qt::StringLiterals;

namespace {

// Keeps, for each paint of a list's viewport, the first row and the number of rows
// the view had then.
class PaintLog : public QObject {
public:
    PaintLog(QWidget* viewport, ListModel* model) : m_model(model) { viewport->installEventFilter(this); }
    QStringList paints;

protected:
    bool eventFilter(QObject*, QEvent* event) override
    {
        if (event->type() == QEvent::Paint)
            paints.append(QStringLiteral("%1 of %2 rows")
                              .arg(m_model->data(m_model->index(0), Qt::DisplayRole).toString())
                              .arg(m_model->rowCount()));
        return false;
    }

private:
    ListModel* m_model;
};

// Qt's list view over the same rows, in the same font and size as a list of ours,
// shown beside it: what our list must match.
struct Twin {
    QStringListModel model;
    QListView view;
    Twin(const QStringList& rows, const QWidget* like)
    {
        model.setStringList(rows);
        view.setModel(&model);
        view.setFont(like->font());
        view.setSelectionMode(QAbstractItemView::SingleSelection);
        view.setEditTriggers(QAbstractItemView::NoEditTriggers);
        view.resize(like->size());
        view.show();
    }
};

// Where an image differs from its background, the colour of its top-left pixel.
QRect inkBox(const QImage& image)
{
    const QRgb background = image.pixel(0, 0);
    QRect box;
    for (int y = 0; y < image.height(); ++y)
        for (int x = 0; x < image.width(); ++x)
            if (image.pixel(x, y) != background)
                box |= QRect(x, y, 1, 1);
    return box;
}

// A row's text drawn as a list of ours draws it (its font and colours, the style's
// text margin, at the screen's pixel ratio) on a canvas where nothing cuts it off.
QImage drawnWhole(const QString& text, const QAbstractItemView* view, int width)
{
    const qreal ratio = view->devicePixelRatioF();
    const int height = 8 * view->fontMetrics().height();
    QImage canvas(QSize(width, height) * ratio, QImage::Format_ARGB32_Premultiplied);
    canvas.setDevicePixelRatio(ratio);
    canvas.fill(view->palette().color(QPalette::Base));
    QPainter painter(&canvas);
    painter.setPen(view->palette().color(QPalette::Text));
    QTextLayout layout(text, view->font());
    layout.beginLayout();
    layout.createLine();
    layout.endLayout();
    const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
    layout.draw(&painter, QPointF(margin, height / 2));
    painter.end();
    return canvas.convertToFormat(QImage::Format_ARGB32);
}

} // namespace

class TestLists : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }

    void rowsComeBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        const auto units = [](std::initializer_list<char16_t> u) { return QString(reinterpret_cast<const QChar*>(u.begin()), qsizetype(u.size())); };
        QTest::newRow("empty") << QString();
        QTest::newRow("one blank") << QStringLiteral(" ");
        QTest::newRow("runs of 2, 3, 127, 128 and 16384 blanks")
            << "a" + QString(2, ' ') + "b" + QString(3, ' ') + "c" + QString(127, ' ') + "d" + QString(128, ' ') + "e" + QString(16384, ' ');
        QTest::newRow("only blanks") << QString(300000, ' ');
        QTest::newRow("unit edges") << units({0x00, 0x7F, 0x80, 0xFF, 0x7FF, 0x800, 0xFFFF, 0xFFFE, 0x0C});
        QTest::newRow("pairs and lone surrogates") << units({'x', 0xD83D, 0xDE00, 0xDC00, 'y', 0xD800});
        QTest::newRow("names") << QStringLiteral("     Nguyễn, Zoë Ångström Dvořák 中文");
        // The eight-unit fast path must stop at a blank or a wider unit anywhere in a group.
        QTest::newRow("blank at the end of a group of eight") << QStringLiteral("abcdefg   hijklmnop");
        QTest::newRow("wide unit first in a group") << QStringLiteral("abcdefghéijklmnopq");
        QTest::newRow("longer than a block") << QString(5'000'000, 'x') + QStringLiteral("é  end");
    }
    void rowsComeBackUnchanged()
    {
        QFETCH(QString, text);
        RowStore store;
        store.Append(u"before");
        store.Append(text);
        store.Append(u"after   ");
        QCOMPARE(store.Count(), 3);
        QCOMPARE(store.Text(0), QStringLiteral("before"));
        QVERIFY(store.Text(1) == text);
        QCOMPARE(store.Text(2), QStringLiteral("after   "));
        QVERIFY(store.Text(1, 10) == text.left(10));
        QCOMPARE(store.Text(3), QString());
        QCOMPARE(store.Text(-1), QString());
    }

    // A row built from pieces is stored byte for byte as its joined text would be,
    // whichever way each piece is added: blanks at the ends of pieces join into one
    // run with their neighbours' blanks.
    void rowsBuiltFromPieces_data()
    {
        QTest::addColumn<QStringList>("pieces");
        QTest::newRow("grade row") << QStringList{u"Essay 1       "_s, u"   "_s, u"17"_s, u"         Quiz 2    "_s,
                                                  u"  "_s, u"9.5"_s, u"/   20"_s};
        QTest::newRow("one blank between pieces") << QStringList{u"a"_s, u" "_s, u"b"_s};
        QTest::newRow("two blanks across two pieces") << QStringList{u"a "_s, u" b"_s};
        QTest::newRow("three blanks across three pieces") << QStringList{u"a "_s, u" "_s, u" b"_s};
        QTest::newRow("run longer than one length byte") << QStringList{u"a"_s, QString(100, ' '), QString(100, ' '), u"b"_s};
        QTest::newRow("only blanks") << QStringList{u"  "_s, u""_s, u"   "_s};
        QTest::newRow("empty") << QStringList{u""_s, u""_s};
        QTest::newRow("blanks inside and wider units") << QStringList{u"é  x   y "_s, u" 中"_s, u"\U0001F600  "_s};
        QTest::newRow("larger than the first room") << QStringList{QString(100000, 'x'), u"   "_s, QString(70000, u'é')};
    }
    void rowsBuiltFromPieces()
    {
        QFETCH(QStringList, pieces);
        const QString joined = pieces.join(QString());
        platform::RowBuilder whole;
        whole.Add(joined);
        const std::string expected(whole.Bytes());

        // Every piece as a stored piece, as text, and blank ones as a count of blanks.
        platform::RowBuilder asPieces, asText, asBlanks;
        std::vector<platform::RowPiece> kept;
        for (const QString& piece : pieces)
            kept.emplace_back(piece);
        RowStore store;
        for (int round = 0; round < 2; ++round) { // the second round reuses the builders' room
            asPieces.Clear();
            asText.Clear();
            asBlanks.Clear();
            for (qsizetype i = 0; i < pieces.size(); ++i) {
                asPieces.Add(kept[size_t(i)]);
                asText.Add(pieces[i]);
                if (pieces[i].count(u' ') == pieces[i].size())
                    asBlanks.AddBlanks(pieces[i].size());
                else
                    asBlanks.Add(kept[size_t(i)]);
            }
            QCOMPARE(std::string(asPieces.Bytes()), expected);
            QCOMPARE(std::string(asText.Bytes()), expected);
            QCOMPARE(std::string(asBlanks.Bytes()), expected);
            store.Append(asPieces);
        }
        QCOMPARE(store.Count(), 2);
        QVERIFY(store.Text(0) == joined);
        QVERIFY(store.Text(1) == joined);
    }

    // Finding the first row that begins with a prefix, straight from the stored
    // bytes, agrees with QString::startsWith without case on every row's text.
    void prefixSearchAgreesWithQString_data()
    {
        QTest::addColumn<QString>("prefix");
        QTest::newRow("letter, either case") << u"a"_s;
        QTest::newRow("capital") << u"AN"_s;
        QTest::newRow("accented, either case") << u"é"_s;
        QTest::newRow("Kelvin sign folds to k") << u"k"_s;
        QTest::newRow("long s folds to s") << u"sa"_s;
        QTest::newRow("one blank") << u" "_s;
        QTest::newRow("blanks then a letter") << u"     x"_s;
        QTest::newRow("blanks across a run and past it") << u"  b   c"_s;
        QTest::newRow("supplementary letter, other case") << u"\U00010428"_s;
        QTest::newRow("wide units") << u"中文"_s;
        QTest::newRow("none") << u"zz"_s;
        QTest::newRow("longer than any row") << QString(200, u'a');
    }
    void prefixSearchAgreesWithQString()
    {
        QFETCH(QString, prefix);
        const QStringList rows{u"Banana"_s, u"anna"_s, u"Anton"_s, u"ÉCOLE"_s, u"école"_s, u"\u212Aelvin"_s,
                               u"\u017Fam"_s, u" "_s, u"     x"_s, u"      x"_s, u"  b   c d"_s, u"  b  c"_s,
                               QString(), u"\U00010400 Deseret"_s, u"\xD801"_s, u"中文 row"_s, u"k"_s,
                               QString(150, u'a') + u"b"_s};
        RowStore store;
        for (int round = 0; round < 2000; ++round) // enough rows to fill several blocks
            for (const QString& row : rows)
                store.Append(row);
        const qint64 count = store.Count();
        for (const qint64 from : {qint64(0), qint64(5), qint64(17), count / 2 + 3, count - 1}) {
            qint64 expected = -1;
            for (qint64 k = 0; k < count && expected < 0; ++k) {
                const qint64 row = (from + k) % count;
                if (rows[int(row % rows.size())].startsWith(prefix, Qt::CaseInsensitive))
                    expected = row;
            }
            QCOMPARE(store.FindPrefix(prefix, from, count), expected);
        }
        // Only the rows up to the count given are searched.
        const qint64 firstK = 5;
        if (prefix == u"k"_s) {
            QCOMPARE(store.FindPrefix(prefix, 0, firstK), qint64(-1));
            QCOMPARE(store.FindPrefix(prefix, 0, firstK + 1), firstK);
        }
    }

    // Many rows fill many blocks; every row stays where it was put.
    void manyRowsAcrossBlocks()
    {
        RowStore store;
        const int rows = 300000;
        for (int i = 0; i < rows; ++i)
            store.Append(QStringLiteral("Row %1%2/Ü").arg(i).arg(QString(i % 40, ' ')));
        QCOMPARE(store.Count(), rows);
        for (int i = 0; i < rows; i += 997)
            QCOMPARE(store.Text(i), QStringLiteral("Row %1%2/Ü").arg(i).arg(QString(i % 40, ' ')));
        QCOMPARE(store.Text(rows - 1), QStringLiteral("Row %1%2/Ü").arg(rows - 1).arg(QString((rows - 1) % 40, ' ')));
        store.Clear();
        QCOMPARE(store.Count(), 0);
        store.Append(u"again");
        QCOMPARE(store.Text(0), QStringLiteral("again"));
    }

    // Cleared, the list is empty at once, while its view shows the old rows until the
    // new ones fill a screen or the work is over.
    void clearWaitsForTheNextRows()
    {
        ListModel model;
        for (int i = 0; i < 5000; ++i)
            model.Append(QStringLiteral("old %1").arg(i));
        model.Flush();
        QCOMPARE(model.rowCount(), 5000);

        model.Clear();
        QCOMPARE(model.Count(), 0);
        QCOMPARE(model.At(0), QString());
        model.Append(u"new 0");
        ListModel::FlushProgress();
        QCOMPARE(model.rowCount(), 5000);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("old 0"));
        QCOMPARE(model.FindShownRow(u"OLD 4999", 0), 4999); // typing searches what is shown
        QCOMPARE(model.FindShownRow(u"new", 0), -1);
        for (int i = 1; i < 1000; ++i)
            model.Append(QStringLiteral("new %1").arg(i));
        ListModel::FlushProgress();
        QCOMPARE(model.rowCount(), 1000);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("new 0"));

        // A short list shown whole at the end of the handler.
        model.Clear();
        model.Append(u"last");
        ListModel::FlushProgress();
        QCOMPARE(model.rowCount(), 1000);
        ListModel::FlushAll();
        QCOMPARE(model.rowCount(), 1);
        QCOMPARE(model.data(model.index(0), Qt::DisplayRole).toString(), QStringLiteral("last"));
    }

    // A keystroke in a width field on a sheet big enough that the rebuild yields many
    // times: the output list is painted once, with a screenful of the new rows at least.
    void keystrokeRepaintsTheOutputOnce()
    {
        QTemporaryDir dir;
        QByteArray sheet = "Name";
        for (int c = 1; c <= 20; ++c)
            sheet += "\tHW" + QByteArray::number(c);
        sheet += '\n';
        for (int p = 0; p <= 60000; ++p) {
            sheet += "Person " + QByteArray::number(p);
            for (int c = 1; c <= 20; ++c)
                sheet += '\t' + QByteArray::number((p + c) % 100);
            sheet += '\n';
        }
        const QString path = dir.filePath(QStringLiteral("big.tsv"));
        QFile file(path);
        QVERIFY(file.open(QIODevice::WriteOnly));
        file.write(sheet);
        file.close();

        Window1* w = Window1::Instance();
        w->Show();
        testsupport::AnswerOpen(path);
        QTest::mouseClick(w->PushButtonOpen()->Widget(), Qt::LeftButton);
        QVERIFY(testsupport::Messages().isEmpty());
        QTRY_COMPARE(w->ListBox2()->RowCount(), 60001 * 12);
        QCoreApplication::processEvents();

        ListModel* model = w->ListBox2()->Model();
        PaintLog log(w->ListBox2()->View()->viewport(), model);
        QWidget* field = w->EditField2()->Widget();
        field->setFocus();
        QTest::keyClick(field, Qt::Key_End);
        QTest::keyClick(field, Qt::Key_Backspace); // "20" becomes "2"
        QCOMPARE(w->EditField2()->Text(), QStringLiteral("2"));
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
        QCOMPARE(log.paints.size(), 1);
        const QStringList painted = log.paints.first().split(QStringLiteral(" of "));
        QCOMPARE(painted.first(), QStringLiteral("     Person 0"));
        QVERIFY2(painted.last().section(' ', 0, 0).toLongLong() >= 1000, qPrintable(log.paints.first()));
        QCOMPARE(model->rowCount(), 60001 * 12);
        QVERIFY(w->ListBox2()->CellTextAt(1, 0).startsWith(QStringLiteral("HW    1/1        HW11 ")));
    }

    // The view finds rows from their number: a click selects the row under the
    // pointer, End goes to the last row and scrolls it into sight.
    void viewFollowsPointerAndKeys()
    {
        Window1* w = Window1::Instance();
        platform::ListBox* list = w->ListBox1();
        platform::RowListView* view = list->View();
        w->Show();
        QTRY_VERIFY(view->isVisible());
        const qint64 rows = list->RowCount();
        QVERIFY(rows > 1000);
        const QRect third = view->visualRect(view->model()->index(2, 0));
        QVERIFY(third.height() > 0);
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, third.center());
        QCOMPARE(view->currentIndex().row(), 2);
        QVERIFY(view->selectionModel()->isSelected(view->model()->index(2, 0)));

        QTest::keyClick(view, Qt::Key_Down);
        QCOMPARE(view->currentIndex().row(), 3);
        QTest::keyClick(view, Qt::Key_End);
        QCOMPARE(view->currentIndex().row(), int(rows - 1));
        const QRect last = view->visualRect(view->currentIndex());
        QVERIFY(view->viewport()->rect().contains(last));
        QCOMPARE(view->indexAt(last.center()).row(), int(rows - 1));
        QCOMPARE(view->verticalScrollBar()->maximum(), view->verticalScrollBar()->value());
        QTest::keyClick(view, Qt::Key_Home);
        QCOMPARE(view->currentIndex().row(), 0);
        QCOMPARE(view->verticalScrollBar()->value(), 0);
    }

    // An assistive tool reads the list as it reads Qt's list view of the same rows: a
    // list, an item a row with its text, the current row focused after keys move it;
    // rows read after the list is refilled are the new ones.
    void readsToAssistiveToolsAsQtsListView()
    {
        const QStringList lines{u"Name\tHW1"_s, u"Nguyễn, Thị\t17"_s, u"Zoë\t9.5"_s, u"Max\t20"_s};
        platform::RowListView* view = openIntoInputList(lines);
        Twin twin(lines, view);
        QAccessibleInterface* ours = QAccessible::queryAccessibleInterface(view);
        QAccessibleInterface* qts = QAccessible::queryAccessibleInterface(&twin.view);
        QVERIFY(ours && qts);
        QCOMPARE(ours->role(), QAccessible::List);
        QCOMPARE(ours->role(), qts->role());
        QCOMPARE(ours->childCount(), lines.size());
        QCOMPARE(ours->childCount(), qts->childCount());
        QVERIFY(ours->tableInterface());
        QCOMPARE(ours->tableInterface()->rowCount(), lines.size());
        for (int i = 0; i < lines.size(); ++i) {
            QAccessibleInterface* row = ours->child(i);
            QVERIFY(row);
            QCOMPARE(row->role(), qts->child(i)->role());
            QCOMPARE(row->text(QAccessible::Name), lines[i]);
            QCOMPARE(row->parent(), ours);
            QCOMPARE(ours->indexOfChild(row), i);
            QCOMPARE(ours->child(i), row); // asked again, the same row
            const QRect place = row->rect();
            QCOMPARE(ours->childAt(place.center().x(), place.center().y()), row);
        }
        QVERIFY(!ours->child(lines.size()));

        // A click on the third row in both, then Down: the fourth row is current,
        // focused and selected in both.
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(&twin.view), static_cast<QAbstractItemView*>(view)}) {
            QApplication::setActiveWindow(v->window());
            v->setFocus();
            QTRY_VERIFY(v->hasFocus());
            QTest::mouseClick(v->viewport(), Qt::LeftButton, {}, v->visualRect(v->model()->index(2, 0)).center());
            QTest::keyClick(v, Qt::Key_Down);
        }
        QAccessibleInterface* focused = ours->focusChild();
        QVERIFY(focused);
        QCOMPARE(focused->text(QAccessible::Name), qts->focusChild()->text(QAccessible::Name));
        QCOMPARE(ours->indexOfChild(focused), 3);
        for (int i = 0; i < lines.size(); ++i) {
            const QAccessible::State mine = ours->child(i)->state(), theirs = qts->child(i)->state();
            QCOMPARE(mine.focused, theirs.focused);
            QCOMPARE(mine.selected, theirs.selected);
            QCOMPARE(mine.selectable, theirs.selectable);
            QCOMPARE(mine.invisible, theirs.invisible);
        }
        QVERIFY(ours->child(3)->state().focused && ours->child(3)->state().selected);
        QCOMPARE(ours->tableInterface()->selectedRows(), QList<int>{3});

        // Another sheet: the rows read are the new ones.
        openIntoInputList({u"Only\tone"_s});
        QCOMPARE(ours->childCount(), 1);
        QCOMPARE(ours->child(0)->text(QAccessible::Name), u"Only\tone"_s);
    }

    // Every mark of every row is drawn whole: each row as the list draws it holds
    // the same ink as its text drawn where nothing cuts it off, marks stacked on
    // capitals from a fallback font included, even when the first row has none. CTest
    // runs this at a scale factor of 2 and at 144 dpi too. A row too long for the list
    // ends in "…" as it does in Qt's list view.
    void rowsShowEveryMarkAndLongRowsEndInEllipsis()
    {
        const QStringList lines{u"plain"_s, u"NGUYỄN VĂN ẤN"_s, u"Ễ Ỗ Ữ ẤẦẨẪẬ"_s, u"Nguyễn Thị Ánh, Ångström"_s,
                                u"ẤẦẨẪẬẮẰẲẴẶẾỀỂỄỆỐỒỔỖỘỚỜỞỠỢỨỪỬỮỰ"_s, u"Long "_s + QString(300, u'x') + u" end"_s};
        platform::RowListView* view = openIntoInputList(lines);
        QCoreApplication::processEvents();
        const int height = view->visualRect(view->model()->index(0, 0)).height();
        for (int i = 0; i < lines.size() - 1; ++i) {
            const QRect row = view->visualRect(view->model()->index(i, 0));
            QCOMPARE(row.height(), height); // one height for all rows
            const QImage drawn = view->viewport()->grab(row).toImage().convertToFormat(QImage::Format_ARGB32);
            const QImage whole = drawnWhole(lines[i], view, row.width());
            const QRect drawnInk = inkBox(drawn), wholeInk = inkBox(whole);
            QVERIFY2(drawnInk.size() == wholeInk.size(),
                     qPrintable(u"row %1: ink %2 x %3 drawn, %4 x %5 whole"_s.arg(i)
                                    .arg(drawnInk.width()).arg(drawnInk.height())
                                    .arg(wholeInk.width()).arg(wholeInk.height())));
            QCOMPARE(drawn.copy(drawnInk), whole.copy(wholeInk));
        }

        // The long row looks as the same row cut to what fits and ended with "…".
        const QString& longLine = lines.last();
        view = openIntoInputList({longLine, longLine});
        QCoreApplication::processEvents();
        const QRect area = view->visualRect(view->model()->index(0, 0));
        const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
        const QString fitted = view->fontMetrics().elidedText(longLine, Qt::ElideRight, area.width() - 2 * margin);
        QVERIFY(fitted.endsWith(u"…"_s) && fitted.size() > 10);
        view = openIntoInputList({longLine, fitted});
        QCoreApplication::processEvents();
        const QImage longRow = view->viewport()->grab(view->visualRect(view->model()->index(0, 0))).toImage();
        QCOMPARE(longRow, view->viewport()->grab(view->visualRect(view->model()->index(1, 0))).toImage());
    }

    // A row far down the list whose marks stand higher than any letter the list
    // measured before is drawn whole when a key brings it into view, and stays in view.
    void rowBroughtIntoViewShowsEveryMark()
    {
        ListModel model;
        for (int i = 0; i < 60; ++i)
            model.Append(u"plain row %1"_s.arg(i));
        // Marks stacked on marks, as a face that stacks them draws them.
        const QString stacked = u"A\u0303\u0303\u0303\u0303\u0303 e\u0301\u0301\u0301\u0301 NGUYỄN"_s;
        model.Append(stacked);
        model.Flush();
        platform::RowListView view;
        QFont font(u"DejaVu Sans"_s);
        font.setPixelSize(12);
        view.setFont(font);
        view.setModel(&model);
        view.resize(300, 120);
        view.show();
        QVERIFY(QTest::qWaitForWindowExposed(&view));
        view.setFocus();
        QTest::keyClick(&view, Qt::Key_End);
        QCoreApplication::processEvents();
        QCOMPARE(view.currentIndex().row(), 60);
        // Drawn as a row that is neither selected nor focused, to compare its ink.
        view.clearFocus();
        view.selectionModel()->clearSelection();
        QCoreApplication::processEvents();
        const QRect row = view.visualRect(model.index(60));
        QVERIFY(view.viewport()->rect().contains(row));
        const QImage drawn = view.viewport()->grab(row).toImage().convertToFormat(QImage::Format_ARGB32);
        const QImage whole = drawnWhole(stacked, &view, row.width());
        const QRect drawnInk = inkBox(drawn), wholeInk = inkBox(whole);
        QCOMPARE(drawnInk.size(), wholeInk.size());
        QCOMPARE(drawn.copy(drawnInk), whole.copy(wholeInk));
    }

    // Letters typed into a list find rows as Qt's list view finds them in the same
    // rows: either case, one prefix while letters follow quickly, a new search after
    // the pause, the same letter again stepping on, wrapping to the top.
    void typingFindsRowsAsQtsListView_data()
    {
        QTest::addColumn<QStringList>("typed"); // each entry typed quickly; a pause between entries
        QTest::newRow("one letter, then on") << QStringList{u"b"_s, u"b"_s, u"b"_s};
        QTest::newRow("prefix across letters") << QStringList{u"an"_s, u"ant"_s};
        QTest::newRow("same letter steps through") << QStringList{u"aaaa"_s};
        QTest::newRow("accents either case") << QStringList{u"É"_s, u"é"_s};
        QTest::newRow("blanks and indented rows") << QStringList{u"     p"_s, u"  hw"_s};
        QTest::newRow("no such row keeps the current one") << QStringList{u"q"_s, u"zq"_s};
        QTest::newRow("wraps around") << QStringList{u"m"_s, u"b"_s, u"b"_s};
    }
    void typingFindsRowsAsQtsListView()
    {
        QFETCH(QStringList, typed);
        QStringList lines{u"Anna"_s, u"banana"_s, u"Anton"_s, u"aardvark"_s, u"Émile"_s, u"éclair"_s,
                          u"     Person 0"_s, u"  HW 1   17"_s, u"Bob"_s, u"zebra"_s, u"Max"_s, u"bee"_s};
        // Rows enough to lie in several blocks of the store.
        for (int i = 0; i < 20000; ++i)
            lines.append(u"filler %1 row of some length"_s.arg(i));
        lines.append(u"Zq last"_s);
        platform::RowListView* view = openIntoInputList(lines);
        Twin twin(lines, view);
        twin.view.setUniformItemSizes(true);
        const int pause = QApplication::keyboardInputInterval() + 100;
        for (QAbstractItemView* v : {static_cast<QAbstractItemView*>(view), static_cast<QAbstractItemView*>(&twin.view)}) {
            v->setFocus();
            v->setCurrentIndex(v->model()->index(1, 0)); // "banana"
        }
        QTest::qWait(pause);
        for (const QString& letters : typed) {
            for (QWidget* v : {static_cast<QWidget*>(view), static_cast<QWidget*>(&twin.view)}) {
                for (const QChar c : letters) // as the keyboard sends them, accented letters too
                    QTest::sendKeyEvent(QTest::Click, v, Qt::Key(QChar(c.toUpper()).unicode()), QString(c), {});
            }
            QCOMPARE(view->currentIndex().row(), twin.view.currentIndex().row());
            QTest::qWait(pause);
        }
        QCOMPARE(view->selectionModel()->selectedIndexes(), QModelIndexList{view->currentIndex()});
    }

    // Typing searches the stored rows without asking the model for each row's text:
    // a letter that no row begins with reads no more rows than the list shows.
    void typingReadsNoRowTexts()
    {
        struct CountingModel : ListModel {
            mutable int reads = 0;
            QVariant data(const QModelIndex& index, int role) const override
            {
                ++reads;
                return ListModel::data(index, role);
            }
        } model;
        for (int i = 0; i < 20000; ++i)
            model.Append(u"row %1"_s.arg(i));
        model.Flush();
        platform::RowListView view;
        view.setModel(&model);
        view.resize(300, 200);
        view.show();
        QCoreApplication::processEvents();
        view.setCurrentIndex(model.index(0));
        QCoreApplication::processEvents();
        model.reads = 0;
        QTest::keyClick(&view, Qt::Key_R);
        QCOMPARE(view.currentIndex().row(), 1); // a new search starts below the current row
        QTest::keyClick(&view, Qt::Key_Q); // "rq": no row, the current one stays
        QCOMPARE(view.currentIndex().row(), 1);
        QVERIFY2(model.reads < 100, qPrintable(QString::number(model.reads)));
    }

    // Under AddressSanitizer the big arrays come from its heap, so a read past their
    // end is caught as for any other array.
    void bigArraysAreGuardedUnderTheSanitizer()
    {
#ifdef TESSARY_ASAN
        for (const std::size_t bytes : {std::size_t(100), std::size_t(64) << 20}) {
            auto* memory = static_cast<char*>(platform::AllocateBig(bytes));
            QVERIFY(!__asan_address_is_poisoned(memory + bytes - 1));
            QVERIFY(__asan_address_is_poisoned(memory + bytes));
            platform::FreeBig(memory, bytes);
        }
#else
        QSKIP("an AddressSanitizer build checks this");
#endif
    }

private:
    // Opens a sheet of these lines with the Open button; its lines fill the input list.
    platform::RowListView* openIntoInputList(const QStringList& lines)
    {
        const QString path = m_dir.filePath(u"sheet%1.tsv"_s.arg(++m_sheets));
        QFile file(path);
        if (!file.open(QIODevice::WriteOnly))
            return nullptr;
        file.write(lines.join(u'\n').toUtf8());
        file.close();
        Window1* w = Window1::Instance();
        w->Show();
        testsupport::AnswerOpen(path);
        QTest::mouseClick(w->PushButtonOpen()->Widget(), Qt::LeftButton);
        QCoreApplication::processEvents();
        platform::RowListView* view = w->ListBox1()->View();
        view->setCurrentIndex({});
        return view;
    }

    QTemporaryDir m_dir;
    int m_sheets = 0;
};

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
