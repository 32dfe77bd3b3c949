// The library's two entry points, the only symbols it exports.

#include "plugin/kestrix_export.h"
#include "plugin/kestrix_plugin.h"

KESTRIX_EXPORT int get_api_version() { return 3; }

KESTRIX_EXPORT VeskPlugin *get_plugin_handle() { return &kestrixPlugin; }
