#pragma once

#include "gradesheet/gradetable.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/window.h"

// The main window: opens a grade sheet, shows its lines and the per-person output,
// holds the options, prints and saves.
class Window1 : public platform::Window {
public:
    // The open main window, or a new one (design, controls, opening) when none is open.
    static Window1* Instance();

    void Layout() override;
    void CreateControls() override;
    void CreateControls0();

    platform::PushButton* PushButtonOpen() const;
    platform::Label* StaticText1() const;
    platform::ListBox* ListBox1() const;
    platform::ListBox* ListBox2() const;
    platform::Label* StaticText2() const;
    platform::Label* StaticText3() const;
    platform::PushButton* PushButtonPrint() const;
    platform::TextArea* EditField1() const;
    platform::PushButton* PushButtonSave() const;
    platform::TextField* EditField2() const;
    platform::Label* StaticText4() const;
    platform::TextField* EditField3() const;
    platform::CheckBox* CheckBox1() const;
    platform::Label* StaticText5() const;
    platform::TextField* EditField4() const;
    platform::Label* Label1() const;

    void PushButtonOpen_Pressed(platform::PushButton* sender);
    void PushButtonPrint_Pressed(platform::PushButton* sender);
    void PushButtonSave_Pressed(platform::PushButton* sender);
    void EditField2_TextChanged(platform::TextField* sender);
    void EditField3_TextChanged(platform::TextField* sender);
    void CheckBox1_ValueChanged(platform::CheckBox* sender);
    void EditField4_TextChanged(platform::TextField* sender);

    platform::MenuItem* MenuFile() const;
    platform::QuitMenuItem* FileQuit() const;
    platform::MenuItem* Checkforupdates() const;
    platform::MenuItem* FileOpen() const;
    platform::MenuItem* FileNew() const;

    void Event_Resized() override;
    void Event_Opening() override;

    void processchange();
    void processopen();
    QString aright(const QString& s, float n) const;
    QString aleft(const QString& s, float n) const;

    // The grade table: lines read (heading and maxima rows included), the most
    // fields of any line, and the cells.
    qint64 nxmax = 0;
    qint64 person = 0;
    GradeTable a;
    QString appname;

private:
    friend class platform::Window;
    Window1() = default;
    platform::MenuItem* menuItem(const QString& name) const;
    void rebuildOutput();
};
