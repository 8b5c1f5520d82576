// The strip's name button (shortened names, rich text, renames) and its fader slider (dB ticks, the
// value screen readers read).
#include "mixer-fixture.hpp"

#include "app/accessibility-factories.hpp"
#include "mixer/volume-name.hpp"
#include "mixer/volume-slider.hpp"
#include "libvuk/vuk.h"

#include <QImage>
#include <QLabel>
#include <QSignalSpy>
#include <gtest/gtest.h>

#include <memory>

namespace {

// Tests the two parts of a strip that carry text for the user, each built alone without a strip
// around it. The name button is resized and given texts to see what its label makes of them, and
// is then led through a rename and a removal in the core. The slider sits on a fader that the test
// creates and destroys, and is checked through its accessible interface and through images of it
// with and without ticks.
class VolumeNameTest : public MixerTest {};

// Searches the whole image, because where a tick falls depends on the orientation and the style.
// The packed values are compared, alpha included.
bool image_has_color(const QImage &image, const QColor &color)
{
	for (int y = 0; y < image.height(); y++)
		for (int x = 0; x < image.width(); x++)
			if (image.pixelColor(x, y).rgb() == color.rgb())
				return true;
	return false;
}

} // namespace

TEST_F(VolumeNameTest, ALongNameIsShortenedToTheButtonAndRichTextNever)
{
	vuk_source *source = AddSource("A microphone with a rather long name indeed");
	VolumeName name(source);
	name.resize(80, 24);
	// Resizing a widget that is not shown sends it no resize event, so the label is fitted by an
	// explicit call after each change of width.
	name.updateLabelText(name.text());
	const QString narrow = name.Label()->text();
	// 0x2026 is the single ellipsis character. The button's own text stays complete; just the
	// label is cut.
	EXPECT_TRUE(narrow.endsWith(QChar(0x2026))) << narrow.toStdString();
	EXPECT_LT(narrow.size(), name.text().size());
	name.resize(2000, 24);
	name.updateLabelText(name.text());
	EXPECT_EQ(name.Label()->text(), name.text()) << "a wide button shows all of it";

	name.resize(40, 24);
	// Even at 40 pixels rich text is left whole, since a cut could fall inside a tag or lose its
	// closing one.
	name.updateLabelText("<b>A microphone with a rather long name indeed</b>");
	EXPECT_EQ(name.Label()->text(), "<b>A microphone with a rather long name indeed</b>");
	name.updateLabelText("a < b, not a tag");
	EXPECT_TRUE(name.Label()->text().endsWith(QChar(0x2026))) << "a lone < is plain text";
}

TEST_F(VolumeNameTest, TheButtonFollowsRenamesAndReportsTheSourceGoing)
{
	vuk_source *source = AddSource("Mic");
	VolumeName name(source);
	name.resize(400, 24);
	QString reported;
	// The signal passes a bare C string, so the text is copied into a QString during the call.
	QObject::connect(&name, &VolumeName::renamed,
			 [&reported](const char *text) { reported = QString::fromUtf8(text); });
	QSignalSpy removed(&name, &VolumeName::removed);
	vuk_source_set_name(source, "Stimme");
	// Until Deliver runs, the button still has the old name although the source is already
	// renamed.
	EXPECT_EQ(name.text(), "Mic") << "renames arrive queued";
	Deliver();
	EXPECT_EQ(name.text(), "Stimme");
	EXPECT_EQ(name.Label()->text(), "Stimme");
	EXPECT_EQ(reported, "Stimme");
	vuk_source_remove(source);
	Deliver();
	EXPECT_EQ(removed.count(), 1);
	name.setTextAlignment(Qt::AlignRight);
	EXPECT_EQ(name.property("textAlignment").value<Qt::Alignment>(), Qt::AlignRight);
}

TEST_F(VolumeNameTest, ScreenReadersReadTheFaderInDecibels)
{
	vuk_fader_t *fader = vuk_fader_create(VUK_FADER_LOG);
	VolumeSlider slider(fader);
	// The factory answers to the class name it is given, not to the object: the same slider under
	// the name QSlider yields null below.
	QAccessibleInterface *access = VolumeAccessibleFactory("VolumeSlider", &slider);
	ASSERT_NE(access, nullptr);
	// Qt owns interfaces once registered and deletes them by id.
	const QAccessible::Id id = QAccessible::registerAccessibleInterface(access);
	EXPECT_EQ(VolumeAccessibleFactory("QSlider", &slider), nullptr);
	EXPECT_EQ(access->role(), QAccessible::Slider);
	slider.show();
	// Just the fader is moved, so the text read out has to come from the fader and not from the
	// slider's position.
	vuk_fader_set_db(fader, -6.0f);
	EXPECT_EQ(access->text(QAccessible::Value), "-6.0 dB");
	// A level this low counts as silence and is read as such, not as a number.
	vuk_fader_set_db(fader, -100.0f);
	EXPECT_EQ(access->text(QAccessible::Value), "-inf dB");
	slider.hide();
	EXPECT_NE(access->text(QAccessible::Value), "-inf dB") << "a hidden slider reads as a plain one";
	// Deleting by id also takes the interface out of Qt's register; deleting the pointer would
	// leave a stale entry.
	QAccessible::deleteAccessibleInterface(id);
	vuk_fader_destroy(fader);
}

TEST_F(VolumeNameTest, TicksAreDrawnOnlyWhenAsked)
{
	vuk_fader_t *fader = vuk_fader_create(VUK_FADER_LOG);
	for (Qt::Orientation orientation : {Qt::Horizontal, Qt::Vertical}) {
		VolumeSlider slider(fader);
		AbsoluteSlider plain;
		// Both sliders get the same orientation and size, so that any difference between the two
		// images comes from the ticks.
		for (QSlider *each : {static_cast<QSlider *>(&slider), static_cast<QSlider *>(&plain)}) {
			each->setOrientation(orientation);
			each->resize(orientation == Qt::Horizontal ? QSize(200, 30) : QSize(30, 200));
		}
		const QImage off = slider.grab().toImage();
		EXPECT_EQ(off, plain.grab().toImage()) << "without ticks it looks like a plain slider";
		slider.showDbTicks = true;
		const QImage on = slider.grab().toImage();
		EXPECT_NE(on, off);
		// The colour of the tick marks; finding it shows that the image changed because ticks were
		// drawn.
		EXPECT_TRUE(image_has_color(on, QColor(91, 98, 115))) << orientation;
	}
	vuk_fader_destroy(fader);
}
