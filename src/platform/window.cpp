#include "platform/window.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/trace.h"
#include "platform/windowwidget.h"

#include <QAccessible>
#include <QAccessibleWidget>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>
#include <QWindow>

namespace platform {

namespace {
QHash<QString, Window*>& openWindows()
{
    static QHash<QString, Window*> windows;
    return windows;
}

// The frame the window manager gave the last window it framed: the best guess for
// a window it has not framed yet.
QMargins g_lastFrame;
} // namespace

// ---- Member

Member::~Member() = default;

Window* Member::Owner() const { return (m_ownerAlive && *m_ownerAlive) ? m_owner : nullptr; }

// ---- WindowWidget

namespace {
// A plain top-level widget reads to assistive technology as a nameless pane; ours are
// windows, named by their titles.
QAccessibleInterface* windowFactory(const QString& className, QObject* object)
{
    if (className != QLatin1String("QWidget") || !object || !object->isWidgetType())
        return nullptr;
    const auto* window = dynamic_cast<WindowWidget*>(static_cast<QWidget*>(object));
    if (!window)
        return nullptr;
    return new QAccessibleWidget(const_cast<WindowWidget*>(window),
                                 window->AnnouncedAsDialog() ? QAccessible::Dialog : QAccessible::Window);
}
} // namespace

WindowWidget::WindowWidget(Window* owner) : m_owner(owner)
{
    static const bool accessible = (QAccessible::installFactory(windowFactory), true);
    Q_UNUSED(accessible);
    setAttribute(Qt::WA_DeleteOnClose);
}

WindowWidget::~WindowWidget()
{
    // Gone from the screen first: what the window holds (a sheet of gigabytes) takes a
    // while to give back, and the person has already left it.
    if (isVisible())
        hide();
    if (Window* owner = m_owner) {
        m_owner = nullptr;
        owner->m_widget = nullptr;
        delete owner;
    }
}

void WindowWidget::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    if (m_owner)
        m_owner->OnResized(event->size().width(), event->size().height());
}

void WindowWidget::moveEvent(QMoveEvent* event)
{
    QWidget::moveEvent(event);
    if (m_owner)
        m_owner->OnMoved();
}

void WindowWidget::keyPressEvent(QKeyEvent* event)
{
    // Qt lets Return press the default button only in a dialog; here every window
    // does, as a default button does on every desktop. A field or button that uses
    // Return itself never passes it on to here.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && m_owner && (event->modifiers() & ~Qt::KeypadModifier) == Qt::NoModifier) {
        if (PushButton* button = m_owner->ActiveDefaultButton()) {
            button->Click();
            return;
        }
    }
    QWidget::keyPressEvent(event);
}

void WindowWidget::closeEvent(QCloseEvent* event)
{
    // An opening handler may wait for the network, running events meanwhile: the
    // window must outlive it, so the close box does nothing until it returns.
    if (m_owner && m_owner->m_opening) {
        event->ignore();
        return;
    }
    event->accept();
    if (!m_owner)
        return;
    // A running handler may go on using the window until its next yield: the window
    // closes now, and is freed once every handler has returned.
    if (Application::Busy()) {
        setAttribute(Qt::WA_DeleteOnClose, false);
        Application::ClosedDuringWork(m_owner, this);
    }
    m_owner->OnClosed();
}

// ---- Window

Window::Window() : m_alive(std::make_shared<bool>(true)) {}

Window::~Window()
{
    *m_alive = false;
    OnClosed();
    m_members.clear();
    if (WindowWidget* w = m_widget) {
        m_widget = nullptr;
        w->Detach();
        delete w;
    }
}

Window* Window::OpenInstance(const QString& className) { return openWindows().value(className, nullptr); }

void Window::Construct(const QString& className)
{
    m_className = className;
    m_widget = new WindowWidget(this);
    m_content = new QWidget(m_widget);
    // Here the menu bar lives in a window, not on the screen's edge: without this,
    // closing the main window would leave the other windows without its keys.
    if (Application* app = Application::Registered(); app && app->GetMenuBar())
        app->GetMenuBar()->AddShortcutsTo(m_widget);
    m_open = true;
    openWindows().insert(className, this);
    Trace::Record(QStringLiteral("window %1").arg(className));
    try {
        Layout();
        CreateControls();
    } catch (...) {
        // A window that could not be built is not kept.
        delete this;
        throw;
    }
    m_lastWidth = m_settings.Width;
    m_lastHeight = m_settings.Height;
    ApplyTabOrder();
    StackControls();
    if (m_settings.Visible)
        Show();
    m_opening = true;
    struct OpeningDone {
        bool& flag;
        ~OpeningDone() { flag = false; }
    } done{m_opening};
    Event_Opening();
}

void Window::StackControls()
{
    // A control made later covers the ones before it over its whole frame, even
    // where it draws nothing. Controls that draw only part of their frame (labels,
    // check boxes) therefore go beneath those that fill theirs, so that every
    // visible part of a button, field or list takes its own clicks.
    for (const auto& m : m_members)
        if (auto* c = dynamic_cast<Control*>(m.get()); c && c->Widget() && c->FillsFrame())
            c->Widget()->raise();
}

PushButton* Window::ActiveDefaultButton() const
{
    for (const auto& m : m_members)
        if (auto* b = dynamic_cast<PushButton*>(m.get()); b && b->IsDefault() && b->Widget()
            && b->Widget()->isVisible() && b->Widget()->isEnabled())
            return b;
    return nullptr;
}

void Window::ApplyTabOrder()
{
    std::vector<Control*> order;
    for (const auto& m : m_members)
        if (auto* c = dynamic_cast<Control*>(m.get()); c && c->Widget() && c->Widget()->focusPolicy() & Qt::TabFocus)
            order.push_back(c);
    std::stable_sort(order.begin(), order.end(),
                     [](const Control* a, const Control* b) { return a->TabOrder() < b->TabOrder(); });
    for (size_t i = 1; i < order.size(); ++i)
        QWidget::setTabOrder(order[i - 1]->Widget(), order[i]->Widget());
}

void Window::SetMenuBar(MenuBar* bar)
{
    m_menuBar = bar;
    delete m_menuView;
    m_menuView = bar ? bar->CreateView(m_widget) : nullptr;
}

int Window::MenuBarHeight() const { return m_menuView ? m_menuView->sizeHint().height() : 0; }

void Window::ApplySettings(const WindowSettings& s)
{
    m_settings = s;
    const int mb = MenuBarHeight();
    m_widget->setWindowTitle(s.Title);
    Qt::WindowFlags flags = Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint;
    if (s.CloseButton)
        flags |= Qt::WindowCloseButtonHint | Qt::WindowSystemMenuHint;
    if (s.MinimizeButton)
        flags |= Qt::WindowMinimizeButtonHint;
    if (s.MaximizeButton && s.Resizeable)
        flags |= Qt::WindowMaximizeButtonHint;
    if (s.FullScreenButton)
        flags |= Qt::WindowFullscreenButtonHint;
    m_widget->setWindowFlags(flags);
    if (s.CloseButton && !s.MinimizeButton && !(s.MaximizeButton && s.Resizeable) && !s.FullScreenButton)
        AskCloseButtonOnly();
    if (s.Resizeable) {
        m_widget->setMinimumSize(s.MinimumWidth, s.MinimumHeight + mb);
        m_widget->setMaximumSize(s.MaximumWidth, s.MaximumHeight + mb);
    } else {
        m_widget->setFixedSize(s.Width, s.Height + mb);
    }
    m_widget->resize(s.Width, s.Height + mb);
    m_content->setGeometry(0, mb, s.Width, s.Height);
    if (m_menuView)
        m_menuView->setGeometry(0, 0, s.Width, mb);
}

void Window::AskCloseButtonOnly()
{
    // For these flags Qt writes Motif hints without the minimise and maximise
    // functions, which most window managers follow. Openbox takes no button away for
    // Motif hints, only for the kind of window: a torn-off tool bar keeps its title
    // and close button and nothing else. Qt's X11 platform announces that kind when
    // the window carries this property as it is made or as its flags change.
    if (QGuiApplication::platformName() != QLatin1String("xcb"))
        return;
    m_widget->winId();
    QWindow* handle = m_widget->windowHandle();
    if (!handle)
        return;
    constexpr int toolBarKind = 0x08;
    handle->setProperty("_q_xcb_wm_window_type", toolBarKind);
    const Qt::WindowFlags flags = handle->flags();
    handle->setFlags(flags ^ Qt::WindowSystemMenuHint);
    handle->setFlags(flags);
}

void Window::AddMember(const QString& name, Member* member)
{
    member->m_name = name;
    member->m_owner = this;
    member->m_ownerAlive = m_alive;
    m_members.emplace_back(member);
    m_byName.insert(name, member);
}

Member* Window::FindMember(const QString& name) const { return m_byName.value(name, nullptr); }

QStringList Window::MemberNames() const
{
    QStringList names;
    for (const auto& m : m_members)
        names.append(m->Name());
    return names;
}

QString Window::Title() const { return m_widget ? m_widget->windowTitle() : QString(); }
int Window::Left() const { return m_widget ? m_widget->x() : 0; }
int Window::Top() const { return m_widget ? m_widget->y() : 0; }
int Window::Width() const { return m_widget ? m_widget->width() : 0; }
int Window::Height() const { return m_widget ? m_widget->height() - MenuBarHeight() : 0; }

void Window::SetLeft(int left)
{
    if (!m_widget)
        return;
    m_widget->move(left, m_widget->y());
    // Where a window's opening places it, it opens inside the screen.
    if (m_opening)
        KeepOnScreen();
}

void Window::SetTop(int top)
{
    if (!m_widget)
        return;
    m_widget->move(m_widget->x(), top);
    // Where a window's opening places it, it opens inside the screen.
    if (m_opening)
        KeepOnScreen();
}

void Window::Resize(int width, int height)
{
    if (m_widget)
        m_widget->resize(width, height + MenuBarHeight());
}

void Window::Show(Window* /*parent*/)
{
    if (!m_widget)
        return;
    if (!m_everShown) {
        m_everShown = true;
        // Every placement starts centred in the screen's free area. A window's own
        // code may move it afterwards, as the update window's version check does.
        KeepOnScreen();
        if (QScreen* screen = m_widget->screen()) {
            const QRect area = screen->availableGeometry();
            const QSize frame = m_widget->size().grownBy(FrameMargins());
            m_widget->move(area.x() + std::max(0, (area.width() - frame.width()) / 2),
                           area.y() + std::max(0, (area.height() - frame.height()) / 2));
        }
    }
    // Without a task bar nothing else brings a minimised window back.
    if (m_widget->windowState() & Qt::WindowMinimized)
        m_widget->setWindowState(m_widget->windowState() & ~Qt::WindowMinimized);
    if (m_settings.FullScreen)
        m_widget->showFullScreen();
    else
        m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
}

QMargins Window::FrameMargins() const
{
    const QRect frame = m_widget->frameGeometry();
    const QRect content = m_widget->geometry();
    const QMargins margins(content.left() - frame.left(), content.top() - frame.top(),
                           frame.right() - content.right(), frame.bottom() - content.bottom());
    if (!margins.isNull())
        g_lastFrame = margins;
    else if (!m_widget->isVisible() || !m_widget->windowHandle() || !m_widget->windowHandle()->isExposed())
        return g_lastFrame;
    return margins;
}

void Window::KeepOnScreen()
{
    QScreen* screen = m_widget ? m_widget->screen() : nullptr;
    if (!screen || (m_widget->windowState() & (Qt::WindowMinimized | Qt::WindowMaximized | Qt::WindowFullScreen)))
        return;
    const QRect area = screen->availableGeometry();
    const QMargins frame = FrameMargins();
    m_placedWith = frame;
    // Too large for the screen: smaller, as a person would make it (the resize
    // handler runs). A window of fixed size keeps its size and shows its top left.
    const QSize room = area.size().shrunkBy(frame);
    const QSize size = m_widget->size();
    if (size.width() > room.width() || size.height() > room.height())
        m_widget->resize(std::min(size.width(), room.width()), std::min(size.height(), room.height()));
    // A frame that crosses an edge moves in just enough.
    const QSize outer = m_widget->size().grownBy(frame);
    QPoint at = m_widget->pos();
    at.setX(std::max(area.left(), std::min(at.x(), area.x() + area.width() - outer.width())));
    at.setY(std::max(area.top(), std::min(at.y(), area.y() + area.height() - outer.height())));
    if (at != m_widget->pos())
        m_widget->move(at);
}

void Window::OnMoved()
{
    // The window manager's frame is known only once it has framed the window: a
    // window placed by a guess at it is placed again by the real one.
    if (m_everShown && FrameMargins() != m_placedWith)
        KeepOnScreen();
}

void Window::Close()
{
    if (m_widget)
        m_widget->close();
}

bool Window::Visible() const { return m_widget && m_widget->isVisible(); }

QWidget* Window::NativeWindow() const { return m_widget; }
QWidget* Window::Content() const { return m_content; }

void Window::OnResized(int width, int fullHeight)
{
    const int mb = MenuBarHeight();
    const int height = fullHeight - mb;
    m_content->setGeometry(0, mb, width, height);
    if (m_menuView)
        m_menuView->setGeometry(0, 0, width, mb);
    // Only a real change of size is a resize: showing at the design size is not.
    if (width == m_lastWidth && height == m_lastHeight)
        return;
    const int dx = width - m_lastWidth;
    const int dy = height - m_lastHeight;
    m_lastWidth = width;
    m_lastHeight = height;
    for (const auto& m : m_members)
        if (auto* control = dynamic_cast<Control*>(m.get()))
            control->FollowEdges(dx, dy);
    Application::Dispatch([this] { Event_Resized(); }, this);
}

void Window::OnClosed()
{
    if (!m_open)
        return;
    m_open = false;
    auto& open = openWindows();
    if (open.value(m_className) == this)
        open.remove(m_className);
}

} // namespace platform
