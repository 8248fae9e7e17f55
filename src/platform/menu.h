#pragma once

#include <QString>
#include <memory>
#include <vector>

class QAction;
class QMenuBar;
class QWidget;

namespace platform {

// A menu item; a menu is an item with children, the menu bar is the root.
class MenuItem {
public:
    MenuItem();
    virtual ~MenuItem();
    MenuItem(const MenuItem&) = delete;
    MenuItem& operator=(const MenuItem&) = delete;

    void SetName(const QString& name) { m_name = name; }
    QString Name() const { return m_name; }
    void SetText(const QString& text);
    QString Text() const { return m_text; }
    // "Cmd+N" style: Cmd is the platform's standard modifier (Ctrl; Command on macOS).
    void SetShortcut(const QString& shortcut);
    QString Shortcut() const { return m_shortcut; }
    void SetVisible(bool visible);
    bool Visible() const { return m_visible; }
    void SetAutoEnable(bool on);
    bool AutoEnable() const { return m_autoEnable; }
    virtual bool IsQuitItem() const { return false; }

    // Appends a child (taking ownership) after the children already there.
    void Append(MenuItem* child);
    void AddMenu(MenuItem* menu) { Append(menu); }
    int Count() const { return static_cast<int>(m_children.size()); }
    MenuItem* Item(int index) const;
    // A direct child by name, or nullptr.
    MenuItem* Child(const QString& name) const;
    // Any descendant by name, or nullptr.
    MenuItem* FindItem(const QString& name) const;

    QAction* Action() const { return m_action; }
    // Lets the descendants' shortcuts reach the application from a window that
    // shows no menu bar. Each item's action is the same object everywhere, so a
    // key fires it once however many windows hold it.
    void AddShortcutsTo(QWidget* window) const;

protected:
    virtual void Triggered();

private:
    QString m_name;
    QString m_text;
    QString m_shortcut;
    bool m_visible = true;
    bool m_autoEnable = false;
    QAction* m_action;
    std::vector<std::unique_ptr<MenuItem>> m_children;
};

// The item that ends the application.
class QuitMenuItem : public MenuItem {
public:
    bool IsQuitItem() const override { return true; }

protected:
    void Triggered() override;
};

class MenuBar : public MenuItem {
public:
    // A Qt menu bar showing this tree, for one window; the actions are shared.
    QMenuBar* CreateView(QWidget* parent) const;
};

} // namespace platform
