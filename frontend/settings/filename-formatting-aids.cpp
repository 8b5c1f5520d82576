// The aids of a recording file-name format field.
#include "settings/filename-formatting-aids.hpp"

#include "common/locale-string.hpp"

#include <QCompleter>
#include <QLineEdit>

#include <string>

namespace {

// Specifier and the last part of its text's locale key, in the tooltip's order.
constexpr std::pair<const char *, const char *> Specifiers[] = {
	{"CCYY", "CCYY"}, {"YY", "YY"}, {"MM", "MM"}, {"DD", "DD"},   {"hh", "hh"},     {"mm", "mm"},     {"ss", "ss"},
	{"%", "Percent"}, {"a", "a"},   {"A", "A"},   {"b", "b"},     {"B", "B"},       {"d", "d"},       {"H", "H"},
	{"I", "I"},       {"m", "m"},   {"M", "M"},   {"p", "p"},     {"s", "s"},       {"S", "S"},       {"y", "y"},
	{"Y", "Y"},       {"z", "z"},   {"Z", "Z"},   {"FPS", "FPS"}, {"CRES", "CRES"}, {"ORES", "ORES"}, {"VF", "VF"},
};

} // namespace

void SetUpFilenameFormattingAids(QLineEdit *edit)
{
	// The page is loaded again when its changes are thrown away; one completer is enough.
	delete edit->completer();
	auto *completer = new QCompleter(LocaleString("FilenameFormatting.completer").split("\n"), edit);
	completer->setCaseSensitivity(Qt::CaseSensitive);
	completer->setFilterMode(Qt::MatchContains);
	edit->setCompleter(completer);

	QString tooltip = "<table>";
	for (const auto &[specifier, keyPart] : Specifiers) {
		const std::string key = std::string("FilenameFormatting.TT.") + keyPart;
		tooltip += QString("<tr><th align='left'>%") + specifier + "</th><td>" + LocaleString(key.c_str()) +
			   "</td></tr>";
	}
	edit->setToolTip(tooltip + "</table>");
}
