#include "platform/system.h"

#include <QDesktopServices>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QPalette>
#include <QStandardPaths>
#include <QUrl>

namespace platform {

namespace {

// Reachability backends need a system bus that many machines lack; an interface
// that is up, running and not loopback answers the same question everywhere.
bool anyInterfaceUp()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& i : interfaces) {
        const auto flags = i.flags();
        if (flags.testFlag(QNetworkInterface::IsUp) && flags.testFlag(QNetworkInterface::IsRunning)
            && !flags.testFlag(QNetworkInterface::IsLoopBack))
            return true;
    }
    return false;
}

// Qt 6.4 has no colour-scheme query: a dark theme draws light text on a dark window.
bool paletteIsDark()
{
    const QPalette palette = QGuiApplication::palette();
    return palette.color(QPalette::Window).lightness() < palette.color(QPalette::WindowText).lightness();
}

SystemSeams realSystem()
{
    SystemSeams s;
    s.hasNetworkConnection = anyInterfaceUp;
    s.isDarkMode = paletteIsDark;
    s.desktopFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); };
    s.openWithDefaultApplication = [](const QString& file) {
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    };
    s.updateSource = [] { return QStringLiteral(TESSARY_UPDATE_SOURCE); };
    s.extraCertificateAuthorities = [] { return QByteArray(); };
    return s;
}

} // namespace

SystemSeams& System()
{
    static SystemSeams seams = realSystem();
    return seams;
}

void ResetSystem() { System() = realSystem(); }

bool HasNetworkConnection() { return System().hasNetworkConnection(); }
bool IsDarkMode() { return System().isDarkMode(); }
QString DesktopFolder() { return System().desktopFolder(); }
bool OpenWithDefaultApplication(const QString& file) { return System().openWithDefaultApplication(file); }
QString UpdateSource() { return System().updateSource(); }

} // namespace platform
