/*
 * Gives the main window its single-instance lookup, accessors for its controls and File menu
 * items, its opening defaults and its resize layout. Each control accessor looks its control up by
 * name on every call. Each menu accessor goes through menuItem, which throws when the window has
 * no menu bar. Pressing Open hands off to processopen.
 */
#include "gradesheet/window1.h"

#include "platform/errors.h"

// Looked up under the same name finaliseGlobals uses to delete the open window.
Window1* Window1::Instance() { return InstanceOf<Window1>(QStringLiteral("Window1.Window1")); }


using namespace platform;

PushButton* Window1::PushButtonOpen() const { return Find<PushButton>(QStringLiteral("PushButtonOpen")); }
Label* Window1::StaticText1() const { return Find<Label>(QStringLiteral("StaticText1")); }
ListBox* Window1::ListBox1() const { return Find<ListBox>(QStringLiteral("ListBox1")); }
ListBox* Window1::ListBox2() const { return Find<ListBox>(QStringLiteral("ListBox2")); }
Label* Window1::StaticText2() const { return Find<Label>(QStringLiteral("StaticText2")); }
Label* Window1::StaticText3() const { return Find<Label>(QStringLiteral("StaticText3")); }
PushButton* Window1::PushButtonPrint() const { return Find<PushButton>(QStringLiteral("PushButtonPrint")); }
TextArea* Window1::EditField1() const { return Find<TextArea>(QStringLiteral("EditField1")); }
PushButton* Window1::PushButtonSave() const { return Find<PushButton>(QStringLiteral("PushButtonSave")); }
TextField* Window1::EditField2() const { return Find<TextField>(QStringLiteral("EditField2")); }
Label* Window1::StaticText4() const { return Find<Label>(QStringLiteral("StaticText4")); }
TextField* Window1::EditField3() const { return Find<TextField>(QStringLiteral("EditField3")); }
CheckBox* Window1::CheckBox1() const { return Find<CheckBox>(QStringLiteral("CheckBox1")); }
Label* Window1::StaticText5() const { return Find<Label>(QStringLiteral("StaticText5")); }
TextField* Window1::EditField4() const { return Find<TextField>(QStringLiteral("EditField4")); }
Label* Window1::Label1() const { return Find<Label>(QStringLiteral("Label1")); }

MenuItem* Window1::menuItem(const QString& name) const
{
    MenuBar* bar = GetMenuBar();
    if (!bar)
        throw NilObjectError(QStringLiteral("the window's menu bar"));
    return bar->FindItem(name);
}

MenuItem* Window1::MenuFile() const { return menuItem(QStringLiteral("MenuFile")); }
// The cast gives null for an item that is not a QuitMenuItem; Menu builds FileQuit as one.
QuitMenuItem* Window1::FileQuit() const { return dynamic_cast<QuitMenuItem*>(menuItem(QStringLiteral("FileQuit"))); }
MenuItem* Window1::Checkforupdates() const { return menuItem(QStringLiteral("Checkforupdates")); }
MenuItem* Window1::FileOpen() const { return menuItem(QStringLiteral("FileOpen")); }
MenuItem* Window1::FileNew() const { return menuItem(QStringLiteral("FileNew")); }

void Window1::Event_Opening()
{
    // Zero means no sheet is loaded; the option handlers rebuild the output only when person is at
    // least 1.
    person = 0;
    // person is zeroed first, so if these texts fire the TextChanged handlers, nothing is rebuilt;
    // both name widths start at 20.
    EditField2()->SetText(QStringLiteral("20"));
    EditField3()->SetText(QStringLiteral("20"));
}

void Window1::Event_Resized()
{
    // For example, a 600 by 400 window makes both lists 580 wide and ListBox2 149 high.
    ListBox1()->SetWidth(Window1::Instance()->Width() - 20);
    ListBox2()->SetHeight(Window1::Instance()->Height() - 251);
    ListBox2()->SetWidth(Window1::Instance()->Width() - 20);
}

void Window1::PushButtonOpen_Pressed(PushButton*) { processopen(); }
