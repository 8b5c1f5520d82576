// The text sources' font, colour and single-line text; typing merges into one undo entry per burst.
#include "main-window/toolbars/text-source-toolbar.hpp"

#include "common/dialog-provider.hpp"
#include "common/locale-string.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "main-window/toolbars/color-setting.hpp"

#include "ui_TextSourceToolbar.h"

#include <cstring>

namespace {

// Shows a text source's font, colour and text in the toolbar and writes changes back. The
// constructor reads the current settings and decides which setting keys apply to this kind of
// source. Each handler then fetches the source again, gives up if it is gone, and records its
// change for undo. Font and colour go through ApplyEdit, while typing takes its own snapshot and
// marks the entry repeatable.
constexpr char freetype_text_id[] = "text_ft2_source";

const char *color_key(bool gradient)
{
	return gradient ? "color1" : "color";
}

} // namespace

TextSourceToolbar::TextSourceToolbar(QWidget *parent, VUKSource source_)
    : SourceToolbar(parent, source_), ui(std::make_unique<Ui::TextSourceToolbar>())
{
	ui->setupUi(this);
	VUKDataAutoRelease settings = vuk_source_get_settings(source_);

	// The flag for text read from a file has a different key in each kind of source.
	const bool freetype = strcmp(vuk_source_get_unversioned_id(source_), freetype_text_id) == 0;
	const bool fromFile = vuk_data_get_bool(settings, freetype ? "from_file" : "read_from_file");

	VUKDataAutoRelease fontData = vuk_data_get_obj(settings, "font");
	FontFromData(fontData, font, false);

	// Versioned ids of the FreeType source carry a suffix after its name.
	gradientColors = strncmp(vuk_source_get_id(source_), freetype_text_id, strlen(freetype_text_id)) == 0;
	color = ColorFromSetting(vuk_data_get_int(settings, color_key(gradientColors)));

	const char *text = vuk_data_get_string(settings, "text");
	// The one-line field is offered only for text it can hold: text from a file or with a line
	// break hides it and shows the spacer instead.
	const bool singleLine = !fromFile && !strchr(text, '\n');
	ui->text->setVisible(singleLine);
	ui->emptySpace->setVisible(!singleLine);
	if (singleLine) {
		// setText would otherwise emit textChanged and run the edit handler while the toolbar is
		// still being built.
		const QSignalBlocker blocker(ui->text);
		ui->text->setText(QString::fromUtf8(text));
	}
}

TextSourceToolbar::~TextSourceToolbar() = default;

void TextSourceToolbar::on_selectFont_clicked()
{
	VUKSource textSource = GetSource();
	if (!textSource)
		return;
	FontChooserRequest request;
	request.parent = this;
	request.initial = font;
	request.title = LocaleString("Basic.PropertiesWindow.SelectFont.WindowTitle");
	const std::optional<QFont> chosen = GetDialogProvider().ShowFontChooser(request);
	if (!chosen)
		return;
	font = *chosen;

	VUKDataAutoRelease fontData = vuk_data_create();
	vuk_data_set_string(fontData, "face", font.family().toUtf8().constData());
	vuk_data_set_string(fontData, "style", font.styleName().toUtf8().constData());
	vuk_data_set_int(fontData, "size", font.pointSize());
	// One bit per style: a bold, underlined font gives 1 + 4 = 5.
	const int flags = (font.bold() ? 1 : 0) | (font.italic() ? 2 : 0) | (font.underline() ? 4 : 0) |
			  (font.strikeOut() ? 8 : 0);
	vuk_data_set_int(fontData, "flags", flags);

	VUKDataAutoRelease changes = vuk_data_create();
	vuk_data_set_obj(changes, "font", fontData);
	ApplyEdit(textSource, changes);
}

void TextSourceToolbar::on_selectColor_clicked()
{
	VUKSource textSource = GetSource();
	if (!textSource)
		return;
	const QColor chosen = ChooseSourceColor(this, color, properties.get(), color_key(gradientColors));
	// An invalid colour means that none was chosen, so the stored colour and the source stay as
	// they are.
	if (!chosen.isValid())
		return;
	color = chosen;

	VUKDataAutoRelease changes = vuk_data_create();
	vuk_data_set_int(changes, color_key(gradientColors), ColorToSetting(color));
	// Both gradient ends get the same colour, so the text comes out in one flat colour.
	if (gradientColors)
		vuk_data_set_int(changes, "color2", ColorToSetting(color));
	ApplyEdit(textSource, changes);
}

void TextSourceToolbar::on_text_textChanged()
{
	VUKSource textSource = GetSource();
	if (!textSource)
		return;
	const QByteArray typed = ui->text->text().toUtf8();
	VUKDataAutoRelease settings = vuk_source_get_settings(textSource);
	// Unchanged text causes neither an update nor an undo entry.
	if (typed == vuk_data_get_string(settings, "text"))
		return;
	// Must precede the next line, which writes into the source's settings object directly; the
	// update then passes no changes of its own.
	SnapshotSettings(textSource);
	vuk_data_set_string(settings, "text", typed.constData());
	vuk_source_update(textSource, nullptr);
	// Repeatable, so a, b and c typed in quick succession make one entry that undoes to the text
	// before a and redoes to the text after c.
	SetUndoProperties(textSource, true);
}
