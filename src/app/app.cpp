#include "app/app.h"

#include "app/module1.h"
#include "gradesheet/window1.h"
#include "update/windowdownload.h"

App::App() = default;

App* App::Instance() { return dynamic_cast<App*>(platform::Application::Registered()); }

void App::Event_Opening()
{
    Module1::CR = QStringLiteral("\n");
    Module1::appname = QStringLiteral("Tessary.app");
}

bool App::FileOpen_Action()
{
    Window1* main = Window1::Instance();
    // The chooser and the rows it reads belong to the main window: it comes forward
    // first, even from minimised.
    main->Show(nullptr);
    main->processopen();
    return false;
}

bool App::Checkforupdates_Action()
{
    WindowDownload::Instance()->Show(nullptr);
    return false;
}

bool App::FileNew_Action()
{
    Window1::Instance()->Show(nullptr);
    return false;
}
