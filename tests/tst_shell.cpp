/*
 * Qt Test suite that drives the application's shell: the shared menu bar, the registered file
 * types, the main window's design and resize rule, accessibility, keyboard and mouse routing, and
 * error reporting. initTestCase installs the dialog seams and then starts the application once.
 * Before each test, init clears the recorded messages; after it, cleanup closes every window, so
 * the next call to Window1::Instance builds a fresh window from its design. The
 * anonymous-namespace helpers send input through native window handles, as the window system
 * would, so focus, hit testing and shortcut routing are all exercised rather than bypassed.
 */
#include "app/app.h"
#include "app/filetypes.h"
#include "app/menu.h"
#include "app/module1.h"
#include "gradesheet/window1.h"
#include "platform/application.h"
#include "platform/controls.h"
#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/system.h"
#include "support/testsupport.h"
#include "update/windowdownload.h"

#include <QAccessible>
#include <QAction>
#include <QCheckBox>
#include <QLineEdit>
#include <QApplication>
#include <QListView>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QTextEdit>
#include <QtTest>

using namespace platform;

namespace {
// Lock masks as the design table states them, compared against LockFlags() in controlDesign.
const int kTopLeft = LockLeft | LockTop;
const int kTopRight = LockTop | LockRight;

// As missingMemberIsNilObjectError shows, Find throws NilObjectError when the name is absent or
// names another type, so a wrong name in a table fails the row instead of yielding null.
Control* controlOf(Window1* w, const QString& name) { return w->Find<Control>(name); }

// Looks up the open main window without creating one: it is null once the window has closed,
// unlike Window1::Instance, which builds a window when needed.
Window1* openMainWindow()
{
    return static_cast<Window1*>(Window::OpenInstance(QStringLiteral("Window1.Window1")));
}

// The update window, made with the network reported missing, so its check is quick.
WindowDownload* offlineUpdateWindow()
{
    // The network check is swapped for one that reports no connection while the menu handler runs,
    // then put back before the window is looked up, so later code sees the real check again.
    auto& system = platform::System();
    const auto before = system.hasNetworkConnection;
    system.hasNetworkConnection = [] { return false; };
    App::Instance()->InvokeMenuHandler(QStringLiteral("Checkforupdates"));
    system.hasNetworkConnection = before;
    // The handler is expected to have opened the update window; the result is null if it did not,
    // which callers catch with QVERIFY.
    return static_cast<WindowDownload*>(Window::OpenInstance(QStringLiteral("WindowDownload.WindowDownload")));
}

// A key pressed in a window as the window system delivers it: to the window's focus.
bool pressIn(Window* w, Qt::Key key, Qt::KeyboardModifiers modifiers = Qt::ControlModifier)
{
    // A key sent to a window handle goes to the focus of the active window, so the window is
    // activated first; false is returned when it never becomes active, so no key lands elsewhere.
    // With the default Control modifier, Qt::Key_N is the Ctrl+N menu shortcut.
    QWidget* native = w->NativeWindow();
    native->activateWindow();
    if (!QTest::qWaitForWindowActive(native))
        return false;
    QTest::keyClick(native->windowHandle(), key, modifiers);
    return true;
}

// File > an item, with the mouse in the window's menu bar, as a person chooses it.
bool chooseFromFileMenu(Window* w, const QString& itemText)
{
    // Returns false when there is no menu bar, when the File popup never shows, or when no item's
    // text matches exactly, including the trailing dots of "Check for updates...".
    auto* bar = w->NativeWindow()->findChild<QMenuBar*>();
    if (!bar)
        return false;
    // The first action of the bar is the File title; its centre is mapped from bar coordinates to
    // window coordinates so the click goes through the window handle.
    QAction* title = bar->actions().value(0);
    QTest::mouseClick(w->NativeWindow()->windowHandle(), Qt::LeftButton, {},
                      bar->mapTo(w->NativeWindow(), bar->actionGeometry(title).center()));
    QMenu* menu = title->menu();
    // The popup opens asynchronously, so the item's geometry is only read once the menu is
    // visible.
    if (!QTest::qWaitFor([menu] { return menu->isVisible(); }))
        return false;
    for (QAction* item : menu->actions())
        if (item->text() == itemText) {
            QTest::mouseClick(menu->windowHandle(), Qt::LeftButton, {}, menu->actionGeometry(item).center());
            return true;
        }
    return false;
}

// A click at a point of the window's content, hit-tested as the window system does.
void clickAt(Window* w, QPoint contentPoint)
{
    // The point is given in content coordinates and mapped to native window coordinates, so Qt
    // picks the widget under it; where frames overlap, stacking decides which widget gets the
    // click.
    const QPoint inWindow = w->Content()->mapTo(w->NativeWindow(), contentPoint);
    QTest::mouseClick(w->NativeWindow()->windowHandle(), Qt::LeftButton, {}, inWindow);
}
} // namespace

// Test functions run in declaration order; the data-driven ones pair a _data slot that builds rows
// with a slot that fetches them by column name.
class TestShell : public QObject {
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The seams go in before the application starts, so no real dialog opens at any point,
        // startup included.
        testsupport::InstallDialogSeams();
        testsupport::StartApplication();
    }
    // Messages records each message shown; clearing it lets tests count from zero, as
    // handlerErrorReachesMessageAndAppGoesOn does.
    void init() { testsupport::Messages().clear(); }
    // Closing every window keeps resizes, shown buttons and typed text from carrying over into the
    // next test's window.
    void cleanup() { testsupport::CloseAllWindows(); }

    void globalsAfterOpening()
    {
        // CR is a single newline character, and psettings starts empty once the application has
        // opened.
        QCOMPARE(Module1::CR, QStringLiteral("\n"));
        QCOMPARE(Module1::appname, QStringLiteral("Tessary.app"));
        QVERIFY(Module1::psettings.isEmpty());
    }

    void menuTree_data()
    {
        // One row per File menu item: its position, name, text, shortcut text, the key sequence
        // bound to its action, and whether it is the quit item.
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("shortcut");
        QTest::addColumn<QKeySequence>("keys");
        QTest::addColumn<bool>("quit");
        // On macOS Qt::CTRL is the Command key, so the text "Cmd+N" and Qt::CTRL | Qt::Key_N name
        // the same keys.
        QTest::newRow("show") << 0 << "FileNew" << "Show Window" << "Cmd+N" << QKeySequence(Qt::CTRL | Qt::Key_N) << false;
        QTest::newRow("open") << 1 << "FileOpen" << "Open tab-text file" << "Cmd+O"
                              << QKeySequence(Qt::CTRL | Qt::Key_O) << false;
        // Check for updates has no shortcut: both its text and its key sequence are empty.
        QTest::newRow("update") << 2 << "Checkforupdates" << "Check for updates..." << "" << QKeySequence() << false;
        QTest::newRow("quit") << 3 << "FileQuit" << "Quit" << "Cmd+Q" << QKeySequence(Qt::CTRL | Qt::Key_Q) << true;
    }
    void menuTree()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, text);
        QFETCH(QString, shortcut);
        QFETCH(QKeySequence, keys);
        QFETCH(bool, quit);
        Menu* bar = Menu::Instance();
        // The bar holds only File. File itself has no shortcut, does not auto-enable and has four
        // children; each child auto-enables and has no submenu.
        QCOMPARE(bar->Count(), 1);
        MenuItem* file = bar->Item(0);
        QCOMPARE(file->Name(), QStringLiteral("MenuFile"));
        QCOMPARE(file->Text(), QStringLiteral("File"));
        QCOMPARE(file->Shortcut(), QString());
        QVERIFY(!file->AutoEnable());
        QCOMPARE(file->Count(), 4);
        MenuItem* item = file->Item(index);
        QCOMPARE(item->Name(), name);
        QCOMPARE(item->Text(), text);
        QCOMPARE(item->Shortcut(), shortcut);
        QCOMPARE(item->Action()->shortcut(), keys);
        QCOMPARE(item->IsQuitItem(), quit);
        QVERIFY(item->Visible());
        QVERIFY(item->AutoEnable());
        QCOMPARE(item->Count(), 0);
    }

    // Menu::Instance returns one object, which the application and every main window use as their
    // menu bar.
    void oneMenuBarShared()
    {
        Menu* first = Menu::Instance();
        QCOMPARE(Menu::Instance(), first);
        QCOMPARE(App::Instance()->GetMenuBar(), first);
        Window1* w = Window1::Instance();
        QCOMPARE(w->GetMenuBar(), first);
        QCOMPARE(w->FileQuit(), dynamic_cast<QuitMenuItem*>(first->FindItem(QStringLiteral("FileQuit"))));
        QCOMPARE(w->FileOpen()->Text(), QStringLiteral("Open tab-text file"));
        QCOMPARE(w->MenuFile()->Text(), QStringLiteral("File"));
        // A second main window still shows the one tree, built once.
        testsupport::CloseAllWindows();
        QCOMPARE(Window1::Instance()->GetMenuBar(), first);
        QCOMPARE(first->Item(0)->Count(), 4);
    }

    void handlersRegisteredInOrder()
    {
        // The names appear in registration order; FileQuit is absent, so invoking it by name
        // returns false.
        QCOMPARE(App::Instance()->MenuHandlerNames(),
                 (QStringList{"FileOpen", "Checkforupdates", "FileNew"}));
        QVERIFY(!App::Instance()->InvokeMenuHandler(QStringLiteral("FileQuit")));
        QVERIFY(!App::Instance()->FileNew_Action());
        QVERIFY(!App::Instance()->FileOpen_Action()); // chooser cancelled
    }

    void singleMainWindow()
    {
        Window1* w = Window1::Instance();
        // Repeated Instance calls and the FileNew action must all reuse the open window; one
        // visible top-level widget with the main title confirms that no second copy appears.
        for (int i = 0; i < 5; ++i)
            QCOMPARE(Window1::Instance(), w);
        Menu::Instance()->FindItem(QStringLiteral("FileNew"))->Action()->trigger();
        QCOMPARE(Window1::Instance(), w);
        const auto tops = QApplication::topLevelWidgets();
        QCOMPARE(std::count_if(tops.begin(), tops.end(),
                               [](QWidget* t) { return t->isVisible() && t->windowTitle() == "Tessary"; }),
                 1);
    }

    void freshWindowAfterClose()
    {
        Window1* w = Window1::Instance();
        // Every change here departs from the design: rows in both lists, a shown Print button, "3"
        // people per page, the check box cleared, and person set to 7.
        w->ListBox1()->AddRow(QStringLiteral("old line"));
        w->ListBox2()->AddRow(QStringLiteral("old output"));
        w->PushButtonPrint()->SetVisible(true);
        w->EditField4()->SetText(QStringLiteral("3"));
        w->CheckBox1()->SetValue(false);
        w->person = 7;
        w->Close();
        // After Close, no main window is open at all, so the next one must be built from scratch.
        QVERIFY(!Window::OpenInstance(QStringLiteral("Window1.Window1")));
        // "Show Window" makes it again.
        Menu::Instance()->FindItem(QStringLiteral("FileNew"))->Action()->trigger();
        Window1* again = Window1::Instance();
        QVERIFY(again->Visible());
        QCOMPARE(again->ListBox1()->RowCount(), 0);
        QCOMPARE(again->ListBox2()->RowCount(), 0);
        QVERIFY(!again->PushButtonPrint()->Visible());
        // The rebuilt window shows design values only: "1" per page, the check box checked, and
        // person and nxmax at zero.
        QCOMPARE(again->EditField4()->Text(), QStringLiteral("1"));
        QVERIFY(again->CheckBox1()->Value());
        QCOMPARE(again->person, 0);
        QCOMPARE(again->nxmax, 0);
    }

    void openMenuMakesWindowFirst()
    {
        // With no window open and the chooser answering with no file, FileOpen still leaves a
        // visible main window whose input list is empty.
        testsupport::CloseAllWindows();
        testsupport::AnswerOpen(std::nullopt);
        Menu::Instance()->FindItem(QStringLiteral("FileOpen"))->Action()->trigger();
        auto* w = static_cast<Window1*>(Window::OpenInstance(QStringLiteral("Window1.Window1")));
        QVERIFY(w);
        QVERIFY(w->Visible());
        QCOMPARE(w->ListBox1()->RowCount(), 0);
    }

    void openChooserOffersTheTypes()
    {
        // GetOpenFile takes type names separated by semicolons; the seam answers with an empty
        // optional here, and LastOpenFilters records the filters it was offered.
        QCOMPARE(GetOpenFile(QStringLiteral("text/tab-separated-values; text/comma-separated-values; text/plain")),
                 std::optional<QString>());
        // The combined first filter lists each pattern once: *.tsv *.txt *.csv, then the
        // plain-text list with its last six characters, " *.txt", removed because *.txt is already
        // listed. Each type then gets its own filter.
        const QString plain = "*.asc *.ascii *.bas *.c *.class *.cp *.cpp *.h *.hp *.hpp *.i3 *.java *.m2 *.m3 "
                              "*.mak *.text *.txt";
        QCOMPARE(testsupport::LastOpenFilters(),
                 (QStringList{"Grade sheets (*.tsv *.txt *.csv " + plain.mid(0, plain.size() - 6) + ")",
                              "text/tab-separated-values (*.tsv *.txt)",
                              "text/comma-separated-values (*.csv *.txt)", "text/plain (" + plain + ")"}));
    }

    void fileTypes_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("extensions");
        QTest::addColumn<QString>("creator");
        QTest::addColumn<QString>("conformsTo");
        // Extensions are kept exactly as stored, including the space after the comma type's
        // semicolon; the chooser filter still reads "*.csv *.txt", so the pattern is trimmed when
        // the filter is built.
        QTest::newRow("tab") << 0 << "text/tab-separated-values" << ".tsv;.txt" << "XCEL" << "public.text";
        QTest::newRow("comma") << 1 << "text/comma-separated-values" << ".csv; .txt" << "" << "public.text";
        QTest::newRow("plain") << 2 << "text/plain"
                               << ".asc;.ascii;.bas;.c;.class;.cp;.cpp;.h;.hp;.hpp;.i3;.java;.m2;.m3;.mak;.text;.txt"
                               << "" << "public.data, public.content";
    }
    void fileTypes()
    {
        QFETCH(int, index);
        QFETCH(QString, name);
        QFETCH(QString, extensions);
        QFETCH(QString, creator);
        QFETCH(QString, conformsTo);
        // Each type must be one object reached three ways: by list index, through its named
        // accessor and in the registry, all at the same position.
        QCOMPARE(FileTypes::pAllFileTypes.size(), 3);
        const FileType* t = FileTypes::pAllFileTypes.at(index);
        const FileType* viaAccessor[] = {FileTypes::TextTabSeparatedValues(), FileTypes::TextCommaSeparatedValues(),
                                         FileTypes::Text()};
        QCOMPARE(viaAccessor[index], t);
        QCOMPARE(FileTypeRegistry::Registered().at(index), t);
        QCOMPARE(t->Name, name);
        QCOMPARE(t->Extensions, extensions);
        // Every type shares the "TEXT" Mac type, the public.text UTI, an empty MIME type, and the
        // Imported and Registered flags.
        QCOMPARE(t->MacType, QStringLiteral("TEXT"));
        QCOMPARE(t->MacCreator, creator);
        QCOMPARE(t->MIMEType, QString());
        QVERIFY(t->Imported);
        QCOMPARE(t->ConformsTo, conformsTo);
        QCOMPARE(t->UTI, QStringLiteral("public.text"));
        QVERIFY(t->Registered);
    }

    void fileTypesEmptyBeforeInitialize()
    {
        // After Reset, the accessors return null and both lists are empty. Initialize must then
        // run again, or later tests would find no types.
        FileTypes::Reset();
        QVERIFY(!FileTypes::TextTabSeparatedValues());
        QVERIFY(!FileTypes::Text());
        QVERIFY(FileTypes::pAllFileTypes.isEmpty());
        QVERIFY(FileTypeRegistry::Registered().isEmpty());
        FileTypes::Initialize();
        QCOMPARE(FileTypes::pAllFileTypes.size(), 3);
    }

    void windowDesign()
    {
        // The handler counter stays unchanged across Instance, so building the window from its
        // design fires no control event handlers.
        const qint64 handlersBefore = Control::HandlerCalls();
        Window1* w = Window1::Instance();
        QCOMPARE(Control::HandlerCalls(), handlersBefore);
        QCOMPARE(w->Width(), 640);
        QCOMPARE(w->Height(), 600);
        QCOMPARE(w->Title(), QStringLiteral("Tessary"));
        QCOMPARE(w->Settings().MinimumWidth, 64);
        QCOMPARE(w->Settings().MinimumHeight, 64);
        QCOMPARE(w->Settings().MaximumWidth, 32000);
        QCOMPARE(w->Settings().MaximumHeight, 32000);
        QVERIFY(w->Settings().Resizeable);
        QVERIFY(!w->Settings().FullScreenButton);
        // HasBackgroundColor is off, yet BackgroundColor still reports white.
        QVERIFY(!w->Settings().HasBackgroundColor);
        QCOMPARE(w->BackgroundColor(), QColor(255, 255, 255));
        const Qt::WindowFlags flags = w->NativeWindow()->windowFlags();
        QVERIFY(flags & Qt::WindowCloseButtonHint);
        QVERIFY(flags & Qt::WindowMinimizeButtonHint);
        QVERIFY(flags & Qt::WindowMaximizeButtonHint);
        // The window can close, minimise and maximise, but has no full-screen button, as the
        // settings say.
        QVERIFY(!(flags & Qt::WindowFullscreenButtonHint));
        QVERIFY(w->Visible());
        // Members are listed in design order, which differs from tab order; the design table gives
        // CheckBox1 tab 6 although it comes later in this list.
        QCOMPARE(w->MemberNames(),
                 (QStringList{"PushButtonOpen", "StaticText1", "ListBox1", "ListBox2", "StaticText2", "StaticText3",
                              "PushButtonPrint", "EditField1", "PushButtonSave", "EditField2", "StaticText4",
                              "EditField3", "CheckBox1", "StaticText5", "EditField4", "Label1"}));
    }

    void controlDesign_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QRect>("frame");
        QTest::addColumn<int>("locks");
        QTest::addColumn<int>("tabOrder");
        QTest::addColumn<bool>("visible");
        QTest::addColumn<QString>("font");
        QTest::addColumn<bool>("bold");
        QTest::addColumn<QString>("text");
        // The help text belongs to StaticText1; as its frame is only 358 wide, it wraps over
        // several lines (Multiline in controlColours).
        const QString help = "This program takes a tab or comma delimited Excel TEXT file where the first row is "
                             "column headings and subsequent rows contain a name and grades for each person, and "
                             "produces a page for each person with their assignment grades.";
        const QString sys = QStringLiteral("System");
        // Each row's name serves both as the Qt Test row tag and as the first column. QRect values
        // are left, top, width and height.
        auto row = [](const char* name, QRect r, int locks, int tab, bool vis, QString font, bool bold, QString text) {
            QTest::newRow(name) << QString::fromLatin1(name) << r << locks << tab << vis << font << bold << text;
        };
        row("PushButtonOpen", {480, 4, 69, 20}, kTopRight, 0, true, sys, false, "Open");
        // The font name keeps its trailing carriage return as stored, which controlDesign compares
        // against.
        row("StaticText1", {10, 2, 358, 66}, kTopLeft, 1, true, "Arial\r", false, help);
        row("ListBox1", {10, 89, 620, 120}, kTopLeft, 2, true, "Courier", false, "");
        row("ListBox2", {10, 239, 620, 346}, kTopLeft, 3, true, "Courier", false, "");
        row("StaticText2", {10, 69, 136, 20}, LockNone, 4, true, "Arial", true, "Input file contents");
        row("StaticText3", {10, 218, 79, 20}, LockNone, 5, true, "Arial", true, "Output");
        // Print, EditField1, Save and Label1 are hidden by design; they hold tab orders 7, 8, 9
        // and 15.
        row("PushButtonPrint", {480, 212, 69, 20}, kTopRight, 7, false, sys, false, "Print");
        row("EditField1", {116, 213, 349, 22}, LockNone, 8, false, "Courier", false, "");
        row("PushButtonSave", {556, 212, 69, 20}, kTopRight, 9, false, sys, false, "Save");
        row("EditField2", {549, 46, 38, 18}, kTopRight, 10, true, sys, false, "20");
        row("StaticText4", {420, 46, 131, 20}, kTopRight, 11, true, "Arial", false, "Column name lengths:");
        row("EditField3", {588, 46, 38, 18}, kTopRight, 12, true, sys, false, "20");
        row("CheckBox1", {417, 20, 200, 33}, kTopRight, 6, true, "Arial", false, "Last row contains point maxima");
        row("StaticText5", {420, 65, 147, 20}, kTopRight, 13, true, "Arial", false, "People printed per page:");
        row("EditField4", {560, 65, 38, 18}, kTopRight, 14, true, sys, false, "1");
        row("Label1", {604, 65, 31, 20}, kTopRight, 15, false, "Arial", false, "high?");
    }
    void controlDesign()
    {
        QFETCH(QString, name);
        QFETCH(QRect, frame);
        QFETCH(int, locks);
        QFETCH(int, tabOrder);
        QFETCH(bool, visible);
        QFETCH(QString, font);
        QFETCH(bool, bold);
        QFETCH(QString, text);
        Window1* w = Window1::Instance();
        Control* c = controlOf(w, name);
        // The frame is checked twice, on the control's stored geometry and on its widget's
        // geometry, so the two cannot drift apart at design size.
        QCOMPARE(QRect(c->Left(), c->Top(), c->Width(), c->Height()), frame);
        QCOMPARE(c->Widget()->geometry(), frame);
        QCOMPARE(c->LockFlags(), locks);
        QCOMPARE(c->TabOrder(), tabOrder);
        QCOMPARE(c->Visible(), visible);
        QVERIFY(c->Enabled());
        QCOMPARE(c->FontName(), font);
        // The matcher gets the name as it stands; Qt drops the trailing carriage return.
        QCOMPARE(c->Font().family(), font == "System" ? QApplication::font().family() : font.trimmed());
        QCOMPARE(c->Font().pixelSize(), 12);
        QCOMPARE(c->Font().bold(), bold);
        QVERIFY(!c->Font().italic());
        QVERIFY(c->Widget()->toolTip().isEmpty());
        // The shown text comes from each class's own accessor. Lists set nothing and check for
        // zero rows instead, which is why their text column is empty.
        QString shown;
        if (auto* b = dynamic_cast<PushButton*>(c))
            shown = b->Caption();
        else if (auto* l = dynamic_cast<Label*>(c))
            shown = l->Text();
        else if (auto* f = dynamic_cast<TextField*>(c))
            shown = f->Text();
        else if (auto* a = dynamic_cast<TextArea*>(c))
            shown = a->Text();
        else if (auto* x = dynamic_cast<CheckBox*>(c))
            shown = x->Caption();
        else if (auto* list = dynamic_cast<ListBox*>(c))
            QCOMPARE(list->RowCount(), 0);
        QCOMPARE(shown, text);
    }

    void controlColours()
    {
        Window1* w = Window1::Instance();
        const QColor black(0, 0, 0), white(255, 255, 255);
        for (Label* l : {w->StaticText1(), w->StaticText2(), w->StaticText3(), w->StaticText4(), w->StaticText5()})
            QCOMPARE(l->TextColor(), black);
        // Label1 alone draws its text in a colour other than black.
        QCOMPARE(w->Label1()->TextColor(), QColor(0xFF, 0x26, 0x00));
        for (TextField* f : {w->EditField2(), w->EditField3(), w->EditField4()}) {
            QCOMPARE(f->BackgroundColor(), white);
            QCOMPARE(f->TextColor(), black);
        }
        QCOMPARE(w->EditField1()->BackgroundColor(), white);
        QCOMPARE(w->EditField1()->TextColor(), black);
        // The check box starts checked, which everyVisiblePartOfAControlTakesItsClick relies on
        // when one click must clear it.
        QVERIFY(w->CheckBox1()->Value());
        QVERIFY(w->StaticText1()->Multiline());
        QVERIFY(!w->StaticText2()->Multiline());
    }

    void tabOrderFollowsDesign()
    {
        Window1* w = Window1::Instance();
        // Focus moves through the controls that take it, in design tab order.
        QStringList expected = {"PushButtonOpen", "ListBox1", "ListBox2", "CheckBox1", "EditField2", "EditField3",
                                "EditField4"};
        // Starting at the Open button, the walk follows Qt's focus chain and skips widgets without
        // tab focus, hidden widgets and anything that is not a direct child of the content, such
        // as the viewports inside the lists.
        QWidget* current = w->PushButtonOpen()->Widget();
        for (int i = 1; i < expected.size(); ++i) {
            do
                current = current->nextInFocusChain();
            while (!(current->focusPolicy() & Qt::TabFocus) || current->isHidden() ||
                   current->parentWidget() != w->Content());
            // Expected order by design tab number: Open 0, ListBox1 2, ListBox2 3, CheckBox1 6,
            // EditField2 10, EditField3 12, EditField4 14. Labels take no tab focus, and the
            // hidden 7 to 9 and 15 drop out.
            QCOMPARE(current, controlOf(w, expected.at(i))->Widget());
        }
    }

    // A screen reader tells the fields and lists apart: each is named by its label or
    // heading, and the label is linked to what it labels; the fields still read their
    // values.
    void fieldsAndListsAreNamedByTheirLabels_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("label"); // empty: no label stands for it alone
        QTest::addColumn<QString>("value");
        QTest::newRow("left width") << "EditField2" << "Left column name length" << "StaticText4" << "20";
        // One caption stands over both width fields and is linked only to EditField2, so
        // EditField3 carries its own name and has no label relation.
        QTest::newRow("right width") << "EditField3" << "Right column name length" << "" << "20";
        QTest::newRow("people per page") << "EditField4" << "People printed per page:" << "StaticText5" << "1";
        QTest::newRow("input list") << "ListBox1" << "Input file contents" << "StaticText2" << "";
        QTest::newRow("output list") << "ListBox2" << "Output" << "StaticText3" << "";
    }
    void fieldsAndListsAreNamedByTheirLabels()
    {
        QFETCH(QString, control);
        QFETCH(QString, name);
        QFETCH(QString, label);
        QFETCH(QString, value);
        Window1* w = Window1::Instance();
        QAccessibleInterface* read = QAccessible::queryAccessibleInterface(controlOf(w, control)->Widget());
        QVERIFY(read);
        QCOMPARE(read->text(QAccessible::Name), name);
        // Lists have no value to read, so Value is only compared when the row gives one.
        if (!value.isEmpty())
            QCOMPARE(read->text(QAccessible::Value), value);
        // Label relations run from the control to its label; exactly one must point at the label's
        // widget.
        const auto labelledBy = read->relations(QAccessible::Label);
        if (label.isEmpty()) {
            QVERIFY(labelledBy.isEmpty());
        } else {
            QCOMPARE(labelledBy.size(), 1);
            QCOMPARE(labelledBy.first().first->object(), controlOf(w, label)->Widget());
        }
        // Every control sits inside a window that reads as one, named by its title.
        QAccessibleInterface* window = read;
        // The walk climbs parent interfaces until it reaches the one for the native window; if it
        // runs out first, window is null and the check fails.
        while (window && window->object() != w->NativeWindow())
            window = window->parent();
        QVERIFY(window);
        QCOMPARE(window->role(), QAccessible::Window);
        QCOMPARE(window->text(QAccessible::Name), QStringLiteral("Tessary"));
    }

    // The text area keeps what it is given and where the next text goes, hidden as it
    // is in the window's design and once shown, where a person types at that point.
    void textAreaKeepsTextAndInsertionPointShownOrHidden()
    {
        Window1* w = Window1::Instance();
        // EditField1 is hidden by design, so the first edits below change text that is not on
        // screen.
        w->Show();
        platform::TextArea* area = w->EditField1();
        QVERIFY(!area->Visible());
        // The insertion point starts at 0: "head\n" goes in front of "tail", leaving the point at
        // 5, and "more " then gives "head\nmore tail" with the point at 10.
        area->SetText(QStringLiteral("tail"));
        area->ReplaceSelection(QStringLiteral("head\n")); // the insertion point starts at the start
        area->ReplaceSelection(QStringLiteral("more "));
        QCOMPARE(area->Text(), QStringLiteral("head\nmore tail"));

        area->SetVisible(true);
        // The widget becomes visible asynchronously, so the check retries until it shows.
        QTRY_VERIFY(area->Widget()->isVisible());
        QCOMPARE(area->Editor()->toPlainText(), QStringLiteral("head\nmore tail"));
        // Typing goes in at the kept point, offset 10, giving "head\nmore and tail" with the point
        // at 14, where "X" then lands.
        QTest::keyClicks(area->Editor()->viewport(), QStringLiteral("and "));
        QCOMPARE(area->Text(), QStringLiteral("head\nmore and tail"));
        area->ReplaceSelection(QStringLiteral("X"));

        area->SetVisible(false);
        // Hiding the area keeps the point, so "Y" follows "X". SetText then puts the point back at
        // 0, leaving only "\n".
        area->ReplaceSelection(QStringLiteral("Y"));
        QCOMPARE(area->Text(), QStringLiteral("head\nmore and XYtail"));
        area->SetText(QString());
        area->ReplaceSelection(QStringLiteral("\n"));
        QCOMPARE(area->Text(), QStringLiteral("\n"));
    }

    void resizeRule_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("listWidth");
        QTest::addColumn<int>("outputHeight");
        // listWidth is width minus 20 (640 gives 620). outputHeight is height minus 251 (600 gives
        // 349; 239 + 349 = 588 leaves 12 below). At 64×64 the stored height is −187 while the
        // widget clamps to zero.
        QTest::newRow("design") << 640 << 600 << 620 << 349;
        QTest::newRow("larger") << 800 << 700 << 780 << 449;
        QTest::newRow("smallest") << 64 << 64 << 44 << -187;
    }
    void resizeRule()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, listWidth);
        QFETCH(int, outputHeight);
        Window1* w = Window1::Instance();
        // Start from another size so that even the design size is a change.
        w->Resize(700, 650);
        w->Resize(width, height);
        QCOMPARE(w->Width(), width);
        QCOMPARE(w->Height(), height);
        QCOMPARE(w->ListBox1()->Width(), listWidth);
        QCOMPARE(w->ListBox2()->Width(), listWidth);
        QCOMPARE(w->ListBox2()->Height(), outputHeight);
        QCOMPARE(w->ListBox2()->Widget()->height(), std::max(0, outputHeight));
        // ListBox1 keeps its height of 120, and both lists keep their left and top.
        QCOMPARE(w->ListBox1()->Height(), 120);
        // Right-locked controls shift by the change in width: at 800 wide dx is 160, so Open moves
        // to 640; at 64 wide dx is −576, putting it at −96.
        const int dx = width - 640;
        const QList<QPair<QString, int>> topRight = {
            {"PushButtonOpen", 480}, {"PushButtonPrint", 480}, {"PushButtonSave", 556}, {"EditField2", 549},
            {"EditField3", 588},     {"EditField4", 560},      {"StaticText4", 420},    {"StaticText5", 420},
            {"CheckBox1", 417},      {"Label1", 604}};
        for (const auto& [name, left] : topRight) {
            QCOMPARE(controlOf(w, name)->Left(), left + dx);
            QCOMPARE(controlOf(w, name)->Widget()->x(), left + dx);
        }
        // For the other controls the widget must sit exactly where the control's stored position
        // says.
        for (const char* name : {"StaticText1", "ListBox1", "ListBox2", "StaticText2", "StaticText3", "EditField1"}) {
            Control* c = controlOf(w, QString::fromLatin1(name));
            QCOMPARE(c->Widget()->pos(), QPoint(c->Left(), c->Top()));
        }
        QCOMPARE(w->ListBox1()->Left(), 10);
        QCOMPARE(w->ListBox2()->Top(), 239);
    }

    void designHeightHoldsUntilFirstResize()
    {
        Window1* w = Window1::Instance();
        // ListBox2 keeps its design height of 346, not the rule's 349, even after pending events
        // are processed; the rule only applies once a resize has happened.
        QCOMPARE(w->ListBox2()->Height(), 346);
        QApplication::processEvents();
        QCOMPARE(w->ListBox2()->Height(), 346);
    }

    void handlerErrorReachesMessageAndAppGoesOn()
    {
        Window1* w = Window1::Instance();
        // The replacement handler throws an IOError carrying a message, a path, a reason and a
        // numeric code.
        w->PushButtonOpen()->OnPressed([] {
            throw IOError(QStringLiteral("The grade sheet could not be opened."), QStringLiteral("/tmp/x.csv"),
                          QStringLiteral("No such file or directory"), 2);
        });
        QTest::mouseClick(static_cast<QPushButton*>(w->PushButtonOpen()->Widget()), Qt::LeftButton);
        QCOMPARE(testsupport::Messages().size(), 1);
        QCOMPARE(testsupport::Messages().at(0).title, QStringLiteral("Tessary"));
        // The shown text is the message, a blank line, then "File:" with the path and "Reason:"
        // with the reason; the numeric code does not appear.
        QCOMPARE(testsupport::Messages().at(0).text,
                 QStringLiteral("The grade sheet could not be opened.\n\nFile: /tmp/x.csv\n"
                                "Reason: No such file or directory"));
        // The event loop and the window go on working.
        bool ran = false;
        // A zero-delay timer firing proves the event loop still runs after the exception.
        QTimer::singleShot(0, [&] { ran = true; });
        QTRY_VERIFY(ran);
        // A plain std::runtime_error passed through Dispatch is also shown as a message containing
        // its what() text, and the same main window stays open.
        Application::Dispatch([] { throw std::runtime_error("boom"); });
        QCOMPARE(testsupport::Messages().size(), 2);
        QVERIFY(testsupport::Messages().at(1).text.contains("boom"));
        QVERIFY(Window1::Instance() == w);
    }

    void menuKeysWorkFromTheUpdateWindow()
    {
        Window1::Instance();
        WindowDownload* update = offlineUpdateWindow();
        QVERIFY(update);
        // The window manager's close box: the update window stays, without a menu bar.
        QVERIFY(openMainWindow()->NativeWindow()->close());
        QVERIFY(!openMainWindow());

        // Ctrl+N pressed in the update window still reaches the shared FileNew item and brings
        // back a visible main window.
        QVERIFY(pressIn(update, Qt::Key_N));
        QVERIFY(openMainWindow());
        QVERIFY(openMainWindow()->Visible());

        QVERIFY(openMainWindow()->NativeWindow()->close());
        // With the seam answering a sample sheet, Ctrl+O in the update window opens it, and the
        // input list fills with rows.
        testsupport::AnswerOpen(testsupport::SamplePath(QStringLiteral("04-moodle-assignment-worksheet.csv")));
        QVERIFY(pressIn(update, Qt::Key_O));
        Window1* opened = openMainWindow();
        QVERIFY(opened);
        QVERIFY(opened->ListBox1()->RowCount() > 0);
    }

    void menuKeyFiresOnceInEveryWindow_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<int>("key");
        QTest::addColumn<bool>("inUpdateWindow");
        QTest::newRow("Ctrl+N, main window") << "FileNew" << int(Qt::Key_N) << false;
        QTest::newRow("Ctrl+O, main window") << "FileOpen" << int(Qt::Key_O) << false;
        QTest::newRow("Ctrl+N, update window") << "FileNew" << int(Qt::Key_N) << true;
        QTest::newRow("Ctrl+O, update window") << "FileOpen" << int(Qt::Key_O) << true;
    }
    void menuKeyFiresOnceInEveryWindow()
    {
        QFETCH(QString, item);
        QFETCH(int, key);
        QFETCH(bool, inUpdateWindow);
        // Both windows, and the main window's menu bar, hold the same item.
        Window1* main = Window1::Instance();
        WindowDownload* update = offlineUpdateWindow();
        QVERIFY(update);
        // The spy watches the one shared action. Exactly one trigger is required: zero if the key
        // never reaches the item, more if each window fired it separately.
        QSignalSpy chosen(Menu::Instance()->FindItem(item)->Action(), &QAction::triggered);
        QVERIFY(pressIn(inUpdateWindow ? static_cast<Window*>(update) : main, Qt::Key(key)));
        QCOMPARE(chosen.count(), 1);
        // FileNew and FileOpen both leave the existing main window in place; neither builds a new
        // one.
        QCOMPARE(openMainWindow(), main);
    }

    void minimisedWindowComesBackFromTheMenu_data()
    {
        QTest::addColumn<QString>("item");
        QTest::addColumn<bool>("updateWindowMinimised");
        QTest::newRow("Show Window (Ctrl+N) in the update window") << "FileNew" << false;
        QTest::newRow("Open (Ctrl+O) in the update window") << "FileOpen" << false;
        QTest::newRow("Check for updates... in the main window") << "Checkforupdates" << true;
    }
    void minimisedWindowComesBackFromTheMenu()
    {
        QFETCH(QString, item);
        QFETCH(bool, updateWindowMinimised);
        Window1* main = Window1::Instance();
        WindowDownload* update = offlineUpdateWindow();
        QVERIFY(update);
        // Maximised before it was minimised: it comes back maximised.
        main->NativeWindow()->showMaximized();
        QWidget* gone = (updateWindowMinimised ? static_cast<Window*>(update) : main)->NativeWindow();
        gone->showMinimized();
        QTRY_VERIFY(gone->isMinimized());

        // Open gets an answer of no file, so choosing it shows no dialog and loads nothing.
        testsupport::AnswerOpen(std::nullopt);
        // The item is always chosen from the window that is not minimised: keys in the update
        // window, or a mouse pick from the main window's File menu.
        if (item == QLatin1String("FileNew"))
            QVERIFY(pressIn(update, Qt::Key_N));
        else if (item == QLatin1String("FileOpen"))
            QVERIFY(pressIn(update, Qt::Key_O));
        else
            QVERIFY(chooseFromFileMenu(main, QStringLiteral("Check for updates...")));

        // The minimised window must come back visible and active, and the main window still
        // maximised and the same instance.
        QTRY_VERIFY(!gone->isMinimized());
        QVERIFY(gone->isVisible());
        QTRY_COMPARE(QApplication::activeWindow(), gone);
        QVERIFY(main->NativeWindow()->isMaximized());
        QCOMPARE(openMainWindow(), main);
    }

    void altFOpensTheFileMenu()
    {
        Window1* w = Window1::Instance();
        QVERIFY(pressIn(w, Qt::Key_F, Qt::AltModifier));
        QTRY_VERIFY(QApplication::activePopupWidget());
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        QVERIFY(menu);
        QCOMPARE(menu->objectName(), QStringLiteral("MenuFile"));
        // The bar shows "File", its F underlined; the program still reads "File".
        QCOMPARE(menu->title(), QStringLiteral("&File"));
        QCOMPARE(Menu::Instance()->Item(0)->Text(), QStringLiteral("File"));
        // Opened from the keyboard, its first item is at hand: Return chooses it.
        QSignalSpy chosen(Menu::Instance()->FindItem(QStringLiteral("FileNew"))->Action(), &QAction::triggered);
        // Return chooses FileNew, the first item, and the popup then closes.
        QTest::keyClick(menu, Qt::Key_Return);
        QCOMPARE(chosen.count(), 1);
        QTRY_VERIFY(!menu->isVisible());
    }

    void labelsPaintOverWhatLiesBeneath()
    {
        // Narrow, so the captions locked to the right edge lie over the help text.
        Window1* w = Window1::Instance();
        // At 400 wide dx is −240, so StaticText4 moves from 420 to 180 and spans x 180–310, y
        // 46–65, inside StaticText1's 10–367 by 2–67.
        w->Resize(400, 600);
        QApplication::processEvents();
        QWidget* help = w->StaticText1()->Widget();
        const QRect caption = w->StaticText4()->Widget()->geometry();
        QVERIFY(caption.intersects(help->geometry()));
        // The same rectangle is grabbed with the help text shown and then hidden; equal images
        // mean the caption's own fill covers whatever lies beneath it.
        const QImage withHelp = w->Content()->grab(caption).toImage();
        help->hide();
        const QImage withoutHelp = w->Content()->grab(caption).toImage();
        help->show();
        QVERIFY2(withHelp == withoutHelp, "the help text shows through \"Column name lengths:\"");
        // The update window's credit label is the one transparent label.
        QVERIFY(w->StaticText4()->Widget()->autoFillBackground());
        WindowDownload* update = offlineUpdateWindow();
        // In the update window Label1 does not fill its background, while StaticText1 does.
        QVERIFY(!update->Label1()->Widget()->autoFillBackground());
        QVERIFY(update->StaticText1()->Widget()->autoFillBackground());
    }

    void everyVisiblePartOfAControlTakesItsClick_data()
    {
        QTest::addColumn<QString>("control");
        QTest::addColumn<QPoint>("at");
        // Under the check box's frame, under a caption's frame, and clear of both.
        QTest::newRow("Open, lowest points") << "PushButtonOpen" << QPoint(514, 22);
        QTest::newRow("Open, middle") << "PushButtonOpen" << QPoint(514, 12);
        // EditField2 spans x 549–586, y 46–63; (560, 48) is also within the check box's frame (y
        // 20–52), and (550, 58) within StaticText4's (x 420–550).
        QTest::newRow("left width, top points") << "EditField2" << QPoint(560, 48);
        QTest::newRow("left width, under its caption") << "EditField2" << QPoint(550, 58);
        QTest::newRow("right width, top points") << "EditField3" << QPoint(600, 48);
        // EditField4 spans x 560–597; (562, 72) is also inside StaticText5, which reaches x 566.
        QTest::newRow("per page, under its caption") << "EditField4" << QPoint(562, 72);
        QTest::newRow("check box caption") << "CheckBox1" << QPoint(500, 36);
        QTest::newRow("check box's box") << "CheckBox1" << QPoint(424, 36);
    }
    void everyVisiblePartOfAControlTakesItsClick()
    {
        QFETCH(QString, control);
        QFETCH(QPoint, at);
        Window1* w = Window1::Instance();
        QVERIFY(QTest::qWaitForWindowExposed(w->NativeWindow()));
        QWidget* target = controlOf(w, control)->Widget();
        // Clicking Open runs the file chooser, so the seam answers with no file.
        testsupport::AnswerOpen(std::nullopt);
        if (auto* button = qobject_cast<QPushButton*>(target)) {
            QSignalSpy clicked(button, &QPushButton::clicked);
            clickAt(w, at);
            QCOMPARE(clicked.count(), 1);
        } else if (auto* box = qobject_cast<QCheckBox*>(target)) {
            clickAt(w, at);
            // The box starts checked by design, so a single click that arrives clears it.
            QVERIFY(!box->isChecked());
        } else {
            auto* edit = qobject_cast<QLineEdit*>(target);
            QVERIFY(edit);
            clickAt(w, at);
            QCOMPARE(QApplication::focusWidget(), edit);
            // The typed key goes to whatever has focus; a '7' appearing in the field shows the
            // click both reached it and focused it.
            QTest::keyClick(w->NativeWindow()->windowHandle(), Qt::Key_7);
            QVERIFY2(edit->text().contains(QLatin1Char('7')), qPrintable(edit->text()));
        }
    }

    void buttonsFieldsAndListsTakeEveryPointOfTheirFrame()
    {
        // Every point of every shown button, field and list reaches that control.
        Window1* w = Window1::Instance();
        // Print and Save are hidden by design, so they are shown first to bring their frames into
        // the sweep.
        w->PushButtonPrint()->SetVisible(true);
        w->PushButtonSave()->SetVisible(true);
        for (const QString& name : w->MemberNames()) {
            auto* c = dynamic_cast<Control*>(w->FindMember(name));
            // Members that are not controls, controls that do not claim their whole frame, and
            // hidden controls are skipped.
            if (!c || !c->FillsFrame() || !c->Visible())
                continue;
            const QRect frame = c->Widget()->geometry();
            // QRect's right and bottom are inclusive, left + width − 1 and top + height − 1, so
            // the loops visit exactly width × height points.
            for (int y = frame.top(); y <= frame.bottom(); ++y)
                for (int x = frame.left(); x <= frame.right(); ++x) {
                    QWidget* hit = w->Content()->childAt(x, y);
                    // A hit on a child of the control, such as a list's viewport, still counts as
                    // reaching that control.
                    if (hit != c->Widget() && !c->Widget()->isAncestorOf(hit))
                        QFAIL(qPrintable(QStringLiteral("(%1, %2) of %3 reaches %4")
                                             .arg(x).arg(y).arg(name, hit ? hit->metaObject()->className() : "nothing")));
                }
        }
    }

    void missingMemberIsNilObjectError()
    {
        Window1* w = Window1::Instance();
        // A name that exists but belongs to another type throws the same error as an unknown name.
        QVERIFY_THROWS_EXCEPTION(NilObjectError, w->Find<ListBox>(QStringLiteral("PushButtonOpen")));
        QVERIFY_THROWS_EXCEPTION(NilObjectError, w->Find<ListBox>(QStringLiteral("NoSuchControl")));
    }
};

// QTEST_MAIN supplies main() and runs the slots. The class is declared in this .cpp, so its moc
// output is included here.
QTEST_MAIN(TestShell)
#include "tst_shell.moc"
