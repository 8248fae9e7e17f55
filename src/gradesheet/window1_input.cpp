#include "gradesheet/window1.h"

// Reading a grade sheet into the grade table.
void Window1::processopen() {}
