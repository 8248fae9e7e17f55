// The one-column list: its compact rows give back every text unchanged, a list
// refilled inside one handler changes on the screen in one step, and its view
// follows the pointer and the keys.
#include "gradesheet/window1.h"
#include "platform/listmodel.h"
#include "platform/rowlistview.h"
#include "support/testsupport.h"

#include <QScrollBar>
#include <QTemporaryDir>
#include <QtTest>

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
};

QTEST_MAIN(TestLists)
#include "tst_lists.moc"
