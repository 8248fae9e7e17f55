#include "update/windowdownload.h"

WindowDownload* WindowDownload::Instance()
{
    return InstanceOf<WindowDownload>(QStringLiteral("WindowDownload.WindowDownload"));
}

void WindowDownload::Layout()
{
    SetBackgroundColor(QColor(255, 255, 255));
    platform::WindowSettings s;
    s.Title = QStringLiteral("Update");
    s.Width = 370;
    s.Height = 200;
    s.Resizeable = false;
    s.MinimizeButton = false;
    s.MaximizeButton = false;
    s.Kind = 3;
    s.Placement = 3;
    ApplySettings(s);
}

void WindowDownload::CreateControls() { CreateControls0(); }
void WindowDownload::CreateControls0() {}
void WindowDownload::Event_Opening() {}
