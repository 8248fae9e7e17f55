#include "platform/system.h"

#include "platform/errors.h"

#include <QDesktopServices>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QGuiApplication>
#include <QNetworkInterface>
#include <QPalette>
#include <QProcess>
#include <QStandardPaths>
#include <QUrl>
#include <filesystem>
#include <system_error>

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

// The desktop's launcher tells by its exit status whether a program for the file's
// type was found and started. Some launchers run that program to its end before
// they exit: one still running after a short wait has found it.
bool openWithLauncher(const QString& file)
{
    const QString launcher = QStandardPaths::findExecutable(QStringLiteral("xdg-open"));
    if (launcher.isEmpty())
        return QDesktopServices::openUrl(QUrl::fromLocalFile(file));
    // No parent: a process object destroyed at quit would kill the launcher, and
    // with it a program that it runs in the foreground. It frees itself when done.
    auto* process = new QProcess();
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
    process->start(launcher, {file});
    if (!process->waitForStarted()) {
        delete process;
        return false;
    }
    constexpr int kWaitMs = 2000;
    if (!process->waitForFinished(kWaitMs))
        return true;
    return process->exitStatus() == QProcess::NormalExit && process->exitCode() == 0;
}

SystemSeams realSystem()
{
    SystemSeams s;
    s.hasNetworkConnection = anyInterfaceUp;
    s.isDarkMode = paletteIsDark;
    s.desktopFolder = [] { return QStandardPaths::writableLocation(QStandardPaths::DesktopLocation); };
    s.openWithDefaultApplication = openWithLauncher;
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
QString DesktopFolder()
{
    const QString folder = System().desktopFolder();
    if (folder.isEmpty())
        throw IOError(QStringLiteral("The Desktop folder could not be found."), QString(),
                      QStringLiteral("No home folder is known for this user."));
    // A fresh or minimal account may have none yet: it is made under the name the
    // desktop gives it, which follows the user's language and settings.
    if (!QFileInfo(folder).isDir()) {
        std::error_code error;
        std::filesystem::create_directories(std::filesystem::path(QFile::encodeName(folder).toStdString()), error);
        if (error)
            throw IOError(QStringLiteral("The Desktop folder could not be made."), QDir::toNativeSeparators(folder),
                          QString::fromLocal8Bit(error.message()));
    }
    return folder;
}
bool OpenWithDefaultApplication(const QString& file) { return System().openWithDefaultApplication(file); }
QString UpdateSource() { return System().updateSource(); }

} // namespace platform
