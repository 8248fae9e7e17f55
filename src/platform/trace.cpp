/*
 * Keeps the steps in one function-local static list that Record, Steps and Clear share.
 */
#include "platform/trace.h"

namespace platform::Trace {

namespace {
QStringList& store()
{
    static QStringList steps;
    return steps;
}
} // namespace

void Record(const QString& step) { store().append(step); }
QStringList Steps() { return store(); }
void Clear() { store().clear(); }

} // namespace platform::Trace
