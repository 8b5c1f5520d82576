// Serializing into a caller-owned growable byte array, with overwriting seeks.
#include "array-serializer.h"

#include <cstring>

namespace {

size_t array_output_write(void *param, const void *src, size_t size)
{
	auto *data = static_cast<array_output_data *>(param);
	// Without bytes there is nothing to place, and cur_pos must not pass the end.
	if (!src || !size)
		return 0;

	if (data->cur_pos < data->bytes.num) {
		size_t end = data->cur_pos + size;
		if (end > data->bytes.num) {
			da_ensure_capacity(data->bytes, end);
			data->bytes.num = end;
		}
		memcpy(data->bytes.array + data->cur_pos, src, size);
	} else {
		da_push_back_array(data->bytes, static_cast<const uint8_t *>(src), size);
	}

	data->cur_pos += size;
	return size;
}

int64_t array_output_get_pos(void *param)
{
	return static_cast<int64_t>(static_cast<array_output_data *>(param)->cur_pos);
}

int64_t array_output_seek(void *param, int64_t offset, enum serialize_seek_origin origin)
{
	auto *data = static_cast<array_output_data *>(param);
	size_t position;

	switch (origin) {
	case SEEK_FROM_START:
		position = static_cast<size_t>(offset);
		break;
	case SEEK_FROM_CURRENT:
		position = data->cur_pos + static_cast<size_t>(offset);
		break;
	case SEEK_FROM_END:
		position = data->bytes.num - static_cast<size_t>(offset);
		break;
	default:
		position = 0;
		break;
	}

	// Compared unsigned, so a position before the start fails too.
	if (position > data->bytes.num)
		return -1;
	data->cur_pos = position;
	return static_cast<int64_t>(position);
}

} // namespace

extern "C" {

void array_output_serializer_init(struct serializer *s, struct array_output_data *data)
{
	memset(s, 0, sizeof(*s));
	memset(data, 0, sizeof(*data));
	s->data = data;
	s->write = array_output_write;
	s->seek = array_output_seek;
	s->get_pos = array_output_get_pos;
}

void array_output_serializer_free(struct array_output_data *data)
{
	da_free(data->bytes);
}

void array_output_serializer_reset(struct array_output_data *data)
{
	data->bytes.num = 0;
	data->cur_pos = 0;
}

} // extern "C"
