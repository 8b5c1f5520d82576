// The memory a benchmark program holds, for runs whose footprint must stay flat.
#pragma once

#include <fstream>
#include <unistd.h>

inline long resident_kib()
{
	std::ifstream statm("/proc/self/statm");
	long pages = 0, resident = 0;
	statm >> pages >> resident;
	return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
