#pragma once

#include <QByteArray>
#include <QString>
#include <functional>

namespace platform {

// What the desktop and the build provide, behind replaceable functions: production
// asks the system, tests answer for it (like Dialogs() for what a person answers).
struct SystemSeams {
    // Whether some network interface other than loopback is up and running.
    std::function<bool()> hasNetworkConnection;
    // Whether the system shows the dark appearance.
    std::function<bool()> isDarkMode;
    // Where the user's Desktop folder is, whether or not it exists yet.
    std::function<QString()> desktopFolder;
    // Opens a file with the system's default application for its type; false when
    // there is no launcher, or the launcher found no program for the file.
    std::function<bool(const QString& file)> openWithDefaultApplication;
    // The HTTPS folder, ending in "/", that holds the version file and the update archive.
    std::function<QString()> updateSource;
    // Further certificate authorities (PEM) that the HTTP client trusts besides the
    // system's. Production trusts the system's alone; only a test's own server
    // needs this.
    std::function<QByteArray()> extraCertificateAuthorities;
};

SystemSeams& System();
// Puts the real system back.
void ResetSystem();

bool HasNetworkConnection();
bool IsDarkMode();
// The user's Desktop folder, made first where it does not exist yet. Raises IOError
// when it cannot be made.
QString DesktopFolder();
bool OpenWithDefaultApplication(const QString& file);
QString UpdateSource();

} // namespace platform
