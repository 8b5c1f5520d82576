// SIGINT and SIGTERM reach the application's slots on the UI thread through a self-pipe, since a
// signal handler may do no more than write a byte.
#pragma once

class VUKApp;

void InstallUnixSignalHandlers(VUKApp *app);
void RemoveUnixSignalHandlers();
