#pragma once

#include "platform/menu.h"

// The application's one menu bar, shared by the application and every main window.
class Menu : public platform::MenuBar {
public:
    // The single menu bar, built on first use and kept for the life of the process.
    static Menu* Instance();
    static Menu* _implicitInstance;

    Menu();
    // Builds the "File" menu and its four items.
    void Untitled0();

    // Lets go of the menu bar at the end of the process.
    static void Release();
};
