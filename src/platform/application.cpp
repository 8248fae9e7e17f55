/*
 * Keeps the registered application's version data, menu bar and named menu handlers, runs those
 * handlers through the dispatcher, and turns escaped errors into a message to the person.
 */
#include "platform/application.h"

#include "platform/dialogs.h"
#include "platform/errors.h"
#include "platform/trace.h"

namespace platform {

namespace {
Application* g_registered = nullptr;
} // namespace

Application::Application() = default;

// Clears the registration only when this object is the one registered, so destroying another
// instance leaves it in place.
Application::~Application()
{
    if (g_registered == this)
        g_registered = nullptr;
}

void Application::SetVersionData(const VersionData& data)
{
    m_version = data;
    Trace::Record(QStringLiteral("app version %1.%2.%3 nonrelease=%4 stage=%5 long=%6")
                      .arg(data.MajorVersion)
                      .arg(data.MinorVersion)
                      .arg(data.BugVersion)
                      .arg(data.NonReleaseVersion)
                      .arg(data.StageCode)
                      .arg(data.LongVersion));
}

void Application::SetMenuBar(MenuBar* bar)
{
    m_menuBar = bar;
    Trace::Record(QStringLiteral("app menubar"));
}

void Application::AddMenuHandler(const QString& itemName, std::function<bool()> handler)
{
    Trace::Record(QStringLiteral("menu handler %1").arg(itemName));
    m_handlers.emplace_back(itemName, std::move(handler));
}

QStringList Application::MenuHandlerNames() const
{
    QStringList names;
    for (const auto& h : m_handlers)
        names.append(h.first);
    return names;
}

// With duplicate names, the first one registered wins. The return says only whether a name
// matched, not what the handler answered.
bool Application::InvokeMenuHandler(const QString& itemName)
{
    for (const auto& h : m_handlers) {
        if (h.first == itemName) {
            bool result = false;
            Dispatch([&] { result = h.second(); });
            return true;
        }
    }
    return false;
}

void Application::Register(Application* app)
{
    g_registered = app;
    if (app)
        Trace::Record(QStringLiteral("app registered"));
}

Application* Application::Registered() { return g_registered; }

// A RuntimeError gives its message, then a File line and a Reason line when they are non-empty.
// For example, "Cannot read" with file "g.txt" and no reason becomes "Cannot read\n\nFile: g.txt".
// Any other exception gets a general prefix and its what() text, read in the local 8-bit encoding.
QString Application::DescribeError(const std::exception& error)
{
    const auto* known = dynamic_cast<const RuntimeError*>(&error);
    if (!known)
        return QStringLiteral("Something went wrong: %1").arg(QString::fromLocal8Bit(error.what()));
    QString text = known->Message();
    if (!known->File().isEmpty())
        text += QStringLiteral("\n\nFile: %1").arg(known->File());
    if (!known->Reason().isEmpty())
        text += QStringLiteral("\nReason: %1").arg(known->Reason());
    return text;
}

void Application::HandleUnhandledError(const std::exception& error)
{
    Trace::Record(QStringLiteral("unhandled error"));
    const LongWork::TellingFailure telling;
    ShowMessage(QStringLiteral("Tessary"), DescribeError(error));
}

} // namespace platform
