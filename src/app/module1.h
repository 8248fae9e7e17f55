#pragma once

#include <QString>

// The program's shared globals: empty when the process starts, never saved.
namespace Module1 {
extern QString appname;   // the update archive's base name, set when the application opens
extern QString CR;        // the line end used inside texts the program builds (a line feed)
extern QString version;   // the application's own version text, set by the update window
extern QString websource; // the update source folder (ends in "/"), set by the update window
extern QString psettings; // the page set-up accepted last, as the printer's settings text

// Empties all five (the globals' initialiser).
void Initialise();
} // namespace Module1
