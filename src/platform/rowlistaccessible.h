#pragma once

namespace platform {

// Lets assistive technology read a RowListView as Qt's own list view reads: a list
// whose children are its rows, each with its text, the current row focused. Called
// by every RowListView; installs once.
void InstallRowListAccessibility();

} // namespace platform
