#include "platform/window.h"

#include "platform/application.h"
#include "platform/controls.h"
#include "platform/menu.h"
#include "platform/trace.h"
#include "platform/windowwidget.h"

#include <QCloseEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenuBar>
#include <QResizeEvent>
#include <QScreen>

namespace platform {

namespace {
QHash<QString, Window*>& openWindows()
{
    static QHash<QString, Window*> windows;
    return windows;
}
} // namespace

// ---- Member

Member::~Member() = default;

Window* Member::Owner() const { return (m_ownerAlive && *m_ownerAlive) ? m_owner : nullptr; }

// ---- WindowWidget

WindowWidget::WindowWidget(Window* owner) : m_owner(owner)
{
    setAttribute(Qt::WA_DeleteOnClose);
}

WindowWidget::~WindowWidget()
{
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
    if (m_widget)
        m_widget->move(left, m_widget->y());
}

void Window::SetTop(int top)
{
    if (m_widget)
        m_widget->move(m_widget->x(), top);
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
        // Every placement starts centred in the screen's free area, so that the
        // frame, title bar included, is on screen (left alone, a window opens at the
        // screen's corner with its title bar above it). A window's own code may
        // move it afterwards, as the update window's version check does.
        if (QScreen* screen = QGuiApplication::primaryScreen()) {
            const QRect area = screen->availableGeometry();
            m_widget->move(area.x() + std::max(0, (area.width() - m_widget->width()) / 2),
                           area.y() + std::max(0, (area.height() - m_widget->height()) / 2));
        }
    }
    if (m_settings.FullScreen)
        m_widget->showFullScreen();
    else
        m_widget->show();
    m_widget->raise();
    m_widget->activateWindow();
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
