#pragma once

#include <QString>
#include <functional>
#include <memory>

class QApplication;

namespace platform {

// The process plumbing around the application: the Qt runtime, the globals'
// initialisers and finalisers, the framework's initialisation and event loop.
class Runtime {
public:
    // Initialises the runtime (makes the Qt application).
    Runtime(int& argc, char** argv);
    ~Runtime();
    Runtime(const Runtime&) = delete;
    Runtime& operator=(const Runtime&) = delete;

    static void AddInitialiser(std::function<void()> init);
    static void AddFinaliser(std::function<void()> fini);
    void RunInitialisers();
    void RunFinalisers();
    // Shuts the runtime down and yields the exit status.
    int Shutdown();

    // The routine through which the framework calls program code under error handling.
    static void RegisterErrorRoutine();
    static void EnableHighResolutionDisplays();
    static void EnableDarkAppearance();
    static void SetUpClasses();
    static void SetUpPlugins();
    // Runs the framework's own initialisation: raises the application's opening and
    // calls the late start-up back.
    static void Initialise(const std::function<void()>& lateStartup);
    // Runs the event loop until the application quits; returns its exit code.
    static int RunEventLoop();

    // Test seam: called right before the event loop starts (a probe quits it at once).
    static std::function<void()>& BeforeEventLoop();

private:
    std::unique_ptr<QApplication> m_app;
};

} // namespace platform
