// The style sheet and palette of an applied theme. Blocks are cut off by plain text search, so a
// block must not hold a "}" of its own.
#include "app/themes/theme-style.hpp"

#include "app/themes/theme-expressions.hpp"
#include "libvuk/util/base.h"

#include <QColor>
#include <QMetaEnum>

#include <cmath>

namespace {

// Makes the style sheet text and the QPalette that Qt applies from a table of variables.
// BuildThemeStyleSheet strips and joins the file texts before it fills in references;
// BuildThemePalette sets colours on a copy of the base palette. Both resolve aliases on a copy of
// each variable, so the table stays unchanged, and both reduce colours to #rrggbb, which drops
// alpha. Names of palette roles and groups are looked up in lower case in two tables built once,
// on first use.
QHash<QString, int> lower_case_keys(const QMetaEnum &meta)
{
	QHash<QString, int> table;
	for (int i = 0; i < meta.keyCount(); i++)
		table.insert(QString::fromLatin1(meta.key(i)).toLower(), meta.value(i));
	return table;
}

const QHash<QString, int> &role_table()
{
	static const QHash<QString, int> table = lower_case_keys(QMetaEnum::fromType<QPalette::ColorRole>());
	return table;
}

const QHash<QString, int> &group_table()
{
	static const QHash<QString, int> table = lower_case_keys(QMetaEnum::fromType<QPalette::ColorGroup>());
	return table;
}

// Expects a resolved variable: an Alias would fall to the default case and give the name it points
// to instead of a value.
QString replacement_text(const ThemeVariables &variables, const ThemeVariable &variable)
{
	switch (variable.kind) {
	case ThemeVariable::Color:
		return variable.value.value<QColor>().name(QColor::HexRgb);
	case ThemeVariable::Calc:
	case ThemeVariable::Min:
	case ThemeVariable::Max:
		// Depth starts at 0 for each variable, so every one has the full nesting limit to itself.
		return EvaluateCalcExpression(variables, variable, variable.kind, 0);
	case ThemeVariable::Size:
	case ThemeVariable::Number:
		return ThemeNumberText(variable.value.toDouble()) + variable.suffix;
	default:
		return variable.value.toString();
	}
}

// Style sheets take whole pixels: halves round away from zero.
QString whole_pixels(const QString &text)
{
	if (!text.endsWith(QLatin1String("px")))
		return text;
	// "12.5px" becomes "13px" and "-2.5px" becomes "-3px"; other units such as "1.5em" have
	// already returned unchanged.
	const float pixels = text.chopped(2).toFloat();
	if (!std::isfinite(pixels))
		return text;
	return QString::number(std::llround(pixels)) + QLatin1String("px");
}

} // namespace

QString BuildThemeStyleSheet(const ThemeVariables &variables, const QStringList &fileTexts)
{
	QString sheet;
	for (const QString &text : fileTexts) {
		qsizetype start = 0;
		for (const char *block : {"VUKThemeMeta", "VUKThemeVars", "VUKTheme"}) {
			// "VUKTheme" is also the beginning of the other two names, so its search can find the
			// metadata block again. The position then lies before start and changes nothing: with
			// blocks at 1 and 45 and start at 91, a hit at 1 is passed over.
			const qsizetype position = text.indexOf(QLatin1String(block));
			if (position > start)
				start = text.indexOf(u'}', position) + 1;
		}
		// The line break keeps the last line of one file from running into the first of the next.
		// Later files come later in the sheet, where their rules win over equal ones.
		sheet += u'\n';
		sheet += QStringView(text).mid(start);
	}

	for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
		ThemeVariable resolved = it.value();
		// An unresolved variable's references stay as written.
		if (!ResolveVariableAlias(variables, resolved))
			continue;
		// The name comes from the table entry because resolving gave the copy its target's name.
		// The closing ")" is part of the search, so "gap" does not touch var(--gap_small).
		const QString key = QStringLiteral("var(--%1)").arg(it.value().name);
		sheet.replace(key, whole_pixels(replacement_text(variables, resolved)));
	}
	return sheet;
}

QPalette BuildThemePalette(const ThemeVariables &variables, const QPalette &basePalette)
{
	const QHash<QString, int> &roles = role_table();
	const QHash<QString, int> &groups = group_table();
	QPalette palette = basePalette;
	for (auto it = variables.cbegin(); it != variables.cend(); ++it) {
		const QString &name = it.value().name;
		// One underscore means a role, two a role and a group; names with more are passed over
		// without a log line.
		if (!name.startsWith(QLatin1String("palette_")) || name.count(u'_') > 2)
			continue;
		ThemeVariable resolved = it.value();
		if (!ResolveVariableAlias(variables, resolved) || resolved.kind != ThemeVariable::Color)
			continue;

		// The prefix test guarantees an underscore, so parts[1] exists, though it may be empty and
		// then fails as a role.
		const QStringList parts = name.split(u'_');
		// Missing names give -1 because 0 is a valid role.
		const int role = roles.value(parts[1].toLower(), -1);
		// The enumeration's count is a key too, but no colour lives there.
		if (role < 0 || role >= QPalette::NColorRoles) {
			blog(LOG_WARNING, "Palette role \"%s\" is not valid!", parts[1].toUtf8().constData());
			continue;
		}
		// Without a group part the colour goes to all groups.
		int group = QPalette::All;
		if (parts.size() == 3) {
			group = groups.value(parts[2].toLower(), -1);
			if (group < 0) {
				blog(LOG_WARNING, "Palette group \"%s\" is not valid!", parts[2].toUtf8().constData());
				continue;
			}
		}
		const QColor color(resolved.value.value<QColor>().name(QColor::HexRgb));
		palette.setColor(static_cast<QPalette::ColorGroup>(group), static_cast<QPalette::ColorRole>(role),
				 color);
	}
	return palette;
}
