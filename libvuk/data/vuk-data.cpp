// Settings objects: items whose three value layers share one record, arrays of objects, typed
// access.
#include "vuk-data-internal.hpp"
#include "util/base.h"
#include "util/darray.h"

#include <atomic>
#include <climits>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <vector>

// A counted list that owns one reference to each object it holds. Elements are never null, because
// both push and insert refuse null.
struct vuk_data_array {
	int32_t ref;
	DARRAY(vuk_data *) objects;
};

namespace {

// The first three name a storage area and serve for reading and writing. first_present is for
// reading only: it takes the user value, else the default, else the autoselect value.
enum class Layer { user, default_value, autoselect, first_present };

constexpr size_t kAreaAlignment = 32;

// Rounds up to the next multiple of 32: 0 stays 0, 1 and 32 give 32, 33 gives 64. The mask works
// only because the alignment is a power of two.
inline size_t align_area(size_t size)
{
	return (size + kAreaAlignment - 1) & ~(kAreaAlignment - 1);
}

inline void ref_add(int32_t &ref)
{
	// The records are plain zeroed memory, so the count is an ordinary integer made atomic at each
	// access. Relaxed order is enough for an increment, since the caller already relies on a
	// living reference.
	std::atomic_ref<int32_t>(ref).fetch_add(1, std::memory_order_relaxed);
}

// True when the last reference went.
inline bool ref_drop(int32_t &ref)
{
	// Release and acquire together let the thread that drops the last reference see what the other
	// holders wrote before it destroys the record.
	return std::atomic_ref<int32_t>(ref).fetch_sub(1, std::memory_order_acq_rel) == 1;
}

// name_len counts the padding too, so this address lies a multiple of 32 from the record start.
inline uint8_t *user_area(vuk_data_item *item)
{
	return reinterpret_cast<uint8_t *>(item) + sizeof(vuk_data_item) + item->name_len;
}

// data_len is the room the user area takes, data_size the bytes in use. The next area is found by
// the room, so the two must not be swapped.
inline uint8_t *default_area(vuk_data_item *item)
{
	return user_area(item) + item->data_len;
}

inline uint8_t *autoselect_area(vuk_data_item *item)
{
	return default_area(item) + item->default_len;
}

// A view into an item's record, not a copy. It goes stale as soon as the item grows or one of its
// layers is set or removed.
struct layer_value {
	uint8_t *bytes;
	size_t size;
};

// Empty areas take no room, so the first present value always starts at the user area.
layer_value read_layer(vuk_data_item *item, Layer layer)
{
	switch (layer) {
	case Layer::user:
		return {user_area(item), item->data_size};
	case Layer::default_value:
		return {default_area(item), item->default_size};
	case Layer::autoselect:
		return {autoselect_area(item), item->autoselect_size};
	case Layer::first_present:
		break;
	}
	// Size 0 means the layer is absent. An empty string still has its terminator and a null object
	// its pointer bytes, so both count as present.
	size_t size =
		item->data_size ? item->data_size : (item->default_size ? item->default_size : item->autoselect_size);
	return {user_area(item), size};
}

// An empty layer gives null. The bytes are copied out, so the area need not be aligned for a
// pointer.
void *stored_pointer(const layer_value &value)
{
	void *ptr = nullptr;
	if (value.size == sizeof(ptr))
		memcpy(&ptr, value.bytes, sizeof(ptr));
	return ptr;
}

// Each present object or array layer owns one reference. A stored null pointer reaches the release
// functions, which ignore it.
void release_value(enum vuk_data_type type, const layer_value &value)
{
	if (!value.size)
		return;
	if (type == VUK_DATA_OBJECT)
		vuk_data_release(static_cast<vuk_data *>(stored_pointer(value)));
	else if (type == VUK_DATA_ARRAY)
		vuk_data_array_release(static_cast<vuk_data_array *>(stored_pointer(value)));
}

// The counterpart of release_value, called before new bytes are stored. On a 64-bit build a string
// of seven characters is eight bytes as well, so the size alone decides nothing and the type test
// below is needed.
void addref_value(enum vuk_data_type type, const void *bytes, size_t size)
{
	if (size != sizeof(void *))
		return;
	void *ptr;
	memcpy(&ptr, bytes, sizeof(ptr));
	if (type == VUK_DATA_OBJECT)
		vuk_data_addref(static_cast<vuk_data *>(ptr));
	else if (type == VUK_DATA_ARRAY)
		vuk_data_array_addref(static_cast<vuk_data_array *>(ptr));
}

// Returns a borrowed pointer without a new reference. A null object counts as one that lacks the
// name.
vuk_data_item *find_item(vuk_data *data, const char *name)
{
	vuk_data_item *item = nullptr;
	if (data && data->items)
		HASH_FIND(hh, data->items, name, strlen(name), item);
	return item;
}

void attach(vuk_data *data, vuk_data_item *item)
{
	// The back pointer is not counted; vuk_data_destroy clears it, so an item that outlives its
	// object does not point at freed memory.
	item->parent = data;
	// The table keeps a pointer to the name inside the item's own record, so an item must leave
	// the table before its memory moves. New entries go to the end of the order.
	HASH_ADD_KEYPTR(hh, data->items, item->name, strlen(item->name), item);
}

void detach(vuk_data_item *item)
{
	// Makes a second call harmless: vuk_data_erase detaches first, and the final release comes
	// through here again.
	if (!item->parent)
		return;
	HASH_DELETE(hh, item->parent->items, item);
	// A null parent also tells vuk_data_item_next that the order links no longer count.
	item->parent = nullptr;
}

// Runs at the last reference. The layers must be released while the sizes and the type still
// describe them.
void item_destroy(vuk_data_item *item)
{
	detach(item);
	release_value(item->type, read_layer(item, Layer::user));
	release_value(item->type, read_layer(item, Layer::default_value));
	release_value(item->type, read_layer(item, Layer::autoselect));
	bfree(item);
}

void item_release(vuk_data_item *item)
{
	if (item && ref_drop(item->ref))
		item_destroy(item);
}

// The name must not be in the object yet, as no lookup is done here. The new item's single
// reference belongs to the object's table.
vuk_data_item *item_create(vuk_data *data, const char *name, Layer layer, enum vuk_data_type type, const void *value,
			   size_t size)
{
	const size_t name_size = strlen(name) + 1;
	// The padding is measured from the record start, not from the name. With a header of 152
	// bytes, a name of 4 characters and its terminator end at 157, rounded to 160, so name_len is
	// 8.
	const size_t name_len = align_area(sizeof(vuk_data_item) + name_size) - sizeof(vuk_data_item);
	const size_t total = sizeof(vuk_data_item) + name_len + size;

	auto *item = static_cast<vuk_data_item *>(bzalloc(total));
	item->ref = 1;
	item->type = type;
	item->name_len = name_len;
	item->capacity = total;
	if (layer == Layer::user) {
		// The value is the last thing in the record, so its room needs no padding; set_layer pads
		// it once another layer has to follow.
		item->data_len = size;
		item->data_size = size;
	} else if (layer == Layer::default_value) {
		item->default_len = size;
		item->default_size = size;
	} else {
		item->autoselect_size = size;
	}
	char *name_copy = reinterpret_cast<char *>(item) + sizeof(vuk_data_item);
	memcpy(name_copy, name, name_size);
	item->name = name_copy;
	// Whichever layer is being created, its value starts at the user area, because the areas
	// before it have length 0.
	memcpy(user_area(item), value, size);
	addref_value(type, value, size);
	attach(data, item);
	return item;
}

// Drops every layer of an item whose type changes, so no old value is read as the new type.
void drop_all_values(vuk_data_item *item)
{
	release_value(item->type, read_layer(item, Layer::user));
	release_value(item->type, read_layer(item, Layer::default_value));
	release_value(item->type, read_layer(item, Layer::autoselect));
	// Zero lengths put each area back at the user offset. The capacity stays, so the new value can
	// reuse the room.
	item->data_len = item->data_size = 0;
	item->default_len = item->default_size = 0;
	item->autoselect_size = 0;
}

// A record grows to exactly what it needs; moving it puts the item at the end of the order.
void item_grow(vuk_data_item **item_ptr, size_t needed)
{
	vuk_data_item *item = *item_ptr;
	// A record never shrinks; room left by a shorter or removed value serves later ones.
	if (needed <= item->capacity)
		return;

	// Saved first, because detach clears the field.
	vuk_data *parent = item->parent;
	detach(item);
	// The block may move, which would leave both the table entry and the name pointer aimed at the
	// old address. So the item is out of the table here, the name is set anew, and the new address
	// goes back through item_ptr.
	item = static_cast<vuk_data_item *>(brealloc(item, needed));
	item->capacity = needed;
	item->name = reinterpret_cast<char *>(item) + sizeof(vuk_data_item);
	if (parent)
		attach(parent, item);
	*item_ptr = item;
}

// Offsets are counted from the record start, so they stay valid when the record itself moves.
struct block_move {
	size_t from, to, size;
};

// Kept blocks all move the same way, so moving the far end first never overwrites a block.
void move_blocks(uint8_t *base, block_move *moves, size_t count)
{
	// Example, counted from the user area: if the user room grows from 32 to 64, the default moves
	// 32 to 64 and the autoselect value 64 to 96. The autoselect value must go first, or the
	// default would land on it.
	bool upward = count && moves[0].to > moves[0].from;
	for (size_t i = 0; i < count; i++) {
		const block_move &move = moves[upward ? count - 1 - i : i];
		if (move.size && move.from != move.to)
			memmove(base + move.to, base + move.from, move.size);
	}
}

// Replaces one layer and keeps the others. The order matters: secure the new value, give up the
// old one, work out the new layout, grow, shift the kept layers, write the value, and store the
// new lengths last.
void set_layer(vuk_data_item **item_ptr, Layer layer, enum vuk_data_type type, const void *value, size_t size)
{
	vuk_data_item *item = *item_ptr;

	// The value may lie inside this very record, which is about to change.
	std::vector<uint8_t> copy;
	const auto *record = reinterpret_cast<const uint8_t *>(item);
	const auto *bytes = static_cast<const uint8_t *>(value);
	// This happens when a caller passes the pointer from vuk_data_get_string back to a setter for
	// the same item; growing or shifting the record would change the bytes before they were
	// copied.
	if (bytes >= record && bytes < record + item->capacity) {
		copy.assign(bytes, bytes + size);
		value = copy.data();
	}

	// The new reference is taken before the old one goes, in case both are the same object.
	addref_value(type, value, size);
	// A change of type costs the other layers too: a user string set on an item with an integer
	// default removes that default.
	if (item->type != type)
		drop_all_values(item);
	else
		release_value(item->type, read_layer(item, layer));
	item->type = type;

	// Kept as offsets rather than pointers, since item_grow may move the record.
	const size_t user_offset = sizeof(vuk_data_item) + item->name_len;
	const size_t old_default = user_offset + item->data_len;
	const size_t old_autoselect = old_default + item->default_len;

	size_t data_len = item->data_len, data_size = item->data_size;
	size_t default_len = item->default_len, default_size = item->default_size;
	size_t autoselect_size = item->autoselect_size;
	if (layer == Layer::user) {
		data_size = size;
		// Padding is spent only when a later layer follows: a value of 5 bytes takes 5 alone, but
		// 32 with a default behind it.
		data_len = (default_size || autoselect_size) ? align_area(size) : size;
	} else if (layer == Layer::default_value) {
		// The user value may have been last and unpadded until now. Rounding 5 up to 32 aligns the
		// default; a length that is already padded does not change.
		data_len = align_area(data_len);
		default_size = size;
		default_len = autoselect_size ? align_area(size) : size;
	} else {
		// Both earlier areas may have been the unpadded end of the record, so each is rounded up
		// before the autoselect value goes behind them.
		data_len = align_area(data_len);
		default_len = align_area(default_len);
		autoselect_size = size;
	}

	const size_t new_default = user_offset + data_len;
	const size_t new_autoselect = new_default + default_len;
	// Growth comes before any shift, because the shifted blocks may end beyond the old capacity.
	item_grow(item_ptr, new_autoselect + autoselect_size);
	item = *item_ptr;
	auto *base = reinterpret_cast<uint8_t *>(item);

	block_move moves[2];
	size_t move_count = 0;
	size_t target;
	if (layer == Layer::user) {
		// The item still holds the old sizes here, which are those of the bytes to keep. The layer
		// being replaced is not in the list, as its bytes are overwritten.
		moves[move_count++] = {old_default, new_default, item->default_size};
		moves[move_count++] = {old_autoselect, new_autoselect, item->autoselect_size};
		target = user_offset;
	} else if (layer == Layer::default_value) {
		moves[move_count++] = {old_autoselect, new_autoselect, item->autoselect_size};
		target = new_default;
	} else {
		moves[move_count++] = {old_default, new_default, item->default_size};
		target = new_autoselect;
	}
	// The kept layers must move away before the copy below, or a longer value would overwrite
	// them.
	move_blocks(base, moves, move_count);
	memcpy(base + target, value, size);

	// Stored only now, since the steps above relied on the old lengths.
	item->data_len = data_len;
	item->data_size = data_size;
	item->default_len = default_len;
	item->default_size = default_size;
	item->autoselect_size = autoselect_size;
}

// Removes one layer and closes the gap. The item itself stays in the object with its name, type
// and place in the order, even when no layer is left.
void unset_layer(vuk_data_item *item, Layer layer)
{
	if (!item)
		return;
	uint8_t *base = reinterpret_cast<uint8_t *>(item);
	const size_t user_offset = sizeof(vuk_data_item) + item->name_len;
	const size_t default_offset = user_offset + item->data_len;
	const size_t autoselect_offset = default_offset + item->default_len;

	if (layer == Layer::user) {
		if (!item->data_size)
			return;
		release_value(item->type, read_layer(item, Layer::user));
		// With 32 bytes of room for both user and default, counted from the user area, the default
		// moves 32 to 0 and the autoselect value 64 to 32. The default keeps its padded room, so
		// the autoselect value stays aligned.
		block_move moves[2] = {{default_offset, user_offset, item->default_size},
				       {autoselect_offset, user_offset + item->default_len, item->autoselect_size}};
		move_blocks(base, moves, 2);
		item->data_size = 0;
		item->data_len = 0;
	} else if (layer == Layer::default_value) {
		if (!item->default_size)
			return;
		release_value(item->type, read_layer(item, Layer::default_value));
		// The user area keeps its length, so only the autoselect value slides down.
		block_move move = {autoselect_offset, default_offset, item->autoselect_size};
		move_blocks(base, &move, 1);
		item->default_size = 0;
		item->default_len = 0;
	} else if (layer == Layer::autoselect) {
		if (!item->autoselect_size)
			return;
		release_value(item->type, read_layer(item, Layer::autoselect));
		// This is the last area, so no block has to move.
		item->autoselect_size = 0;
	}
}

void set_item(vuk_data *data, const char *name, Layer layer, enum vuk_data_type type, const void *value, size_t size)
{
	if (!data)
		return;
	vuk_data_item *item = find_item(data, name);
	if (!item) {
		item_create(data, name, layer, type, value, size);
		return;
	}
	// A default of another type is ignored, as set_layer would otherwise throw away the user
	// value. User and autoselect values may change the type.
	if (layer == Layer::default_value && item->type != type)
		return;
	// The local pointer may change when the record grows; the table is already up to date then,
	// because item_grow attaches the item again.
	set_layer(&item, layer, type, value, size);
}

// The setter for a caller who holds an item. The caller's pointer is updated when the record
// moves, which is why the item comes by double pointer.
void set_item_handle(vuk_data_item **item, Layer layer, enum vuk_data_type type, const void *value, size_t size)
{
	if (!item || !*item)
		return;
	if (layer == Layer::default_value && (*item)->type != type)
		return;
	set_layer(item, layer, type, value, size);
}

// ---- typed encodings ----

struct encoded {
	const void *bytes;
	size_t size;
};

// Never returns null: a missing item, another type or an empty layer gives "". The pointer leads
// into the record and holds only until the item changes or goes.
const char *read_string(vuk_data_item *item, Layer layer)
{
	if (!item || item->type != VUK_DATA_STRING)
		return "";
	layer_value value = read_layer(item, layer);
	return value.size ? reinterpret_cast<const char *>(value.bytes) : "";
}

bool read_number(vuk_data_item *item, Layer layer, number_value &out)
{
	if (!item || item->type != VUK_DATA_NUMBER)
		return false;
	layer_value value = read_layer(item, layer);
	// An empty layer has size 0 and fails here, so the callers fall back to zero.
	if (value.size != sizeof(number_value))
		return false;
	memcpy(&out, value.bytes, sizeof(out));
	return true;
}

// Doubles from files may lie outside the integer range; they saturate instead of overflowing.
long long double_to_int(double d)
{
	if (std::isnan(d))
		return 0;
	// The constant rounds to 2 to the power 63 as a double, one more than LLONG_MAX, so equality
	// has to saturate too.
	if (d >= 9223372036854775807.0)
		return LLONG_MAX;
	if (d <= -9223372036854775808.0)
		return LLONG_MIN;
	// In range now; the fraction is cut toward zero, so -2.7 gives -2.
	return static_cast<long long>(d);
}

long long read_int(vuk_data_item *item, Layer layer)
{
	number_value number;
	if (!read_number(item, layer, number))
		return 0;
	if (number.type == VUK_DATA_NUM_INT)
		return number.int_value;
	if (number.type == VUK_DATA_NUM_DOUBLE)
		return double_to_int(number.double_value);
	return 0;
}

double read_double(vuk_data_item *item, Layer layer)
{
	number_value number;
	if (!read_number(item, layer, number))
		return 0.0;
	// Integers beyond 2 to the power 53 may be rounded: 9007199254740993 reads as
	// 9007199254740992.
	if (number.type == VUK_DATA_NUM_INT)
		return static_cast<double>(number.int_value);
	if (number.type == VUK_DATA_NUM_DOUBLE)
		return number.double_value;
	return 0.0;
}

bool read_bool(vuk_data_item *item, Layer layer)
{
	if (!item || item->type != VUK_DATA_BOOLEAN)
		return false;
	layer_value value = read_layer(item, layer);
	return value.size == 1 && value.bytes[0] != 0;
}

vuk_data *read_obj(vuk_data_item *item, Layer layer)
{
	if (!item || item->type != VUK_DATA_OBJECT)
		return nullptr;
	auto *obj = static_cast<vuk_data *>(stored_pointer(read_layer(item, layer)));
	// The caller gets its own reference and must release it. Null passes through unchanged for an
	// absent layer or a stored null.
	vuk_data_addref(obj);
	return obj;
}

vuk_data_array *read_array(vuk_data_item *item, Layer layer)
{
	if (!item || item->type != VUK_DATA_ARRAY)
		return nullptr;
	auto *array = static_cast<vuk_data_array *>(stored_pointer(read_layer(item, layer)));
	vuk_data_array_addref(array);
	return array;
}

// The setters below share this form: with an item the handle is written and data and name are not
// used, otherwise the item is found or created by name.
void set_string(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, const char *val)
{
	// A null text is stored as one terminator byte, so the layer then counts as present.
	if (!val)
		val = "";
	if (item)
		set_item_handle(item, layer, VUK_DATA_STRING, val, strlen(val) + 1);
	else
		set_item(data, name, layer, VUK_DATA_STRING, val, strlen(val) + 1);
}

void set_number(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, const number_value &number)
{
	if (item)
		set_item_handle(item, layer, VUK_DATA_NUMBER, &number, sizeof(number));
	else
		set_item(data, name, layer, VUK_DATA_NUMBER, &number, sizeof(number));
}

void set_int(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, long long val)
{
	number_value number = {};
	number.type = VUK_DATA_NUM_INT;
	number.int_value = val;
	set_number(data, item, name, layer, number);
}

void set_double(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, double val)
{
	number_value number = {};
	number.type = VUK_DATA_NUM_DOUBLE;
	number.double_value = val;
	set_number(data, item, name, layer, number);
}

void set_bool(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, bool val)
{
	uint8_t byte = val ? 1 : 0;
	if (item)
		set_item_handle(item, layer, VUK_DATA_BOOLEAN, &byte, 1);
	else
		set_item(data, name, layer, VUK_DATA_BOOLEAN, &byte, 1);
}

void set_pointer(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, enum vuk_data_type type,
		 void *ptr)
{
	// The pointer itself is the stored value. The record takes its own reference when the bytes
	// are stored, so the caller keeps and later releases its own. Null is allowed and still marks
	// the layer as present.
	if (item)
		set_item_handle(item, layer, type, &ptr, sizeof(ptr));
	else
		set_item(data, name, layer, type, &ptr, sizeof(ptr));
}

void set_obj(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, vuk_data *obj)
{
	set_pointer(data, item, name, layer, VUK_DATA_OBJECT, obj);
}

void set_array(vuk_data *data, vuk_data_item **item, const char *name, Layer layer, vuk_data_array *array)
{
	set_pointer(data, item, name, layer, VUK_DATA_ARRAY, array);
}

// Vectors and quaternions are nested objects of doubles named by their components.
void set_components(vuk_data *data, const char *name, Layer layer, const float *components, size_t count)
{
	static const char *const keys[] = {"x", "y", "z", "w"};
	if (!data)
		return;
	// A fresh object replaces the one in the layer, so members of an earlier value do not linger.
	vuk_data *obj = vuk_data_create();
	for (size_t i = 0; i < count; i++)
		vuk_data_set_double(obj, keys[i], components[i]);
	set_obj(data, nullptr, name, layer, obj);
	vuk_data_release(obj);
}

// On false the output is untouched, which lets the vector getters leave the caller's value as it
// was. A component missing from the object reads as 0.
bool get_components(vuk_data *data, const char *name, Layer layer, float *components, size_t count)
{
	static const char *const keys[] = {"x", "y", "z", "w"};
	vuk_data *obj = read_obj(find_item(data, name), layer);
	if (!obj)
		return false;
	for (size_t i = 0; i < count; i++)
		components[i] = static_cast<float>(vuk_data_get_double(obj, keys[i]));
	vuk_data_release(obj);
	return true;
}

// A given option wins and the fraction is then not stored; 30000/1001 without an option becomes
// two doubles, which read_fps reads back as integers.
vuk_data *make_fps(struct frame_rate_fraction fps, const char *option)
{
	vuk_data *obj = vuk_data_create();
	if (option) {
		vuk_data_set_string(obj, "option", option);
	} else {
		vuk_data_set_double(obj, "numerator", fps.numerator);
		vuk_data_set_double(obj, "denominator", fps.denominator);
	}
	return obj;
}

uint32_t clamp_u32(long long value)
{
	if (value < 0)
		return 0;
	if (value > 4294967295LL)
		return 4294967295u;
	return static_cast<uint32_t>(value);
}

// Takes over the caller's reference to obj and drops it before returning.
bool read_fps(vuk_data *obj, struct frame_rate_fraction *fps, const char **option)
{
	if (!obj)
		return false;
	bool result = false;
	// Without a place for the option, or without such a member, the fraction is tried instead.
	if (option && find_item(obj, "option")) {
		*option = vuk_data_get_string(obj, "option");
		result = true;
	} else if (fps && find_item(obj, "numerator") && find_item(obj, "denominator")) {
		fps->numerator = clamp_u32(vuk_data_get_int(obj, "numerator"));
		fps->denominator = clamp_u32(vuk_data_get_int(obj, "denominator"));
		// Negative numbers were clamped to 0, so they fail here as well. The fraction has been
		// written to fps even when the result is false.
		result = fps->numerator != 0 && fps->denominator != 0;
	}
	vuk_data_release(obj);
	return result;
}

void copy_item(vuk_data *target, vuk_data_item *item);

// Copies user values only, at each level; defaults and autoselect values of the source do not come
// along.
vuk_data *deep_copy(vuk_data *source)
{
	vuk_data *copy = vuk_data_create();
	vuk_data_apply(copy, source);
	return copy;
}

void copy_item(vuk_data *target, vuk_data_item *item)
{
	layer_value value = read_layer(item, Layer::user);
	switch (item->type) {
	case VUK_DATA_OBJECT: {
		auto *obj = static_cast<vuk_data *>(stored_pointer(value));
		// A null object is not copied, so the target keeps what it had under that name.
		if (!obj)
			return;
		vuk_data *copy = deep_copy(obj);
		// Nested objects are replaced, not merged: applying {"a": {"x": 1}} to {"a": {"y": 2}}
		// leaves only x in a.
		set_obj(target, nullptr, item->name, Layer::user, copy);
		vuk_data_release(copy);
		return;
	}
	case VUK_DATA_ARRAY: {
		auto *array = static_cast<vuk_data_array *>(stored_pointer(value));
		if (!array)
			return;
		// The target's array is likewise replaced, by a new one whose elements are copies, so
		// later changes to the source do not show in it.
		vuk_data_array *copy = vuk_data_array_create();
		for (size_t i = 0; i < array->objects.num; i++) {
			vuk_data *element = deep_copy(array->objects.array[i]);
			vuk_data_array_push_back(copy, element);
			vuk_data_release(element);
		}
		set_array(target, nullptr, item->name, Layer::user, copy);
		vuk_data_array_release(copy);
		return;
	}
	default:
		// The source's type goes along, so a target item of another type loses its old layers in
		// set_layer.
		set_item(target, item->name, Layer::user, item->type, value.bytes, value.size);
		return;
	}
}

} // namespace

void vuk_data_append_new(vuk_data *data, const char *name, enum vuk_data_type type, const void *value, size_t size)
{
	item_create(data, name, Layer::user, type, value, size);
}

extern "C" {

// ---- objects ----

vuk_data *vuk_data_create(void)
{
	// Zeroed memory is a valid empty object: no items and no JSON text.
	auto *data = static_cast<vuk_data *>(bzalloc(sizeof(vuk_data)));
	data->ref = 1;
	return data;
}

void vuk_data_addref(vuk_data *data)
{
	if (data)
		ref_add(data->ref);
}

static void vuk_data_destroy(vuk_data *data)
{
	// The table goes at once; the items keep their order links, which lead through them.
	vuk_data_item *item = data->items;
	HASH_CLEAR(hh, data->items);
	while (item) {
		// Read before the release, which may free the item.
		vuk_data_item *next = static_cast<vuk_data_item *>(item->hh.next);
		// Keeps item_destroy from reaching into the cleared table, and ends the walk of a caller
		// who still holds the item.
		item->parent = nullptr;
		item_release(item);
		item = next;
	}
	// The JSON text is from the C library's heap and the object from bmem, so each goes back its
	// own way.
	free(data->json);
	bfree(data);
}

void vuk_data_release(vuk_data *data)
{
	if (data && ref_drop(data->ref))
		vuk_data_destroy(data);
}

void vuk_data_erase(vuk_data *data, const char *name)
{
	vuk_data_item *item = find_item(data, name);
	if (!item)
		return;
	// The item leaves the object at once, even when a caller still holds it; its memory then lasts
	// until that reference goes.
	detach(item);
	item_release(item);
}

void vuk_data_clear(vuk_data *data)
{
	if (!data)
		return;
	// Only user values go. The items stay in the table, so the walk is not disturbed and defaults
	// show through again.
	for (vuk_data_item *item = data->items; item; item = static_cast<vuk_data_item *>(item->hh.next))
		unset_layer(item, Layer::user);
}

void vuk_data_apply(vuk_data *target, vuk_data *source)
{
	// Applying an object to itself would change the items while they are being walked.
	if (!target || !source || target == source)
		return;
	for (vuk_data_item *item = source->items; item; item = static_cast<vuk_data_item *>(item->hh.next))
		if (item->data_size)
			copy_item(target, item);
}

// The result is a new object in which the defaults are stored as user values, so it can be applied
// or saved. Strings and booleans without a default still appear, as "" and false.
vuk_data *vuk_data_get_defaults(vuk_data *data)
{
	vuk_data *defaults = vuk_data_create();
	if (!data)
		return defaults;

	for (vuk_data_item *item = data->items; item; item = static_cast<vuk_data_item *>(item->hh.next)) {
		const char *name = item->name;
		switch (item->type) {
		case VUK_DATA_STRING:
			vuk_data_set_string(defaults, name, read_string(item, Layer::default_value));
			break;
		case VUK_DATA_NUMBER: {
			// The kind comes from the first present layer, the value from the default. A user
			// value of 2.5 over an integer default of 5 gives the double 5.0; an item without a
			// number in any layer is left out.
			number_value first;
			if (!read_number(item, Layer::first_present, first))
				break;
			if (first.type == VUK_DATA_NUM_INT)
				vuk_data_set_int(defaults, name, read_int(item, Layer::default_value));
			else if (first.type == VUK_DATA_NUM_DOUBLE)
				vuk_data_set_double(defaults, name, read_double(item, Layer::default_value));
			break;
		}
		case VUK_DATA_BOOLEAN:
			vuk_data_set_bool(defaults, name, read_bool(item, Layer::default_value));
			break;
		case VUK_DATA_OBJECT: {
			vuk_data *obj = read_obj(item, Layer::default_value);
			// Without a default object this still returns an empty one, so the member appears as
			// an empty object.
			vuk_data *obj_defaults = vuk_data_get_defaults(obj);
			vuk_data_set_obj(defaults, name, obj_defaults);
			vuk_data_release(obj_defaults);
			vuk_data_release(obj);
			break;
		}
		case VUK_DATA_ARRAY: {
			vuk_data_array *array = read_array(item, Layer::default_value);
			vuk_data_array *array_defaults = vuk_data_array_create();
			for (size_t i = 0; array && i < array->objects.num; i++) {
				vuk_data *element = vuk_data_get_defaults(array->objects.array[i]);
				vuk_data_array_push_back(array_defaults, element);
				vuk_data_release(element);
			}
			vuk_data_set_array(defaults, name, array_defaults);
			vuk_data_array_release(array_defaults);
			vuk_data_array_release(array);
			break;
		}
		case VUK_DATA_NULL:
			break;
		}
	}
	return defaults;
}

// True also for a stored empty string or null object, because presence is judged by the size and
// not by the content.
bool vuk_data_has_user_value(vuk_data *data, const char *name)
{
	vuk_data_item *item = find_item(data, name);
	return item && item->data_size;
}

bool vuk_data_has_default_value(vuk_data *data, const char *name)
{
	vuk_data_item *item = find_item(data, name);
	return item && item->default_size;
}

bool vuk_data_has_autoselect_value(vuk_data *data, const char *name)
{
	vuk_data_item *item = find_item(data, name);
	return item && item->autoselect_size;
}

void vuk_data_unset_user_value(vuk_data *data, const char *name)
{
	unset_layer(find_item(data, name), Layer::user);
}

void vuk_data_unset_default_value(vuk_data *data, const char *name)
{
	unset_layer(find_item(data, name), Layer::default_value);
}

void vuk_data_unset_autoselect_value(vuk_data *data, const char *name)
{
	unset_layer(find_item(data, name), Layer::autoselect);
}

// ---- arrays ----

vuk_data_array *vuk_data_array_create(void)
{
	auto *array = static_cast<vuk_data_array *>(bzalloc(sizeof(vuk_data_array)));
	array->ref = 1;
	return array;
}

void vuk_data_array_addref(vuk_data_array *array)
{
	if (array)
		ref_add(array->ref);
}

void vuk_data_array_release(vuk_data_array *array)
{
	if (!array || !ref_drop(array->ref))
		return;
	// The list owns a reference to each element, which must go before the storage does.
	for (size_t i = 0; i < array->objects.num; i++)
		vuk_data_release(array->objects.array[i]);
	da_free(array->objects);
	bfree(array);
}

size_t vuk_data_array_count(vuk_data_array *array)
{
	return array ? array->objects.num : 0;
}

vuk_data *vuk_data_array_item(vuk_data_array *array, size_t idx)
{
	if (!array || idx >= array->objects.num)
		return nullptr;
	vuk_data *obj = array->objects.array[idx];
	// The new reference keeps the element alive even if the array is released first; the caller
	// must release it.
	vuk_data_addref(obj);
	return obj;
}

size_t vuk_data_array_push_back(vuk_data_array *array, vuk_data *obj)
{
	if (!array || !obj)
		return 0;
	vuk_data_addref(obj);
	return da_push_back(array->objects, &obj);
}

void vuk_data_array_insert(vuk_data_array *array, size_t idx, vuk_data *obj)
{
	// An index equal to the count is allowed and adds at the end.
	if (!array || !obj || idx > array->objects.num)
		return;
	vuk_data_addref(obj);
	da_insert(array->objects, idx, &obj);
}

void vuk_data_array_push_back_array(vuk_data_array *array, vuk_data_array *other)
{
	if (!array || !other)
		return;
	// Counted first: other may be array itself.
	const size_t count = other->objects.num;
	for (size_t i = 0; i < count; i++) {
		// Read through the array in each round, because the push may move the storage when both
		// are the same array.
		vuk_data *obj = other->objects.array[i];
		vuk_data_addref(obj);
		da_push_back(array->objects, &obj);
	}
}

void vuk_data_array_erase(vuk_data_array *array, size_t idx)
{
	if (!array || idx >= array->objects.num)
		return;
	// Comes before the erase, after which this slot holds the next element or none.
	vuk_data_release(array->objects.array[idx]);
	da_erase(array->objects, idx);
}

void vuk_data_array_enum(vuk_data_array *array, void (*cb)(vuk_data *data, void *param), void *param)
{
	if (!array || !cb)
		return;
	// The callback borrows each object and must take a reference to keep it.
	for (size_t i = 0; i < array->objects.num; i++)
		cb(array->objects.array[i], param);
}

// ---- items ----

vuk_data_item *vuk_data_first(vuk_data *data)
{
	if (!data || !data->items)
		return nullptr;
	// Starts a walk: the caller owns a reference to the item, and vuk_data_item_next trades it for
	// one on the following item.
	ref_add(data->items->ref);
	return data->items;
}

vuk_data_item *vuk_data_item_byname(vuk_data *data, const char *name)
{
	vuk_data_item *item = find_item(data, name);
	if (item)
		ref_add(item->ref);
	return item;
}

bool vuk_data_item_next(vuk_data_item **item)
{
	if (!item || !*item)
		return false;
	// An item that was removed has no valid successor, so the walk ends there.
	vuk_data_item *next = (*item)->parent ? static_cast<vuk_data_item *>((*item)->hh.next) : nullptr;
	// The next item is held before the current one is dropped. At the end the caller's pointer
	// becomes null and nothing is left to release.
	if (next)
		ref_add(next->ref);
	item_release(*item);
	*item = next;
	return next != nullptr;
}

void vuk_data_item_release(vuk_data_item **item)
{
	if (!item || !*item)
		return;
	// The caller's pointer is cleared only when the item was destroyed. Otherwise it keeps its
	// address, although this reference is gone.
	if (ref_drop((*item)->ref)) {
		item_destroy(*item);
		*item = nullptr;
	}
}

void vuk_data_item_remove(vuk_data_item **item)
{
	if (!item || !*item || !(*item)->parent)
		return;
	detach(*item);
	// Drops the reference the table held. A reference the caller got from vuk_data_first or
	// vuk_data_item_byname is still to be released.
	vuk_data_item_release(item);
}

enum vuk_data_type vuk_data_item_gettype(vuk_data_item *item)
{
	return item ? item->type : VUK_DATA_NULL;
}

enum vuk_data_number_type vuk_data_item_numtype(vuk_data_item *item)
{
	number_value number;
	// Looks at the value a plain getter would return; an item that is not a number, or has no
	// value, is reported as invalid.
	if (!read_number(item, Layer::first_present, number))
		return VUK_DATA_NUM_INVALID;
	return number.type;
}

const char *vuk_data_item_get_name(vuk_data_item *item)
{
	// The name lies in the record, so the pointer ends with the item and changes when the record
	// moves.
	return item ? item->name : nullptr;
}

bool vuk_data_item_has_user_value(vuk_data_item *item)
{
	return item && item->data_size;
}

bool vuk_data_item_has_default_value(vuk_data_item *item)
{
	return item && item->default_size;
}

bool vuk_data_item_has_autoselect_value(vuk_data_item *item)
{
	return item && item->autoselect_size;
}

void vuk_data_item_unset_user_value(vuk_data_item *item)
{
	unset_layer(item, Layer::user);
}

void vuk_data_item_unset_default_value(vuk_data_item *item)
{
	unset_layer(item, Layer::default_value);
}

void vuk_data_item_unset_autoselect_value(vuk_data_item *item)
{
	unset_layer(item, Layer::autoselect);
}

// ---- typed families: one definition per value and layer ----

#define VUK_DATA_LAYERS(X, ...)                                                                                        \
	X(, Layer::user, Layer::first_present, __VA_ARGS__)                                                            \
	X(default_, Layer::default_value, Layer::default_value, __VA_ARGS__)                                           \
	X(autoselect_, Layer::autoselect, Layer::autoselect, __VA_ARGS__)

// Each use makes a setter and a getter by name and the same pair by item. With the prefix default_
// and the suffix int the first is vuk_data_set_default_int. Setters by item pass null for the
// object and name, which the shared setters then leave alone.
#define DEFINE_SCALAR(prefix, set_layer_id, get_layer_id, suffix, arg_type, ret_type, setter, reader)                  \
	void vuk_data_set_##prefix##suffix(vuk_data *data, const char *name, arg_type val)                             \
	{                                                                                                              \
		setter(data, nullptr, name, set_layer_id, val);                                                        \
	}                                                                                                              \
	void vuk_data_item_set_##prefix##suffix(vuk_data_item **item, arg_type val)                                    \
	{                                                                                                              \
		if (item)                                                                                              \
			setter(nullptr, item, nullptr, set_layer_id, val);                                             \
	}                                                                                                              \
	ret_type vuk_data_get_##prefix##suffix(vuk_data *data, const char *name)                                       \
	{                                                                                                              \
		return reader(find_item(data, name), get_layer_id);                                                    \
	}                                                                                                              \
	ret_type vuk_data_item_get_##prefix##suffix(vuk_data_item *item)                                               \
	{                                                                                                              \
		return reader(item, get_layer_id);                                                                     \
	}

// The plain names write the user layer but read the first present one, so vuk_data_get_int falls
// back to the default and then the autoselect value. The prefixed getters read their own layer
// only.
VUK_DATA_LAYERS(DEFINE_SCALAR, string, const char *, const char *, set_string, read_string)
VUK_DATA_LAYERS(DEFINE_SCALAR, int, long long, long long, set_int, read_int)
VUK_DATA_LAYERS(DEFINE_SCALAR, double, double, double, set_double, read_double)
VUK_DATA_LAYERS(DEFINE_SCALAR, bool, bool, bool, set_bool, read_bool)
VUK_DATA_LAYERS(DEFINE_SCALAR, obj, vuk_data *, vuk_data *, set_obj, read_obj)
VUK_DATA_LAYERS(DEFINE_SCALAR, array, vuk_data_array *, vuk_data_array *, set_array, read_array)

#define DEFINE_COMPONENTS(prefix, set_layer_id, get_layer_id, suffix, type, count)                                     \
	void vuk_data_set_##prefix##suffix(vuk_data *data, const char *name, const struct type *val)                   \
	{                                                                                                              \
		set_components(data, name, set_layer_id, val->ptr, count);                                             \
	}                                                                                                              \
	void vuk_data_get_##prefix##suffix(vuk_data *data, const char *name, struct type *val)                         \
	{                                                                                                              \
		float components[4];                                                                                   \
		if (get_components(data, name, get_layer_id, components, count))                                       \
			memcpy(val->ptr, components, sizeof(float) * count);                                           \
	}

VUK_DATA_LAYERS(DEFINE_COMPONENTS, vec2, vec2, 2)
VUK_DATA_LAYERS(DEFINE_COMPONENTS, vec3, vec3, 3)
VUK_DATA_LAYERS(DEFINE_COMPONENTS, vec4, vec4, 4)
VUK_DATA_LAYERS(DEFINE_COMPONENTS, quat, quat, 4)

#define DEFINE_FPS(prefix, set_layer_id, get_layer_id, unused)                                                         \
	void vuk_data_set_##prefix##frames_per_second(vuk_data *data, const char *name,                                \
						      struct frame_rate_fraction fps, const char *option)              \
	{                                                                                                              \
		if (!data)                                                                                             \
			return;                                                                                        \
		vuk_data *obj = make_fps(fps, option);                                                                 \
		set_obj(data, nullptr, name, set_layer_id, obj);                                                       \
		vuk_data_release(obj);                                                                                 \
	}                                                                                                              \
	void vuk_data_item_set_##prefix##frames_per_second(vuk_data_item **item, struct frame_rate_fraction fps,       \
							   const char *option)                                         \
	{                                                                                                              \
		if (!item || !*item)                                                                                   \
			return;                                                                                        \
		vuk_data *obj = make_fps(fps, option);                                                                 \
		set_obj(nullptr, item, nullptr, set_layer_id, obj);                                                    \
		vuk_data_release(obj);                                                                                 \
	}                                                                                                              \
	bool vuk_data_get_##prefix##frames_per_second(vuk_data *data, const char *name,                                \
						      struct frame_rate_fraction *fps, const char **option)            \
	{                                                                                                              \
		return read_fps(read_obj(find_item(data, name), get_layer_id), fps, option);                           \
	}                                                                                                              \
	bool vuk_data_item_get_##prefix##frames_per_second(vuk_data_item *item, struct frame_rate_fraction *fps,       \
							   const char **option)                                        \
	{                                                                                                              \
		return read_fps(read_obj(item, get_layer_id), fps, option);                                            \
	}

VUK_DATA_LAYERS(DEFINE_FPS, 0)
}
