#include "gradesheet/window1.h"

// Saving the output rows as a text file.
void Window1::PushButtonSave_Pressed(platform::PushButton*) {}
