// Built into sanitizer builds only: the session bus library keeps a block of its own until exit,
// which is not ours to free.
extern "C" const char *__lsan_default_suppressions()
{
	return "leak:libdbus-1.so\n";
}
