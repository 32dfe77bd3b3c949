/*
 * Prints the broken invariant as UTF-8 to stderr, then aborts.
 */
#include "fuzz/violation.h"

#include <cstdio>
#include <cstdlib>

void violation(const QString &what)
{
    std::fprintf(stderr, "\n*** invariant violated: %s\n", what.toUtf8().constData());
    std::abort();
}
