// Loading the placeholder picture through the bitmap decoder.
#include "placeholder-image.h"

#include <cwchar>
#include <mutex>
#include <string>

#include "gdiplus-bitmap.h"
#include "known-folders.h"
#include "module-state.h"
#include "nv12-scale.h"

namespace {

// Finds, decodes and keeps one picture for the whole process. load_placeholder_image does the work
// under the lock and sets loaded only after a full decode. Once that is set the picture is not
// written again, which is why process_placeholder can hand out a reference without locking.
placeholder_image placeholder;
std::mutex placeholder_lock;

// "placeholder.png" in this module's folder; empty when the module's path is not known.
std::wstring placeholder_path()
{
	if (!module_instance)
		return {};
	WCHAR module_path[MAX_PATH];
	if (GetModuleFileNameW(module_instance, module_path, MAX_PATH) == 0)
		return {};
	std::wstring path = module_path;
	const size_t slash = path.rfind(L'/');
	if (slash == std::wstring::npos)
		return {};
	path.resize(slash + 1);
	path += L"placeholder.png";
	// A path this long would leave no room for the terminator within MAX_PATH.
	if (path.size() >= MAX_PATH)
		return {};
	return path;
}

bool decode_placeholder()
{
	const std::wstring path = placeholder_path();
	if (path.empty())
		return false;
	Gdiplus::Bitmap bitmap(path.c_str());
	if (bitmap.GetLastStatus() != Gdiplus::Ok)
		return false;
	const Gdiplus::Rect whole{0, 0, static_cast<int>(bitmap.GetWidth()), static_cast<int>(bitmap.GetHeight())};
	Gdiplus::BitmapData locked{};
	if (bitmap.LockBits(&whole, Gdiplus::ImageLockModeRead, Gdiplus::PixelFormat24bppRGB, &locked) != Gdiplus::Ok)
		return false;
	placeholder.width = static_cast<int32_t>(locked.Width);
	placeholder.height = static_cast<int32_t>(locked.Height);
	// The pixels at Scan0 are valid only until UnlockBits, so the conversion must come first.
	placeholder.nv12 = bgr_to_nv12(static_cast<const uint8_t *>(locked.Scan0), locked.Stride, placeholder.width,
				       placeholder.height);
	bitmap.UnlockBits(&locked);
	return true;
}

} // namespace

bool load_placeholder_image()
{
	// Held through the decode, so a second caller waits and then finds the picture loaded.
	std::lock_guard guard(placeholder_lock);
	if (!placeholder.loaded)
		placeholder.loaded = decode_placeholder();
	return placeholder.loaded;
}

const placeholder_image &process_placeholder()
{
	return placeholder;
}
