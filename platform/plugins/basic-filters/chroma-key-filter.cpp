// "chroma_key_filter": cuts out the pixels whose chroma is near the key's, whatever their
// brightness, so an unevenly lit green screen keys at once.
#include "basic-filters.hpp"
#include "key-filter.hpp"

void register_chroma_key_filter()
{
	static const key_filter_kind kind = {
		"chroma_key_filter", "ChromaKeyFilter", "chroma_key_filter.effect", true, 400, 80};
	register_key_filter(kind);
}
