/*
 * Keeps one menu bar in _implicitInstance, built on the first call to Instance. Construction adds
 * a File heading and then appends four items from a table. Release deletes the bar and nulls the
 * pointer, so a later Instance builds a new one.
 */
#include "app/menu.h"

Menu* Menu::_implicitInstance = nullptr;

Menu* Menu::Instance()
{
    if (!_implicitInstance) {
        // Stored only once fully built, so a failed build is tried afresh next time.
        auto* made = new Menu();
        _implicitInstance = made;
    }
    return _implicitInstance;
}

Menu::Menu() { Untitled0(); }

void Menu::Untitled0()
{
    auto* file = new platform::MenuItem();
    file->SetName(QStringLiteral("MenuFile"));
    // The heading is not auto-enabled, while each item below is.
    file->SetAutoEnable(false);
    file->SetText(QStringLiteral("File"));
    file->SetVisible(true);
    file->SetShortcut(QString());
    AddMenu(file);

    struct Row {
        const char* name;
        const char* text;
        const char* shortcut;
        bool quit;
    };
    static const Row rows[] = {
        {"FileNew", "Show Window", "Cmd+N", false},
        {"FileOpen", "Open tab-text file", "Cmd+O", false},
        {"Checkforupdates", "Check for updates...", "", false},
        {"FileQuit", "Quit", "Cmd+Q", true},
    };
    for (const Row& row : rows) {
        // Only the row marked quit becomes a QuitMenuItem, the type Window1::FileQuit recovers
        // with a dynamic_cast.
        platform::MenuItem* item = row.quit ? new platform::QuitMenuItem() : new platform::MenuItem();
        item->SetName(QString::fromLatin1(row.name));
        item->SetAutoEnable(true);
        item->SetText(QString::fromLatin1(row.text));
        item->SetVisible(true);
        item->SetShortcut(QString::fromLatin1(row.shortcut));
        // Finds the heading by the name given to it above, so AddMenu must come first.
        Child(QStringLiteral("MenuFile"))->Append(item);
    }
}

void Menu::Release()
{
    delete _implicitInstance;
    _implicitInstance = nullptr;
}
