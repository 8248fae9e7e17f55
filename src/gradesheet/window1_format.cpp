#include "gradesheet/window1.h"

// The per-person output rows and the options that shape them.
void Window1::processchange() {}
QString Window1::aleft(const QString& s, float) const { return s; }
QString Window1::aright(const QString& s, float) const { return s; }
void Window1::EditField2_TextChanged(platform::TextField*) {}
void Window1::EditField3_TextChanged(platform::TextField*) {}
void Window1::CheckBox1_ValueChanged(platform::CheckBox*) {}
void Window1::EditField4_TextChanged(platform::TextField*) {}
