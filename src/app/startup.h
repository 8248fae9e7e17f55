#pragma once

// The process entry and the fixed order in which the application comes up.
namespace Startup {
int main(int argc, char** argv);
void Main();
void EarlyStartup();
void InitFileTypes();
void NewAppInstance();
void ApplicationAddMenuHandlers();
void LateStartup();
void MakeDefaultView();
} // namespace Startup
