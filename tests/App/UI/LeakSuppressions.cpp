// Fontconfig keeps its caches to the end of the process, and libdbus a buffer of the session
// bus that Qt asks for a tray; LeakSanitizer is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libdbus-1.so\n";
}
