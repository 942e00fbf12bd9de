// Known leaks of system libraries, built into every program of a sanitizer build. The
// LeakSanitizer runtime asks the program for this list when it starts.
//
// SDL starts the D-Bus client library, which keeps its buffers until the process ends.
// Only allocations made inside that library are ignored.
// fontconfig's FcInit keeps two small blocks of its configuration without any pointer
// left to them (288 bytes, once per process); the font calls start it.
extern "C" const char* __lsan_default_suppressions()
{
    return "leak:libdbus-1.so\nleak:libfontconfig.so\n";
}
