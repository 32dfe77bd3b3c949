// Built into the sanitizer build of vesk-settings and its tests only. Qt 5.15's offscreen
// platform, on which the tests draw the dialog, never frees the screen it creates; the
// leak checker is told so. Telling it needs the whole allocation stack, which the fast
// unwinder cuts short inside Qt's libraries.

extern "C" const char *__lsan_default_suppressions() { return "leak:libqoffscreen.so\n"; }

extern "C" const char *__asan_default_options() { return "fast_unwind_on_malloc=0"; }
