// Telling the service manager: a datagram to the socket that $NOTIFY_SOCKET names, a path
// or an abstract name, received here on a socket the test binds.
#include "host/io/service_manager.h"

#include "tests/support/notify_socket.h"
#include "tests/support/qt_printers.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <unistd.h>

// Checks ServiceManager::notify from both sides: what reaches a bound socket, and that false comes
// back when nothing can be reached. The target is taken from NOTIFY_SOCKET, which belongs to the
// whole process, so the second test clears it at the end and leaves no value behind for tests that
// run later.
TEST(ServiceManagerTest, TheStateGoesToThePathOrTheAbstractName)
{
    QTemporaryDir folder;
    // An abstract name has no fresh folder to keep it unique, so the process id does, and two test
    // processes running at once do not collide.
    const std::string names[] = {folder.filePath(QStringLiteral("notify")).toStdString(),
                                 "@kestrix-test-" + std::to_string(::getpid())};
    for (const std::string &name : names) {
        SCOPED_TRACE(name);
        NotifySocket manager(name);
        ASSERT_TRUE(manager.bound());
        EXPECT_TRUE(ServiceManager::notify("READY=1\nSTATUS=all rooms answered"));
        EXPECT_EQ(manager.received(), "READY=1\nSTATUS=all rooms answered");
        EXPECT_TRUE(ServiceManager::notify("STOPPING=1"));
        EXPECT_EQ(manager.received(), "STOPPING=1");
    }
}

TEST(ServiceManagerTest, NoManagerOrNoneListeningIsNoSuccess)
{
    ::unsetenv("NOTIFY_SOCKET");
    EXPECT_FALSE(ServiceManager::notify("READY=1"));
    QTemporaryDir folder;
    // The last value is 200 characters long, more than the 108 bytes a Unix socket address holds
    // for its path on Linux.
    for (const std::string &value :
         {std::string(), std::string("relative/notify"), std::string("@"),
          folder.filePath(QStringLiteral("nobody-listens")).toStdString(), std::string(200, '/')}) {
        SCOPED_TRACE(value);
        ::setenv("NOTIFY_SOCKET", value.c_str(), 1);
        EXPECT_FALSE(ServiceManager::notify("READY=1"));
    }
    ::unsetenv("NOTIFY_SOCKET");
}
