/*
 * Runs both install steps, the log's before its focus sink's.
 */
#include "a11y/loginterfaces.h"

#include "a11y/logaccessible.h"
#include "a11y/logfocusrestaccessible.h"

void installLogInterfaces()
{
    LogAccessible::install();
    LogFocusRestAccessible::install();
}
