// Built into the engine tests of sanitizer builds only. The browser engine inside
// libQt6WebEngineCore frees some objects with a size that differs from the allocated one, which
// is the engine's own affair, and keeps blocks until exit; its font lookups hold fontconfig blocks
// whose stacks the fast unwinder cannot follow back into the engine. Both are left out for the
// engine's libraries only.
extern "C" const char *__asan_default_options()
{
	return "new_delete_type_mismatch=0";
}

extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libQt6WebEngineCore.so\nleak:libfontconfig.so\nleak:libdbus-1.so\n";
}
