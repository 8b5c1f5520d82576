// The two records of the theme engine: a theme found on disk, and one variable of a theme file.
#pragma once

#include <QHash>
#include <QString>
#include <QStringList>
#include <QVariant>

#include <cstdint>

struct ThemeEntry {
	QString id;
	QString name;
	QString author;
	QString extends;
	QString parent;
	QStringList dependencies;
	QString location;
	QString filename;
	bool isDark = false;
	bool isVisible = false;
	bool isBaseTheme = false;
	bool isHighContrast = false;
	bool usesFontScale = false;
	bool usesDensity = false;
};

struct ThemeVariable {
	// The numbers appear in log lines.
	enum Kind : int32_t { Color = 0, Size = 1, Number = 2, String = 3, Alias = 4, Calc = 5, Min = 6, Max = 7 };

	bool editable = false;
	QString suffix;
	Kind kind = String;
	QString name;
	QVariant value;
};

// The variables of an applied theme by name; a later file's variable replaces an earlier one.
using ThemeVariables = QHash<QString, ThemeVariable>;
