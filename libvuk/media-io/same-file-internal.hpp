// Whether two paths name one file: equal resolved paths, or one device and inode.
#pragma once

namespace libvuk::media {

// The second path need not exist; then its folder is resolved and its name appended.
bool paths_name_same_file(const char *existing, const char *other);

} // namespace libvuk::media
