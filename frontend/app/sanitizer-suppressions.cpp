// Built into sanitizer builds only: the session bus library keeps a block of its own until exit,
// which is not ours to free. The browser engine of the vuk-browser module, inside
// libQt6WebEngineCore, frees some objects with a size other than the allocated one and keeps blocks
// until exit; its font lookups hold fontconfig blocks whose stacks the fast unwinder cannot follow
// back into the engine.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libdbus-1.so\nleak:libQt6WebEngineCore.so\nleak:libfontconfig.so\n";
}

extern "C" const char *__asan_default_options()
{
	return "new_delete_type_mismatch=0";
}
