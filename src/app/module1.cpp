/*
 * Defines the five shared text globals and Initialise, which empties each one.
 */
#include "app/module1.h"

namespace Module1 {
QString appname;
QString CR;
QString version;
QString websource;
QString psettings;

void Initialise()
{
    appname.clear();
    CR.clear();
    version.clear();
    websource.clear();
    psettings.clear();
}
} // namespace Module1
