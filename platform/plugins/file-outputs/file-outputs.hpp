// The output types of the file-outputs module, each registered by its own file.
#pragma once

void register_file_outputs();
void register_replay_buffer();
