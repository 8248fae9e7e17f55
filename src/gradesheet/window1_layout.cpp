/*
 * Builds the main window. Layout sets its size, title and menu bar. CreateControls0 makes each
 * control, registers it under a name, applies its design and then wires its handler. The input
 * list shows the file as it is read. The output list holds the rows that Print and Save walk. The
 * hidden text area is the print buffer, and the fields and check box hold the output's options.
 * Print and Save start hidden; opening a file shows them.
 */
#include "app/menu.h"
#include "gradesheet/window1.h"

using namespace platform;

namespace {
// Text and field colours are set outright, and setRole gives each one colour for every state, so
// the desktop palette does not change them.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
// Used only for the text of the hidden warning label beside the per-page field.
const QColor kWarning(0xFF, 0x26, 0x00);

// Shown in the word-wrapped label at the top left.
const QString kHelp = QStringLiteral(
    "This program takes a tab or comma delimited Excel TEXT file where the first row is column headings "
    "and subsequent rows contain a name and grades for each person, and produces a page for each person "
    "with their assignment grades.");

// FollowEdges moves a control locked top and right with the window's right edge: the Open button
// at left 480 goes to 580 when the window grows 100 wider. Locked top and left, or with LockNone,
// a control stays put. Neither list widens, since only a left and right lock together adds to the
// width.
constexpr int kTopRight = LockTop | LockRight;
constexpr int kTopLeft = LockLeft | LockTop;
} // namespace

void Window1::Layout()
{
    SetBackgroundColor(kWhite);
    SetMenuBar(Menu::Instance());
    // The window opens 640 by 600. The lists, at left 10 and 620 wide, end at 630, leaving 10 on
    // each side, and the output list ends at 585 (239 + 346).
    WindowSettings s;
    s.Width = 640;
    s.Height = 600;
    s.MinimumWidth = 64;
    s.MinimumHeight = 64;
    s.MaximumWidth = 32000;
    s.MaximumHeight = 32000;
    s.Kind = 0;
    s.Title = QStringLiteral("Tessary");
    s.CloseButton = true;
    s.MaximizeButton = true;
    s.MinimizeButton = true;
    s.FullScreenButton = false;
    s.Resizeable = true;
    s.FullScreen = false;
    s.Placement = 0;
    s.Visible = true;
    s.HasBackgroundColor = false;
    ApplySettings(s);
}

// Delegates to the single creation step.
void Window1::CreateControls() { CreateControls0(); }

void Window1::CreateControls0()
{
    // Each control: made and registered, its colours, its design in one step, then
    // its handler, so applying the design runs no handler.
    auto* open = new PushButton(this);
    AddMember(QStringLiteral("PushButtonOpen"), open);
    // DesignFont maps "System" to the application's default font, and fontSize 12 becomes a
    // 12-pixel font.
    open->Apply({.left = 480, .top = 4, .width = 69, .height = 20, .locks = kTopRight, .tabOrder = 0,
                 .fontName = QStringLiteral("System"), .fontSize = 12, .text = QStringLiteral("Open")});
    open->OnPressed([this, open] { PushButtonOpen_Pressed(open); });

    // Multiline turns on word wrap, and alignment 0 maps to left and top. It gets no buddy because
    // it names no field.
    auto* help = new Label(this);
    AddMember(QStringLiteral("StaticText1"), help);
    help->SetTextColor(kBlack);
    help->Apply({.left = 10, .top = 2, .width = 358, .height = 66, .locks = kTopLeft, .tabOrder = 1,
                 .fontName = QStringLiteral("Arial\r"), .fontSize = 12, .text = kHelp, .multiline = true,
                 .alignment = 0});

    // The opening code clears this list and then adds each line as it reads it.
    auto* input = new ListBox(this);
    AddMember(QStringLiteral("ListBox1"), input);
    input->Apply({.left = 10, .top = 89, .width = 620, .height = 120, .locks = kTopLeft, .tabOrder = 2,
                  .fontName = QStringLiteral("Courier"), .fontSize = 12});

    // Print and Save read these rows one by one, including the page-break rows.
    auto* output = new ListBox(this);
    AddMember(QStringLiteral("ListBox2"), output);
    output->Apply({.left = 10, .top = 239, .width = 620, .height = 346, .locks = kTopLeft, .tabOrder = 3,
                   .fontName = QStringLiteral("Courier"), .fontSize = 12});

    auto* inputCaption = new Label(this);
    AddMember(QStringLiteral("StaticText2"), inputCaption);
    inputCaption->SetTextColor(kBlack);
    // Labels are built without focus, and Apply changes focus only on controls that take it, so a
    // label's tab order number never brings it focus.
    inputCaption->Apply({.left = 10, .top = 69, .width = 136, .height = 20, .locks = LockNone, .tabOrder = 4,
                         .fontName = QStringLiteral("Arial"), .fontSize = 12, .bold = true,
                         .text = QStringLiteral("Input file contents"), .alignment = 0});
    // Each heading names its list, the captions their fields, to assistive technology.
    inputCaption->SetBuddy(input);

    auto* outputCaption = new Label(this);
    AddMember(QStringLiteral("StaticText3"), outputCaption);
    outputCaption->SetTextColor(kBlack);
    outputCaption->Apply({.left = 10, .top = 218, .width = 79, .height = 20, .locks = LockNone, .tabOrder = 5,
                          .fontName = QStringLiteral("Arial"), .fontSize = 12, .bold = true,
                          .text = QStringLiteral("Output"), .alignment = 0});
    outputCaption->SetBuddy(output);

    // Its tab order of 7 follows the check box's 6, although the check box is made later.
    auto* print = new PushButton(this);
    AddMember(QStringLiteral("PushButtonPrint"), print);
    print->Apply({.left = 480, .top = 212, .width = 69, .height = 20, .locks = kTopRight, .tabOrder = 7,
                  .visible = false, .fontName = QStringLiteral("System"), .fontSize = 12,
                  .text = QStringLiteral("Print")});
    print->OnPressed([this, print] { PushButtonPrint_Pressed(print); });

    // Never shown. The print code gathers output rows here and draws each person block from it.
    auto* buffer = new TextArea(this);
    AddMember(QStringLiteral("EditField1"), buffer);
    buffer->SetBackgroundColor(kWhite);
    buffer->SetTextColor(kBlack);
    buffer->Apply({.left = 116, .top = 213, .width = 349, .height = 22, .locks = LockNone, .tabOrder = 8,
                   .visible = false, .fontName = QStringLiteral("Courier"), .fontSize = 12});

    // Its right edge is at 625 (556 + 69), 15 in from the window's edge.
    auto* save = new PushButton(this);
    AddMember(QStringLiteral("PushButtonSave"), save);
    save->Apply({.left = 556, .top = 212, .width = 69, .height = 20, .locks = kTopRight, .tabOrder = 9,
                 .visible = false, .fontName = QStringLiteral("System"), .fontSize = 12,
                 .text = QStringLiteral("Save")});
    save->OnPressed([this, save] { PushButtonSave_Pressed(save); });

    auto* widthLeft = new TextField(this);
    AddMember(QStringLiteral("EditField2"), widthLeft);
    widthLeft->SetBackgroundColor(kWhite);
    widthLeft->SetTextColor(kBlack);
    // Starts at "20". Setting that text raises textChanged, but Raise returns at once while no
    // handler is set yet.
    widthLeft->Apply({.left = 549, .top = 46, .width = 38, .height = 18, .locks = kTopRight, .tabOrder = 10,
                      .fontName = QStringLiteral("System"), .fontSize = 12, .text = QStringLiteral("20")});
    widthLeft->OnTextChanged([this, widthLeft] { EditField2_TextChanged(widthLeft); });

    auto* widthCaption = new Label(this);
    AddMember(QStringLiteral("StaticText4"), widthCaption);
    widthCaption->SetTextColor(kBlack);
    // Only alignments 2 and 3 centre or right-align, so 1 falls back to left and top like 0.
    widthCaption->Apply({.left = 420, .top = 46, .width = 131, .height = 20, .locks = kTopRight, .tabOrder = 11,
                         .fontName = QStringLiteral("Arial"), .fontSize = 12,
                         .text = QStringLiteral("Column name lengths:"), .alignment = 1});
    // One caption stands for two fields: each is named for its side.
    widthCaption->SetBuddy(widthLeft);
    widthLeft->SetAccessibleName(QStringLiteral("Left column name length"));

    auto* widthRight = new TextField(this);
    AddMember(QStringLiteral("EditField3"), widthRight);
    widthRight->SetBackgroundColor(kWhite);
    widthRight->SetTextColor(kBlack);
    widthRight->Apply({.left = 588, .top = 46, .width = 38, .height = 18, .locks = kTopRight, .tabOrder = 12,
                       .fontName = QStringLiteral("System"), .fontSize = 12, .text = QStringLiteral("20")});
    widthRight->SetAccessibleName(QStringLiteral("Right column name length"));
    widthRight->OnTextChanged([this, widthRight] { EditField3_TextChanged(widthRight); });

    auto* maxima = new CheckBox(this);
    AddMember(QStringLiteral("CheckBox1"), maxima);
    // Starts checked. Its handler is connected afterwards, so this first toggle raises nothing.
    maxima->Apply({.left = 417, .top = 20, .width = 200, .height = 33, .locks = kTopRight, .tabOrder = 6,
                   .fontName = QStringLiteral("Arial"), .fontSize = 12,
                   .text = QStringLiteral("Last row contains point maxima"), .checked = true});
    maxima->OnValueChanged([this, maxima] { CheckBox1_ValueChanged(maxima); });

    auto* perPageCaption = new Label(this);
    AddMember(QStringLiteral("StaticText5"), perPageCaption);
    perPageCaption->SetTextColor(kBlack);
    perPageCaption->Apply({.left = 420, .top = 65, .width = 147, .height = 20, .locks = kTopRight,
                           .tabOrder = 13, .fontName = QStringLiteral("Arial"), .fontSize = 12,
                           .text = QStringLiteral("People printed per page:"), .alignment = 1});

    auto* perPage = new TextField(this);
    AddMember(QStringLiteral("EditField4"), perPage);
    perPage->SetBackgroundColor(kWhite);
    perPage->SetTextColor(kBlack);
    // Starts at "1". Print reads this as people per page and refuses anything but a whole number
    // of 1 or more.
    perPage->Apply({.left = 560, .top = 65, .width = 38, .height = 18, .locks = kTopRight, .tabOrder = 14,
                    .fontName = QStringLiteral("System"), .fontSize = 12, .text = QStringLiteral("1")});
    perPageCaption->SetBuddy(perPage);
    perPage->OnTextChanged([this, perPage] { EditField4_TextChanged(perPage); });

    auto* warning = new Label(this);
    AddMember(QStringLiteral("Label1"), warning);
    warning->SetTextColor(kWarning);
    // Hidden at first. It sits just right of the per-page field, which ends at 598 (560 + 38).
    warning->Apply({.left = 604, .top = 65, .width = 31, .height = 20, .locks = kTopRight, .tabOrder = 15,
                    .visible = false, .fontName = QStringLiteral("Arial"), .fontSize = 12,
                    .text = QStringLiteral("high?"), .alignment = 1});
}
