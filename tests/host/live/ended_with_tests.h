// A program that a test starts and that must not outlive the test process, even when
// that process crashes or is killed: the kernel kills it when its parent ends.
#pragma once

#include <QProcess>

class EndedWithTests : public QProcess {
protected:
    void setupChildProcess() override;
};
