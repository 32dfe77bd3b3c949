// vesk-host: plays the Vesk messenger for a plug-in library on the command line.

#include "host/cli/commands.h"
#include "host/io/standard_streams.h"

#include <QCoreApplication>

int main(int argc, char **argv)
{
    StandardStreams::holdClosedOnes();
    QCoreApplication app(argc, argv);
    return runVeskHost(QCoreApplication::arguments());
}
