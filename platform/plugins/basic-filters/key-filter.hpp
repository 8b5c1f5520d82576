// The chroma and colour keys' common type: a key colour, how near to it a pixel is cut out
// (similarity), how softly the edge falls off (smoothness), the opacity of what stays and, for the
// chroma key, how much of the key's colour is taken out of the edges (spill).
#pragma once

#include <cstdint>

struct key_filter_kind {
	const char *id;
	const char *name_key;
	const char *effect_file;
	bool has_spill;
	int default_similarity; // of 1000
	int default_smoothness; // of 1000
};

void register_key_filter(const key_filter_kind &kind);
