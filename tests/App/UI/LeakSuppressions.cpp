// Fontconfig keeps its caches to the end of the process; LeakSanitizer is told so.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\n";
}
