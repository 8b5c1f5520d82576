// The file-name format field's completion and its tooltip of specifiers.
#include "frontend/main-window/main-window-fixture.hpp"
#include "settings/filename-formatting-aids.hpp"

#include "common/locale-string.hpp"

#include <QCompleter>
#include <QLineEdit>

namespace {

// Sets the aids up on a bare line edit and reads back the completer and the tooltip's HTML table,
// comparing its first, last and percent rows with texts looked up by locale key.
class FilenameFormattingAids : public MainWindowTest {};

TEST_F(FilenameFormattingAids, CompleteCaseSensitivelyAnywhereAndListEverySpecifier)
{
	QLineEdit edit;
	SetUpFilenameFormattingAids(&edit);
	ASSERT_NE(edit.completer(), nullptr);
	EXPECT_EQ(edit.completer()->caseSensitivity(), Qt::CaseSensitive);
	// Matching anywhere lets a specifier be found without typing its percent sign.
	EXPECT_EQ(edit.completer()->filterMode(), Qt::MatchContains);

	const QString tooltip = edit.toolTip();
	EXPECT_TRUE(tooltip.startsWith("<table><tr><th align='left'>%CCYY</th><td>" +
				       LocaleString("FilenameFormatting.TT.CCYY") + "</td></tr>"));
	EXPECT_TRUE(
		tooltip.contains("<tr><th align='left'>%%</th><td>" + LocaleString("FilenameFormatting.TT.Percent")));
	EXPECT_TRUE(tooltip.endsWith("<tr><th align='left'>%VF</th><td>" + LocaleString("FilenameFormatting.TT.VF") +
				     "</td></tr></table>"));
	// Each row opens once, so adding or removing a specifier changes this count.
	EXPECT_EQ(tooltip.count("<tr>"), 28);
}

} // namespace
