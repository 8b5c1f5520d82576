// A browser source over the real engine: a local page is drawn at the source's size, its custom
// CSS takes effect on the page shown, a refresh bypassing the cache shows the file rewritten, and a
// new size gives frames of that size.
#include "browser-source-fixture.hpp"

#include "libvuk/vuk-properties.h"

#include <gtest/gtest.h>

class BrowserSource : public BrowserSourceEngineTest {};

TEST_F(BrowserSource, ShowsALocalPageWithItsCssAndReloadsItWithoutTheCache)
{
	const std::filesystem::path page = root / "pages/solid.html";
	WritePage(page, "3366cc");
	vuk_source *source = ShowBrowserSource(LocalFileSettings(page));
	ASSERT_NE(source, nullptr);
	CentrePixel seen = WaitForCentre(0x33, 0x66, 0xcc);
	ASSERT_TRUE(seen.Near(0x33, 0x66, 0xcc)) << seen;
	EXPECT_EQ(vuk_source_get_width(source), width);
	EXPECT_EQ(vuk_source_get_height(source), height);

	vuk_data *css = vuk_data_create();
	vuk_data_set_string(css, "css", "body { background: #22aa44; }");
	vuk_source_update(source, css);
	seen = WaitForCentre(0x22, 0xaa, 0x44);
	EXPECT_TRUE(seen.Near(0x22, 0xaa, 0x44)) << "the custom CSS applies to the page shown: " << seen;
	vuk_data_set_string(css, "css", "");
	vuk_source_update(source, css);
	vuk_data_release(css);
	seen = WaitForCentre(0x33, 0x66, 0xcc);
	ASSERT_TRUE(seen.Near(0x33, 0x66, 0xcc)) << "emptied, the CSS leaves the page's own colour: " << seen;

	WritePage(page, "cc3322");
	vuk_properties *props = vuk_source_properties(source);
	vuk_property *refresh = vuk_properties_get(props, "refreshnocache");
	ASSERT_NE(refresh, nullptr);
	EXPECT_EQ(vuk_property_get_type(refresh), VUK_PROPERTY_BUTTON);
	vuk_property_button_clicked(refresh, source);
	vuk_properties_destroy(props);
	seen = WaitForCentre(0xcc, 0x33, 0x22);
	EXPECT_TRUE(seen.Near(0xcc, 0x33, 0x22)) << "the refresh reads the rewritten file: " << seen;

	vuk_data *size = vuk_data_create();
	vuk_data_set_int(size, "width", 160);
	vuk_data_set_int(size, "height", 90);
	vuk_source_update(source, size);
	vuk_data_release(size);
	EXPECT_TRUE(WaitWithEvents([&] {
		return vuk_source_get_width(source) == 160 && vuk_source_get_height(source) == 90;
	})) << vuk_source_get_width(source)
	    << "x" << vuk_source_get_height(source);
}
