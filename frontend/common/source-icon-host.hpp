// The main window's icons of source types, which follow its theme.
#pragma once

#include <QIcon>

class SourceIconHost {
      public:
	virtual ~SourceIconHost() = default;

	virtual QIcon GetSourceIcon(const char *id) const = 0;
};
