#pragma once

#include "platform/window.h"

// The update window: checks the maker's server for a newer version and downloads it.
class WindowDownload : public platform::Window {
public:
    static WindowDownload* Instance();

    void Layout() override;
    void CreateControls() override;
    void CreateControls0();
    void Event_Opening() override;

private:
    friend class platform::Window;
    WindowDownload() = default;
};
