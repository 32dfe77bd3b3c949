// Polish texts are kept as Windows-1250 bytes, as the messenger's plug-ins store them.
#pragma once

#include <QString>

// Decodes Windows-1250 bytes; Latin-1 when the codec is missing from this Qt build.
QString fromWindows1250(const char *bytes);
