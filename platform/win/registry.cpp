// The registry store in folders and files. A value file is "=" followed by the value's name and
// holds its type as four little-endian bytes, then its data.
#include "registry.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>
#include <vector>

#include "known-folders.h"
#include "wide-text.h"

// What an HKEY points to. It holds a path and no open file, so a key does not keep its folder from
// being removed. open_key allocates keys and RegCloseKey deletes them.
struct RegistryKey {
	std::filesystem::path folder; // empty for the root, which follows the store's place at each call
};

namespace {

// Only its address matters: HKEY_CLASSES_ROOT is recognised by comparing pointers, and its folder
// stays empty.
RegistryKey classes_root_key;

// Reads the environment at each call. A change moves the root at once, while keys already open
// keep the path they were opened with. The result is empty when no place can be found.
std::filesystem::path store_folder()
{
	const char *chosen = std::getenv("VUK_REGISTRY_DIR");
	if (chosen && chosen[0])
		return chosen;
	const std::string config = user_config_folder();
	if (config.empty())
		return {};
	return std::filesystem::path(config) / "vuk-registry";
}

std::filesystem::path key_folder(HKEY key)
{
	if (key != HKEY_CLASSES_ROOT)
		return key->folder;
	const auto store = store_folder();
	return store.empty() ? store : store / "HKEY_CLASSES_ROOT";
}

// One part must name one folder directly below its parent, which rules out empty parts, dots and
// slashes. A leading "=" is kept for value files, which lie in the same folder as the subkeys.
bool is_safe_part(const std::string &part)
{
	return !part.empty() && part != "." && part != ".." && part.find('/') == std::string::npos &&
	       part.front() != '=';
}

// The folder of a subkey, or nothing when its name is refused.
std::optional<std::filesystem::path> subkey_folder(HKEY parent, LPCWSTR subkey)
{
	if (!parent)
		return std::nullopt;
	auto folder = key_folder(parent);
	if (folder.empty())
		return std::nullopt;
	// No subkey means the parent itself.
	if (!subkey || !subkey[0])
		return folder;
	const std::string name = utf8_from_wide(subkey);
	size_t start = 0;
	// Runs up to and including the end of the name, so a trailing backslash yields an empty part
	// and is refused. "CLSID\a" gives "CLSID" from 0 to 5, then "a" from 6 to 7, and start 8 ends
	// the loop.
	while (start <= name.size()) {
		size_t end = name.find('\\', start);
		if (end == std::string::npos)
			end = name.size();
		const std::string part = name.substr(start, end - start);
		if (!is_safe_part(part))
			return std::nullopt;
		folder /= part;
		start = end + 1;
	}
	return folder;
}

std::optional<std::filesystem::path> value_file(HKEY key, LPCWSTR name)
{
	if (!key)
		return std::nullopt;
	// A null name and an empty one both mean the default value, stored in the file "=". The prefix
	// also makes "." and ".." ordinary file names, so only the slash has to be refused.
	const std::string value_name = name ? utf8_from_wide(name) : std::string();
	if (value_name.find('/') != std::string::npos)
		return std::nullopt;
	return key_folder(key) / ("=" + value_name);
}

LONG open_key(HKEY parent, LPCWSTR subkey, PHKEY result, bool create)
{
	if (!result)
		return ERROR_INVALID_PARAMETER;
	*result = nullptr;
	const auto folder = subkey_folder(parent, subkey);
	if (!folder)
		return ERROR_INVALID_PARAMETER;
	std::error_code error;
	// Makes all missing levels at once. Its error is not looked at, because the test for a
	// directory below settles whether the key exists, new or old.
	if (create)
		std::filesystem::create_directories(*folder, error);
	if (!std::filesystem::is_directory(*folder, error))
		return create ? ERROR_ACCESS_DENIED : ERROR_FILE_NOT_FOUND;
	*result = new RegistryKey{*folder};
	return ERROR_SUCCESS;
}

} // namespace

const HKEY HKEY_CLASSES_ROOT = &classes_root_key;

LONG RegCreateKeyW(HKEY parent, LPCWSTR subkey, PHKEY result)
{
	return open_key(parent, subkey, result, true);
}

LONG RegOpenKeyW(HKEY parent, LPCWSTR subkey, PHKEY result)
{
	return open_key(parent, subkey, result, false);
}

LONG RegCloseKey(HKEY key)
{
	if (!key)
		return ERROR_INVALID_PARAMETER;
	// The root key is a static object, so closing it does nothing.
	if (key != HKEY_CLASSES_ROOT)
		delete key;
	return ERROR_SUCCESS;
}

LONG RegSetValueExW(HKEY key, LPCWSTR name, DWORD, DWORD type, const BYTE *data, DWORD size)
{
	const auto file = value_file(key, name);
	if (!file || (!data && size != 0))
		return ERROR_INVALID_PARAMETER;
	std::ofstream out(*file, std::ios::binary | std::ios::trunc);
	// Lowest byte first whatever the machine's order: type 1 is stored as 1, 0, 0, 0.
	const BYTE type_bytes[4] = {static_cast<BYTE>(type), static_cast<BYTE>(type >> 8),
				    static_cast<BYTE>(type >> 16), static_cast<BYTE>(type >> 24)};
	out.write(reinterpret_cast<const char *>(type_bytes), sizeof(type_bytes));
	if (size)
		out.write(reinterpret_cast<const char *>(data), size);
	// Closed before the stream is tested, so that a failure to write out buffered data is reported
	// too. A file that could not be opened ends up here as well, since the writes to it do
	// nothing.
	out.close();
	return out ? ERROR_SUCCESS : ERROR_ACCESS_DENIED;
}

// Callers may pass a null data first to learn the size, then call again with a buffer. Sizes are
// in bytes and leave out the four type bytes.
LONG RegQueryValueExW(HKEY key, LPCWSTR name, DWORD *, DWORD *type, BYTE *data, DWORD *size)
{
	const auto file = value_file(key, name);
	if (!file || (data && !size))
		return ERROR_INVALID_PARAMETER;
	std::ifstream in(*file, std::ios::binary);
	if (!in)
		return ERROR_FILE_NOT_FOUND;
	const std::vector<char> bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
	// A file too short to hold its type counts as a missing value.
	if (bytes.size() < 4)
		return ERROR_FILE_NOT_FOUND;
	if (type) {
		*type = 0;
		// Builds the number from the highest byte, stored last, down to the lowest.
		for (int i = 3; i >= 0; i--)
			*type = *type << 8 | static_cast<uint8_t>(bytes[static_cast<size_t>(i)]);
	}
	const auto length = static_cast<DWORD>(bytes.size() - 4);
	if (!size)
		return ERROR_SUCCESS;
	const DWORD room = *size;
	*size = length;
	if (!data)
		return ERROR_SUCCESS;
	// The needed size has already been stored, and the buffer is left untouched: with room for 10
	// bytes and a value of 26, size becomes 26 and nothing is copied.
	if (room < length)
		return ERROR_MORE_DATA;
	std::memcpy(data, bytes.data() + 4, length);
	return ERROR_SUCCESS;
}

// Removes the folder with its subkeys and values. A null or empty subkey names the parent, whose
// own folder then goes. After ERROR_ACCESS_DENIED part of the tree may already be gone.
LONG RegDeleteTreeW(HKEY parent, LPCWSTR subkey)
{
	const auto folder = subkey_folder(parent, subkey);
	if (!folder)
		return ERROR_INVALID_PARAMETER;
	std::error_code error;
	if (!std::filesystem::is_directory(*folder, error))
		return ERROR_FILE_NOT_FOUND;
	std::filesystem::remove_all(*folder, error);
	return error ? ERROR_ACCESS_DENIED : ERROR_SUCCESS;
}
