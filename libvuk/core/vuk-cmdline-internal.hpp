// Freeing the stored command line, the last-but-one step of shutdown.
#pragma once

void vuk_free_cmdline_args(void);
