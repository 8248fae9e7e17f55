#include "gradesheet/window1.h"

// Printing the person blocks.
void Window1::PushButtonPrint_Pressed(platform::PushButton*) {}
