/*
 * Holds a tree of menu items and turns it into Qt menu bars for windows. Each item owns one
 * QAction and its children; a triggered action hands the item's name to the registered
 * application's menu handler once the application is idle, while the quit item ends the
 * application instead. Every bar made from the tree, and every window given its shortcuts, holds
 * those same actions.
 */
#include "platform/menu.h"

#include "platform/application.h"

#include <QAction>
#include <QMenu>
#include <QMenuBar>

namespace platform {

MenuItem::MenuItem() : m_action(new QAction())
{
    // The menu bar belongs to the application: its keys work in every window of it.
    m_action->setShortcutContext(Qt::ApplicationShortcut);
    // Triggered is virtual, so the quit item's override runs from this same connection.
    QObject::connect(m_action, &QAction::triggered, [this] { Triggered(); });
}

MenuItem::~MenuItem()
{
    m_children.clear();
    delete m_action;
}

void MenuItem::SetText(const QString& text)
{
    m_text = text;
    m_action->setText(text);
}

void MenuItem::SetShortcut(const QString& shortcut)
{
    m_shortcut = shortcut;
    QString qt = shortcut;
    // "Cmd+n" becomes "Ctrl+n" for any case of Cmd, the form PortableText parses.
    qt.replace(QLatin1String("Cmd+"), QLatin1String("Ctrl+"), Qt::CaseInsensitive);
    m_action->setShortcut(QKeySequence(qt, QKeySequence::PortableText));
}

void MenuItem::SetVisible(bool visible)
{
    m_visible = visible;
    m_action->setVisible(visible);
}

void MenuItem::SetAutoEnable(bool on)
{
    m_autoEnable = on;
    m_action->setEnabled(true);
}

void MenuItem::Append(MenuItem* child) { m_children.emplace_back(child); }

MenuItem* MenuItem::Item(int index) const
{
    if (index < 0 || index >= Count())
        return nullptr;
    return m_children[static_cast<size_t>(index)].get();
}

MenuItem* MenuItem::Child(const QString& name) const
{
    for (const auto& c : m_children)
        if (c->Name() == name)
            return c.get();
    return nullptr;
}

MenuItem* MenuItem::FindItem(const QString& name) const
{
    for (const auto& c : m_children) {
        if (c->Name() == name)
            return c.get();
        if (MenuItem* found = c->FindItem(name))
            return found;
    }
    return nullptr;
}

void MenuItem::Triggered()
{
    // The name is copied so the deferred call needs nothing from the item, and it does nothing if
    // no application is registered by then.
    Application::WhenIdle([name = m_name] {
        if (Application* app = Application::Registered())
            app->InvokeMenuHandler(name);
    });
}

void QuitMenuItem::Triggered() { Application::Quit(); }

void MenuItem::AddShortcutsTo(QWidget* window) const
{
    for (const auto& c : m_children) {
        // Only items with a shortcut are added; the recursion reaches the items of nested menus.
        if (!c->Shortcut().isEmpty())
            window->addAction(c->Action());
        c->AddShortcutsTo(window);
    }
}

namespace {
// A menu's title as the bar shows it: its first letter not taken by an earlier menu
// opens it with Alt, as on every Linux desktop; an ampersand in the text stays one.
QString titleWithMnemonic(const QString& text, QString& taken)
{
    QString shown = text;
    // Each ampersand is doubled, and the loop steps over each pair. Example: "Save & Quit" with
    // "s" taken becomes "S&ave && Quit".
    shown.replace(QLatin1Char('&'), QLatin1String("&&"));
    for (qsizetype i = 0; i < shown.size(); ++i) {
        if (shown[i] == QLatin1Char('&')) {
            ++i;
            continue;
        }
        const QChar key = shown[i].toLower();
        if (key.isLetterOrNumber() && !taken.contains(key)) {
            taken.append(key);
            shown.insert(i, QLatin1Char('&'));
            break;
        }
    }
    return shown;
}
} // namespace

QMenuBar* MenuBar::CreateView(QWidget* parent) const
{
    auto* bar = new QMenuBar(parent);
    // Drawn by Qt inside the window rather than handed to a platform-wide bar.
    bar->setNativeMenuBar(false);
    // Accumulates the lowercased mnemonic keys over this bar's menus, so no two menus get the same
    // one.
    QString taken;
    for (int i = 0; i < Count(); ++i) {
        const MenuItem* menu = Item(i);
        QMenu* qmenu = bar->addMenu(titleWithMnemonic(menu->Text(), taken));
        qmenu->menuAction()->setVisible(menu->Visible());
        qmenu->setObjectName(menu->Name());
        for (int j = 0; j < menu->Count(); ++j)
            qmenu->addAction(menu->Item(j)->Action());
    }
    return bar;
}

} // namespace platform
