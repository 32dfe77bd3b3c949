// Libraries that look like plug-ins but are not quite: built once per kind of refusal,
// chosen by compile definitions.
//   STUB_NO_EXPORTS         neither entry point
//   STUB_VERSION=N          get_api_version returns N
//   STUB_NO_HANDLE          no get_plugin_handle
//   STUB_NULL_HANDLE        get_plugin_handle returns null

#include "vesk_plugin.h"

#define STUB_EXPORT extern "C" __attribute__((visibility("default")))

#ifdef STUB_NO_EXPORTS

STUB_EXPORT int stub_unrelated_function() { return 3; }

#else

namespace {

class StubPlugin : public VeskPlugin {
public:
    QString getPluginName() override { return QStringLiteral("StubPlugin"); }
    QString getDisplayName() override { return QStringLiteral("Stub Plugin"); }
    QString getInfoText(qint32) override { return QString(); }
    QString getAuthor() override { return QString(); }
    QString getDescription() override { return QString(); }
    int getVersion() override { return 1; }
    QString getHomepage() override { return QString(); }
    QString getEmail() override { return QString(); }
};

StubPlugin stubPlugin;

} // namespace

STUB_EXPORT int get_api_version() { return STUB_VERSION; }

#ifndef STUB_NO_HANDLE
STUB_EXPORT VeskPlugin *get_plugin_handle()
{
#ifdef STUB_NULL_HANDLE
    return nullptr;
#else
    return &stubPlugin;
#endif
}
#endif

#endif
