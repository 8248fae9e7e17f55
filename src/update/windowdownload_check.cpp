#include "app/module1.h"
#include "gradesheet/window1.h"
#include "platform/application.h"
#include "platform/system.h"
#include "update/windowdownload.h"

#include <cmath>

using namespace platform;

// The version check: runs whole while the window opens, and leaves exactly one
// message in StaticText1.
void WindowDownload::Event_Opening()
{
    Module1::version = QStringLiteral("2.50 September 26, 2023");
    Module1::websource = UpdateSource();
    EditField1()->SetText(Module1::websource);

    // The left edge lands on the main window's vertical centre line.
    const qint64 mainLeft = Window1::Instance()->Left();
    const qint64 mainWidth = Window1::Instance()->Width();
    SetLeft(static_cast<int>(std::trunc(double(mainWidth) * 0.5 + double(mainLeft))));

    const QString& CR = Module1::CR;
    const QString offline = QStringLiteral("Web connection was unsuccessful.") + CR
        + QStringLiteral("Please check network or use a browser to access link.");
    QString message;
    if (!HasNetworkConnection()) {
        message = offline;
    } else {
        QString online;
        bool answered = true;
        try {
            // Close, like the close box, abandons the check while it waits: the window
            // then closes. Quit ends it too.
            const Application::CancelsWait closeCancels(PushButton1());
            online = Checker()->SendSync(QStringLiteral("GET"), Module1::websource + QStringLiteral("tessary_version.txt"),
                                         30);
        } catch (const HTTPError&) {
            // No answer at all tells the person the same as no network.
            answered = false;
        }
        if (!answered) {
            message = offline;
        } else if (online.contains(QLatin1Char('<'))) {
            message = QStringLiteral("There is a problem with the update link.") + CR
                + QStringLiteral("Please use a browser to access link.");
        } else {
            // A version file edited by hand with other capitals is still the same version.
            const int order = QString::compare(online, Module1::version, Qt::CaseInsensitive);
            if (order > 0) {
                message = QStringLiteral("The newest version is ") + online + QStringLiteral(".") + CR
                    + QStringLiteral("You are running version ") + Module1::version + QStringLiteral(".") + CR + CR
                    + QStringLiteral("Download latest version to desktop?");
                PushButton1()->SetCaption(QStringLiteral("Later"));
                PushButton2()->SetVisible(true);
            } else if (order < 0) {
                message = QStringLiteral("You are running version ") + Module1::version + CR
                    + QStringLiteral("which is newer than online ") + online + QStringLiteral(".");
            } else {
                message = QStringLiteral("You are running version ") + Module1::version + QStringLiteral(".") + CR
                    + CR + QStringLiteral("This 64 bit version of Tessary is up to date.");
                if (IsDarkMode())
                    message += CR + QStringLiteral("Currently running in dark mode.");
            }
        }
    }
    StaticText1()->SetText(message);
}
