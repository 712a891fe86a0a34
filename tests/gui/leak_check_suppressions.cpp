// fontconfig keeps a few of its own allocations (its configuration and match caches) for the life
// of the process; the interface font lookup frees everything it is handed. Without this the leak
// check of the sanitizer build fails every test binary that looks up a font.
extern "C" const char* __lsan_default_suppressions();
extern "C" const char* __lsan_default_suppressions() { return "leak:libfontconfig.so\n"; }
