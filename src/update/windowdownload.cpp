/*
 * Gives the update window its design and its members. Layout fills one WindowSettings and applies
 * it; CreateControls0 makes each control and the two HTTP sockets, registers them under the names
 * the accessors look up, and ties their events to the window's handlers. Instance returns the open
 * window of the class, or builds one through InstanceOf, which runs Layout, then CreateControls,
 * then Event_Opening. Each accessor looks its member up by name on every call, so a name changed
 * here must be changed in its accessor too.
 */
#include "update/windowdownload.h"

using namespace platform;

namespace {
// Colours and the font name shared by the controls below; kCarriageReturn joins the lines of the
// multi-line labels.
const QColor kBlack(0, 0, 0);
const QColor kWhite(255, 255, 255);
const QString kSystem = QStringLiteral("System");
const QChar kCarriageReturn(13);
} // namespace

// OpenInstance matches on this class name, so a call while the window is open returns that same
// window, not a second one.
WindowDownload* WindowDownload::Instance()
{
    return InstanceOf<WindowDownload>(QStringLiteral("WindowDownload.WindowDownload"));
}

// Find throws NilObjectError when no member has the name or the member is of another kind, so
// these accessors never return nullptr.
ProgressBar* WindowDownload::ProgressBar1() const { return Find<ProgressBar>(QStringLiteral("ProgressBar1")); }
Label* WindowDownload::StaticText2() const { return Find<Label>(QStringLiteral("StaticText2")); }
Label* WindowDownload::StaticText1() const { return Find<Label>(QStringLiteral("StaticText1")); }
PushButton* WindowDownload::PushButton1() const { return Find<PushButton>(QStringLiteral("PushButton1")); }
PushButton* WindowDownload::PushButton2() const { return Find<PushButton>(QStringLiteral("PushButton2")); }
Label* WindowDownload::StaticText3() const { return Find<Label>(QStringLiteral("StaticText3")); }
TextField* WindowDownload::EditField1() const { return Find<TextField>(QStringLiteral("EditField1")); }
Label* WindowDownload::Label1() const { return Find<Label>(QStringLiteral("Label1")); }
HTTPSocket* WindowDownload::FileDownloader() const { return Find<HTTPSocket>(QStringLiteral("FileDownloader")); }
HTTPSocket* WindowDownload::Checker() const { return Find<HTTPSocket>(QStringLiteral("Checker")); }

// The design hook: a fixed 370 by 200 window with no resizing, minimise or maximise, and only its
// close button.
void WindowDownload::Layout()
{
    SetBackgroundColor(kWhite);
    WindowSettings s;
    s.Title = QStringLiteral("Update");
    s.Width = 370;
    s.Height = 200;
    s.MinimumWidth = 64;
    s.MinimumHeight = 64;
    s.MaximumWidth = 32000;
    s.MaximumHeight = 32000;
    s.Resizeable = false;
    s.CloseButton = true;
    s.MinimizeButton = false;
    s.MaximizeButton = false;
    s.FullScreenButton = false;
    s.FullScreen = false;
    s.Kind = 3;
    s.Placement = 3; // centred when first shown; the version check then sets the left edge
    s.Visible = true;
    s.HasBackgroundColor = false;
    ApplySettings(s);
}

void WindowDownload::CreateControls() { CreateControls0(); }

void WindowDownload::CreateControls0()
{
    // Each member: made and registered, its colours, its design in one step, then
    // its handlers, so applying the design runs no handler.
    auto* bar = new ProgressBar(this);
    // AddMember hands ownership to the window, so the bar lives and dies with it.
    AddMember(QStringLiteral("ProgressBar1"), bar);
    // Hidden until PushButton2_Pressed starts a download; the first progress event replaces its
    // maximum of 100 with the byte total.
    bar->Apply({.left = 18, .top = 155, .width = 335, .height = 20, .tabOrder = 0, .tabStop = true,
                .visible = false, .value = 0, .maximum = 100});

    auto* downloading = new Label(this);
    AddMember(QStringLiteral("StaticText2"), downloading);
    downloading->SetTextColor(kBlack);
    downloading->Apply({.left = 18, .top = 124, .width = 248, .height = 35, .tabOrder = 1, .tabStop = false,
                        .visible = false, .fontName = kSystem, .fontSize = 0,
                        .text = QStringLiteral("Downloading to desktop...") + kCarriageReturn
                            + QStringLiteral("This window will close when finished."),
                        .multiline = true});

    auto* message = new Label(this);
    AddMember(QStringLiteral("StaticText1"), message);
    message->SetTextColor(kBlack);
    // Event_Opening overwrites this text with the one message it leaves.
    message->Apply({.left = 17, .top = 43, .width = 341, .height = 75, .tabOrder = 2, .tabStop = false,
                    .fontName = kSystem, .fontSize = 0, .text = QStringLiteral("You are running version"),
                    .multiline = true});
    // The window's message is told to assistive technology as it is set: the focus
    // is on a button, away from it.
    message->SetDescribesWindow(true);

    auto* close = new PushButton(this);
    AddMember(QStringLiteral("PushButton1"), close);
    // Starts as Close; Event_Opening recaptions it Later when a newer version is offered.
    close->Apply({.left = 192, .top = 119, .width = 80, .height = 20, .tabOrder = 3, .tabStop = true,
                  .fontName = kSystem, .fontSize = 0, .text = QStringLiteral("Close"), .defaultButton = false,
                  .cancelButton = false});
    // The lambda keeps the button pointer, which the window owns, so the pointer holds for as long
    // as the window can fire the event.
    close->OnPressed([this, close] { PushButton1_Pressed(close); });

    auto* download = new PushButton(this);
    AddMember(QStringLiteral("PushButton2"), download);
    // Hidden, and the default button. Event_Opening shows it only when the server has a newer
    // version; while hidden it is not the active default button.
    download->Apply({.left = 278, .top = 119, .width = 80, .height = 20, .tabOrder = 4, .tabStop = false,
                     .visible = false, .fontName = kSystem, .fontSize = 0, .text = QStringLiteral("Download"),
                     .defaultButton = true, .cancelButton = false});
    download->OnPressed([this, download] { PushButton2_Pressed(download); });

    auto* heading = new Label(this);
    AddMember(QStringLiteral("StaticText3"), heading);
    heading->SetTextColor(kBlack);
    heading->Apply({.left = 17, .top = 13, .width = 100, .height = 20, .tabOrder = 6, .tabStop = false,
                    .fontName = kSystem, .fontSize = 0, .bold = true, .text = QStringLiteral("Tessary"),
                    .multiline = false});

    auto* address = new TextField(this);
    AddMember(QStringLiteral("EditField1"), address);
    address->SetBackgroundColor(kWhite);
    address->SetTextColor(kBlack);
    // Shows the update source that Event_Opening writes into it, without a border.
    address->Apply({.left = 14, .top = 173, .width = 342, .height = 22, .tabOrder = 7, .tabStop = true,
                    .fontName = kSystem, .fontSize = 0, .text = QString(), .border = false});

    auto* credit = new Label(this);
    AddMember(QStringLiteral("Label1"), credit);
    credit->SetTextColor(kBlack);
    credit->Apply({.left = 280, .top = 4, .width = 88, .height = 38, .tabOrder = 8, .tabStop = true,
                   .fontName = kSystem, .fontSize = 12,
                   .text = QStringLiteral("Tessary") + kCarriageReturn + QStringLiteral("2.5.0"), .multiline = true,
                   .transparent = true});

    // Not a control: it is made without the window as parent and is owned only through AddMember.
    auto* downloader = new HTTPSocket();
    AddMember(QStringLiteral("FileDownloader"), downloader);
    // Each handler also receives the socket as its sender, as the button handlers do.
    downloader->OnFileReceived([this, downloader](const QString& url, qint64 status, const QString& file) {
        FileDownloader_FileReceived(downloader, url, status, file);
    });
    downloader->OnReceivingProgressed([this, downloader](qint64 received, qint64 total, const ReceivedData& data) {
        FileDownloader_ReceivingProgressed(downloader, received, total, data);
    });
    downloader->OnError([this, downloader](const RuntimeError& error) { FileDownloader_Error(downloader, error); });

    // Checker gets no handlers, because Event_Opening uses it only through the blocking SendSync.
    AddMember(QStringLiteral("Checker"), new HTTPSocket());
}

// Windows are deleted on close, so a later Instance() builds a fresh window and runs the version
// check again.
void WindowDownload::PushButton1_Pressed(PushButton*) { Close(); }
