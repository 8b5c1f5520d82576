// Packing colours into source settings and choosing them through the dialog seam.
#include "main-window/toolbars/color-setting.hpp"

#include "common/dialog-provider.hpp"

// Converts between a QColor and the packed integer a source setting holds; both directions use the
// same byte order, so a colour survives the round trip.
QColor ColorFromSetting(long long value)
{
	// Only the low 32 bits count: 0xFF0080FF gives red 255, green 128, blue 0 and alpha 255.
	const auto packed = uint32_t(value);
	return QColor(int(packed & 0xff), int((packed >> 8) & 0xff), int((packed >> 16) & 0xff),
		      int((packed >> 24) & 0xff));
}

long long ColorToSetting(const QColor &color)
{
	// Unsigned shifts keep an alpha of 128 or more out of a sign bit, so the result is never
	// negative.
	return (long long)(uint32_t(color.red()) | uint32_t(color.green()) << 8 | uint32_t(color.blue()) << 16 |
			   uint32_t(color.alpha()) << 24);
}

QColor ChooseSourceColor(QWidget *parent, const QColor &initial, vuk_properties *properties, const char *propertyName)
{
	ColorChooserRequest request;
	request.parent = parent;
	request.initial = initial;
	request.title = QString::fromUtf8(vuk_property_description(vuk_properties_get(properties, propertyName)));
	request.withAlpha = true;
	return GetDialogProvider().ShowColorChooser(request);
}
