// The application's translator: the locale keys that forms use as source texts become the
// user's language, plug-ins' hooks answering first.
#pragma once

#include <QTranslator>

class VUKTranslator : public QTranslator {
	Q_OBJECT

      public:
	bool isEmpty() const override { return false; }
	QString translate(const char *context, const char *sourceText, const char *disambiguation,
			  int n) const override;
};
