// The program's console redirected to a file for as long as this lives, so that a test
// reads back what the live pieces print: output and notes, in their order.
#pragma once

#include "host/io/console.h"

#include <QStringList>

#include <cstdio>

class CapturedConsole {
public:
    CapturedConsole();
    ~CapturedConsole();
    CapturedConsole(const CapturedConsole &) = delete;
    CapturedConsole &operator=(const CapturedConsole &) = delete;

    Console &console() { return m_console; }
    // The lines printed since the last call, each time of the output (UTC, with
    // milliseconds) replaced by TIME, as times differ from run to run.
    QStringList takeLines();

private:
    std::FILE *m_file;
    long m_taken = 0;
    Console m_console;
};
