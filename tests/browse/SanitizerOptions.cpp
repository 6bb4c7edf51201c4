// Sanitizer settings for the browser tests, read by the sanitizer runtime at
// start-up (the environment's settings still apply on top). The browser
// engine's own library frees some objects with a size that differs from the
// allocated one and keeps allocations for the life of the process; neither
// is in this program's code, and both would stop every browser test.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
extern "C" const char* __lsan_default_suppressions() {
  return "leak:libQt6WebEngineCore.so\n"
         "leak:QtWebEngineProcess\n";
}
