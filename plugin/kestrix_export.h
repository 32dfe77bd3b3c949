// Marks the library's entry points; everything else is built with hidden visibility.
#pragma once

#define KESTRIX_EXPORT extern "C" __attribute__((visibility("default")))
