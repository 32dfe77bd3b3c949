// Loading a plug-in library: what vesk-host refuses and how it says so, and that a
// refused library does not stay loaded.

#include "tests/host/cli/host_process.h"

#include "host/session/plugin_library.h"

#include <QDir>
#include <QFile>

#include <dlfcn.h>
#include <sys/stat.h>

namespace {

QString stub(const char *name)
{
    return QStringLiteral(HOST_STUB_DIR "/") + QLatin1String(name) + QStringLiteral(".zqx");
}

class PluginLoadingTest : public HostTest {};

// Nine plug-ins are each tried with three commands, 27 runs in one working folder. The messages
// are compared as prefixes because the text after "cannot load notes.zqx: " is not fixed here.
TEST_F(PluginLoadingTest, RefusalsExitWithOneAndOneLineOfReason)
{
    const QString textFile = writeFile("notes.zqx", "not a library\n");
    QDir(workPath("")).mkdir("folder.zqx");
    // A FIFO would block the loader for ever.
    const QString fifo = workPath("fifo.zqx");
    ASSERT_EQ(mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
    const struct {
        const char *name;
        QString plugin;
        QString message;
    } cases[] = {
        {"missing file", workPath("absent.zqx"),
         "cannot load " + workPath("absent.zqx") + ": there is no such file"},
        {"a folder", workPath("folder.zqx"),
         "cannot load " + workPath("folder.zqx") + ": it is a folder, not a library"},
        {"a FIFO", fifo, "cannot load " + fifo + ": it is not a regular file"},
        {"a device", "/dev/zero", "cannot load /dev/zero: it is not a regular file"},
        {"not a library", textFile, "cannot load " + textFile + ": "},
        {"no exports", stub("stub_no_exports"),
         stub("stub_no_exports") + " has no get_api_version: is this really a Vesk plug-in?"},
        {"no plug-in handle", stub("stub_no_handle"),
         stub("stub_no_handle") + " has no get_plugin_handle: is this really a Vesk plug-in?"},
        {"interface version 2", stub("stub_version_2"),
         stub("stub_version_2") + " speaks plug-in interface version 2, vesk-host needs version 3"},
        {"null handle", stub("stub_null_handle"),
         stub("stub_null_handle") +
             " hands over no plug-in object: get_plugin_handle returned null"},
    };
    // A transcript with one plain start event, so that the run command has input to replay and the
    // plug-in is what it stumbles over.
    const QString transcript = writeFile("start.jsonl", R"({"type":"start"})"
                                                        "\n");
    for (const auto &c : cases) {
        for (const QStringList &command : {QStringList{"info"}, QStringList{"settings", "--json"},
                                           QStringList{"run", transcript}}) {
            const std::string name = std::string(c.name) + ", " + command.first().toStdString();
            const HostRun run = host(command + QStringList{"--plugin", c.plugin});
            EXPECT_EQ(run.exitCode, 1) << name;
            const QString err = run.errText();
            EXPECT_TRUE(err.startsWith("vesk-host: " + c.message)) << name << "\n"
                                                                   << err.toStdString();
            // One line feed means the reason is the whole of standard error, even where more text
            // follows the compared prefix.
            EXPECT_EQ(err.count('\n'), 1) << name << "\n" << err.toStdString();
            EXPECT_TRUE(run.out.isEmpty()) << name;
            // No run before this one may have left a log either, since the folder is shared and
            // not emptied between runs.
            EXPECT_FALSE(logExists()) << name;
        }
    }
}

TEST_F(PluginLoadingTest, RelativePluginPathIsTakenFromTheWorkingFolder)
{
    // The copy exists under this name only in the working folder. The name holds no slash, and
    // dlopen looks such a name up in the library search path instead of the current folder, so it
    // has to become a path before loading.
    ASSERT_TRUE(QFile::copy(binDir() + "/KestrixPlugin.zqx", workPath("Copy.zqx")));
    const HostRun run = host({"info", "--plugin", "Copy.zqx"});
    EXPECT_EQ(run.exitCode, 0) << run.err.toStdString();
    EXPECT_EQ(run.outLines().value(1), "name:              KestrixPlugin");
}

bool stillLoaded(const QString &path)
{
    // RTLD_NOLOAD loads nothing and gives a handle only if the library is already in this process.
    // That handle adds a reference, so it must be closed again, or the probe itself would keep the
    // library loaded and spoil later checks.
    void *handle = dlopen(QFile::encodeName(path).constData(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        dlclose(handle);
    return handle != nullptr;
}

// Loads inside the test process, because stillLoaded cannot see into a separate vesk-host.
TEST(PluginLibraryTest, RefusedLibraryIsUnloadedAgain)
{
    for (const char *name : {"stub_no_handle", "stub_version_2", "stub_null_handle"}) {
        // A fresh object for each stub. It is still alive when stillLoaded is asked, so the
        // unloading must come from the failed load and not from the destructor.
        PluginLibrary library;
        QString error;
        EXPECT_FALSE(library.load(stub(name), &error)) << name;
        EXPECT_FALSE(error.isEmpty()) << name;
        EXPECT_EQ(library.plugin(), nullptr) << name;
        EXPECT_FALSE(stillLoaded(stub(name))) << name;
    }
}

TEST(PluginLibraryTest, AcceptedLibraryStaysLoadedUntilUnload)
{
    const QString plugin = qEnvironmentVariable("KESTRIX_BIN_DIR") + "/KestrixPlugin.zqx";
    PluginLibrary library;
    QString error;
    // Both assertions end the test on failure, so the plug-in pointer is not used below unless it
    // is valid.
    ASSERT_TRUE(library.load(plugin, &error)) << error.toStdString();
    ASSERT_NE(library.plugin(), nullptr);
    EXPECT_EQ(library.plugin()->getPluginName(), "KestrixPlugin");
    EXPECT_EQ(library.apiVersion(), 3);
    // This also shows that the probe can answer true, which gives the false answers elsewhere
    // their meaning.
    EXPECT_TRUE(stillLoaded(plugin));
    // After this the plug-in's code is gone from the process, so a pointer fetched earlier must no
    // longer be used.
    library.unload();
    EXPECT_EQ(library.plugin(), nullptr);
    EXPECT_FALSE(stillLoaded(plugin));
}

} // namespace
