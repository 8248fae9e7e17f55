#pragma once

#include <QColor>
#include <QHash>
#include <QMargins>
#include <QPointer>
#include <QString>
#include <memory>
#include <vector>

#include "platform/errors.h"

class QWidget;
class QMenuBar;

namespace platform {

class MenuBar;
class PushButton;
class Window;
class WindowWidget;

struct WindowSettings {
    int Width = 640;
    int Height = 600;
    int MinimumWidth = 64;
    int MinimumHeight = 64;
    int MaximumWidth = 32000;
    int MaximumHeight = 32000;
    int Kind = 0;          // 0: an ordinary top-level window
    QString Title;
    bool CloseButton = true;
    bool MaximizeButton = true;
    bool MinimizeButton = true;
    bool FullScreenButton = false;
    bool Resizeable = true;
    bool FullScreen = false;
    int Placement = 0;     // every placement: centred in the screen's free area when first shown
    bool Visible = true;
    bool HasBackgroundColor = false;
};

// Something a window holds under a name: a control, or a non-visual member.
class Member {
public:
    virtual ~Member();
    QString Name() const { return m_name; }
    // The window it belongs to; nullptr once the window is gone.
    Window* Owner() const;

protected:
    Member() = default;

private:
    friend class Window;
    QString m_name;
    Window* m_owner = nullptr;
    std::shared_ptr<bool> m_ownerAlive;
};

// A top-level window. Width and height are those of its content area; control
// positions are measured from the content area's top-left corner.
class Window {
public:
    virtual ~Window();
    Window(const Window&) = delete;
    Window& operator=(const Window&) = delete;

    // The design hook, the controls hook and the window events.
    virtual void Layout() {}
    virtual void CreateControls() {}
    virtual void Event_Opening() {}
    virtual void Event_Resized() {}

    void SetBackgroundColor(const QColor& colour) { m_backgroundColour = colour; }
    QColor BackgroundColor() const { return m_backgroundColour; }
    void SetMenuBar(MenuBar* bar);
    MenuBar* GetMenuBar() const { return m_menuBar; }
    // Applies the window's own settings in one step.
    void ApplySettings(const WindowSettings& settings);
    const WindowSettings& Settings() const { return m_settings; }

    // Registers a member under its name; the window owns it from here on.
    void AddMember(const QString& name, Member* member);
    Member* FindMember(const QString& name) const;
    QStringList MemberNames() const;
    // The member of that name as the given kind; raises a nil-object error when
    // there is none of that kind.
    template <class T> T* Find(const QString& name) const
    {
        if (auto* typed = dynamic_cast<T*>(FindMember(name)))
            return typed;
        throw NilObjectError(QStringLiteral("the window has no %1").arg(name));
    }

    QString Title() const;
    int Left() const;
    int Top() const;
    int Width() const;
    int Height() const;
    void SetLeft(int left);
    void SetTop(int top);
    void SetWidth(int width) { Resize(width, Height()); }
    void SetHeight(int height) { Resize(Width(), height); }
    void Resize(int width, int height);

    // Shows the window and brings it forward; a minimised window comes back as it
    // was before (a maximised one stays maximised).
    void Show(Window* parent = nullptr);
    void Close();
    bool Visible() const;
    bool IsOpen() const { return m_open; }
    QString ClassName() const { return m_className; }

    // The Qt side, for the framework's own use and for tests.
    QWidget* NativeWindow() const;
    QWidget* Content() const;

    // The open window of a class, if any.
    static Window* OpenInstance(const QString& className);

protected:
    Window();

    // The single-instance accessor behind every window class's Instance(): returns
    // the open window of the class, or makes one (design hook, controls hook, shown
    // when its design says visible, then Opening). It is registered as the class's
    // instance before it is built, so a resize during construction finds it.
    template <class T> static T* InstanceOf(const QString& className)
    {
        if (Window* open = OpenInstance(className))
            return static_cast<T*>(open);
        T* made = new T();
        made->Construct(className);
        return made;
    }

private:
    friend class WindowWidget;
    void Construct(const QString& className);
    void OnResized(int width, int height);
    void OnMoved();
    void OnClosed();
    // Keeps the frame, title bar included, inside the screen's free area.
    void KeepOnScreen();
    QMargins FrameMargins() const;
    // Asks the window manager for a title bar with a close button only.
    void AskCloseButtonOnly();
    void ApplyTabOrder();
    void StackControls();
    // The default push button while it is shown and enabled, or nullptr.
    PushButton* ActiveDefaultButton() const;
    int MenuBarHeight() const;

    QString m_className;
    bool m_open = false;
    bool m_opening = false; // inside Event_Opening
    bool m_everShown = false;
    WindowSettings m_settings;
    QColor m_backgroundColour;
    MenuBar* m_menuBar = nullptr;
    WindowWidget* m_widget = nullptr;
    QMenuBar* m_menuView = nullptr;
    QWidget* m_content = nullptr;
    int m_lastWidth = 0;
    int m_lastHeight = 0;
    QMargins m_placedWith; // the frame margins the last KeepOnScreen went by
    std::vector<std::unique_ptr<Member>> m_members;
    QHash<QString, Member*> m_byName;
    std::shared_ptr<bool> m_alive;
};

} // namespace platform
