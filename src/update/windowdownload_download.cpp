#include "app/module1.h"
#include "platform/dialogs.h"
#include "platform/system.h"
#include "update/windowdownload.h"

#include <QDir>

using namespace platform;

void WindowDownload::PushButton2_Pressed(PushButton*)
{
    // The running download goes on; a second one into the same file would fight it.
    if (FileDownloader()->IsBusy())
        return;
    // The bar and "This window will close when finished" appear only once the
    // download runs: one that cannot start (no Desktop, a folder it may not write)
    // is told, and leaves the offer as it was.
    const QString name = Module1::appname + QStringLiteral(".zip");
    const QString destination = QDir(DesktopFolder()).filePath(name);
    FileDownloader()->Send(QStringLiteral("GET"), Module1::websource + name, destination, 60);
    ProgressBar1()->SetVisible(true);
    StaticText2()->SetVisible(true);
}

void WindowDownload::FileDownloader_ReceivingProgressed(HTTPSocket*, qint64 bytesReceived, qint64 totalBytes,
                                                        const ReceivedData&)
{
    // The value first: at the first event the maximum is still the design's 100.
    ProgressBar1()->SetValue(double(bytesReceived));
    ProgressBar1()->SetMaximum(totalBytes);
}

void WindowDownload::FileDownloader_FileReceived(HTTPSocket*, const QString&, qint64, const QString& file)
{
    // The archive stays where it was saved: the person must learn where, to open it.
    if (!OpenWithDefaultApplication(file))
        ShowMessage(QStringLiteral("Tessary"),
                    QStringLiteral("The update was saved as:") + Module1::CR + QDir::toNativeSeparators(file)
                        + Module1::CR + Module1::CR
                        + QStringLiteral("It could not be opened: no program to open it was found. "
                                         "Please open it from there."));
    Close();
}

// Only a whole archive with a success status reaches the Desktop; anything else
// leaves no file behind and lets the person try again. A file that could not be
// written is no matter of the network: it is told with the file and its reason, and
// the offer stays.
void WindowDownload::FileDownloader_Error(HTTPSocket*, const RuntimeError& error)
{
    ProgressBar1()->SetVisible(false);
    ProgressBar1()->SetValue(0);
    StaticText2()->SetVisible(false);
    if (const auto* file = dynamic_cast<const IOError*>(&error))
        throw *file;
    StaticText1()->SetText(QStringLiteral("The download was unsuccessful.") + Module1::CR
                           + QStringLiteral("Please check network or use a browser to access link."));
}
