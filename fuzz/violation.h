// How a fuzz target reports a broken invariant: a readable line, then abort(), so that
// libFuzzer keeps the input that did it.
#pragma once

#include <QString>

[[noreturn]] void violation(const QString &what);
