// The two proxy styles of the program.
#include "app/vuk-proxy-style.hpp"

int VUKProxyStyle::styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
			     QStyleHintReturn *returnData) const
{
	// Zero means no for this hint, so the wheel does not change a combo box's selection.
	if (hint == SH_ComboBox_AllowWheelScrolling)
		return 0;
	return QProxyStyle::styleHint(hint, option, widget, returnData);
}

int VUKInvisibleCursorProxyStyle::pixelMetric(PixelMetric metric, const QStyleOption *option,
					      const QWidget *widget) const
{
	// A cursor zero pixels wide is not drawn; other metrics pass through VUKProxyStyle.
	if (metric == PM_TextCursorWidth)
		return 0;
	return VUKProxyStyle::pixelMetric(metric, option, widget);
}
