/*
 * Finds a plug-in library on disk, opens it and takes its plug-in object once a chain of checks
 * has passed. load() first drops whatever was loaded before, works on local variables and fills
 * the members as its last step, so plugin() gives either null or the object of the library now
 * open. The destructor unloads too.
 */
#include "host/session/plugin_library.h"

#include <QDir>
#include <QFileInfo>

#include <dlfcn.h>

namespace {

using ApiVersionFunction = int (*)();
using PluginHandleFunction = VeskPlugin *(*)();

QString notAPlugin(const QString &path, const char *symbol)
{
    return path + QStringLiteral(" has no ") + QLatin1String(symbol) +
           QStringLiteral(": is this really a Vesk plug-in?");
}

} // namespace

QString PluginLibrary::defaultPath(const QString &programFolder)
{
    const QString name = QStringLiteral("KestrixPlugin.zqx");
    const QDir folder(programFolder);
    const QString beside = folder.filePath(name);
    // cleanPath folds the ".." and the doubled slash: /opt/app/bin gives
    // /opt/app/lib/kestrix/KestrixPlugin.zqx.
    const QString installed = QDir::cleanPath(folder.filePath(QStringLiteral("../lib/kestrix/")) +
                                              QLatin1Char('/') + name);
    return !QFileInfo::exists(beside) && QFileInfo::exists(installed) ? installed : beside;
}

PluginLibrary::~PluginLibrary() { unload(); }

bool PluginLibrary::load(const QString &path, QString *error)
{
    unload();
    const QFileInfo file(path);
    if (!file.exists()) {
        *error = QStringLiteral("cannot load ") + path + QStringLiteral(": there is no such file");
        return false;
    }
    if (file.isDir()) {
        *error = QStringLiteral("cannot load ") + path +
                 QStringLiteral(": it is a folder, not a library");
        return false;
    }
    // A FIFO or a device would block the loader or feed it endless bytes.
    if (!file.isFile()) {
        *error =
            QStringLiteral("cannot load ") + path + QStringLiteral(": it is not a regular file");
        return false;
    }
    // An absolute name, or dlopen would look for it on the library search path.
    const QByteArray fileName = QFile::encodeName(file.absoluteFilePath());
    // RTLD_NOW makes an unresolved function fail here, with a message, instead of at its first
    // call; RTLD_LOCAL keeps the library's symbols out of the lookups of libraries loaded later.
    void *handle = dlopen(fileName.constData(), RTLD_NOW | RTLD_LOCAL);
    if (handle == nullptr) {
        // dlerror() clears the message it returns, so it is read once. A leading file name is cut
        // off because the sentence already names `path`.
        QString reason = QString::fromLocal8Bit(dlerror());
        const QString echoed = QString::fromLocal8Bit(fileName) + QStringLiteral(": ");
        if (reason.startsWith(echoed))
            reason.remove(0, echoed.size());
        *error = QStringLiteral("cannot load ") + path + QStringLiteral(": ") + reason;
        return false;
    }

    const auto apiVersion = reinterpret_cast<ApiVersionFunction>(dlsym(handle, "get_api_version"));
    const auto pluginHandle =
        reinterpret_cast<PluginHandleFunction>(dlsym(handle, "get_plugin_handle"));
    // The order matters: the version is compared before get_plugin_handle is called, so a library
    // of another interface version is never asked for its object.
    QString refusal;
    int version = 0;
    VeskPlugin *plugin = nullptr;
    if (apiVersion == nullptr) {
        refusal = notAPlugin(path, "get_api_version");
    } else if (pluginHandle == nullptr) {
        refusal = notAPlugin(path, "get_plugin_handle");
    } else if ((version = apiVersion()) != interfaceVersion) {
        refusal = path + QStringLiteral(" speaks plug-in interface version ") +
                  QString::number(version) + QStringLiteral(", ") + m_program +
                  QStringLiteral(" needs version ") + QString::number(interfaceVersion);
    } else if ((plugin = pluginHandle()) == nullptr) {
        refusal = path + QStringLiteral(" hands over no plug-in object: get_plugin_handle "
                                        "returned null");
    }
    if (!refusal.isEmpty()) {
        // The members are still empty here, so closing the handle is all the undoing a refusal
        // needs.
        dlclose(handle);
        *error = refusal;
        return false;
    }
    m_handle = handle;
    m_plugin = plugin;
    m_apiVersion = version;
    return true;
}

void PluginLibrary::unload()
{
    if (m_handle == nullptr)
        return;
    // The object lives in the library, so its pointer is cleared before the library goes.
    m_plugin = nullptr;
    m_apiVersion = 0;
    dlclose(m_handle);
    m_handle = nullptr;
}
