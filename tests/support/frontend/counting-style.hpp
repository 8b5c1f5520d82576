// A style that counts how often it polishes a widget, to see repolishes happen or not.
#pragma once

#include <QCommonStyle>

class CountingStyle : public QCommonStyle {
      public:
	void polish(QWidget *widget) override
	{
		polished++;
		QCommonStyle::polish(widget);
	}
	using QCommonStyle::polish;
	long polished = 0;
};
