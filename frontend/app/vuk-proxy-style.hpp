// The application-wide style, which keeps combo boxes from changing under the mouse wheel, and
// the style of key-combination fields, which draws no text cursor.
#pragma once

#include <QProxyStyle>

class VUKProxyStyle : public QProxyStyle {
	Q_OBJECT

      public:
	int styleHint(StyleHint hint, const QStyleOption *option, const QWidget *widget,
		      QStyleHintReturn *returnData) const override;
};

class VUKInvisibleCursorProxyStyle : public VUKProxyStyle {
	Q_OBJECT

      public:
	int pixelMetric(PixelMetric metric, const QStyleOption *option, const QWidget *widget) const override;
};
