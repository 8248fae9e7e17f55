#pragma once

#include "platform/application.h"

// The application object.
class App : public platform::Application {
public:
    App();
    // The application object registered with the framework, or nullptr.
    static App* Instance();

    void Event_Opening() override;
    bool FileOpen_Action();
    bool Checkforupdates_Action();
    bool FileNew_Action();
};
