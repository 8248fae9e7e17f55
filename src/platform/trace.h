#pragma once

#include <QStringList>

namespace platform {

// A record of the framework's start-up and registration steps, in the order they
// happened. Only coarse steps are recorded (never per row or per event), so it is
// always on; tests read it to check the order in which the application comes up.
namespace Trace {
void Record(const QString& step);
QStringList Steps();
void Clear();
} // namespace Trace

} // namespace platform
