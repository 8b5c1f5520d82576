// The Stream page over a core without the encoder types the profile names, in a process of its
// own, since the core keeps every type another test registered: the outputs cannot be made.
#include "settings-fixture.hpp"

#include "common/locale-string.hpp"
#include "support/frontend/scripted-dialog-provider.hpp"
#include "support/frontend/service-catalogue.hpp"

#include <QCheckBox>
#include <QMessageBox>

namespace {

class StreamPageWithoutEncoders : public SettingsTest {
      protected:
	void SetUp() override
	{
		SettingsTest::SetUp();
		ResetServiceCatalogue();
		RegisterCatalogueServiceTypes();
	}
	void RegisterEncoderTypes() override {}
};

TEST_F(StreamPageWithoutEncoders, OutputsThatCannotBeMadeAreToldInABox)
{
	OpenDialog();
	// The profile says otherwise than the page, so saving the page makes the outputs again.
	config_set_bool(window->Config(), "Stream1", "EnableMultitrackVideo",
			!StreamUi().enableMultitrackVideo->isChecked());
	EXPECT_NO_THROW(VUKBasicSettingsTestAccess::SaveStream1(*dialog));
	ASSERT_EQ(dialogs->boxes.size(), 1u);
	EXPECT_EQ(dialogs->boxes[0].icon, QMessageBox::Critical);
	EXPECT_EQ(dialogs->boxes[0].title, LocaleString("Output.ResetFailed.Title"));
	EXPECT_EQ(dialogs->boxes[0].text, LocaleString("Output.ResetFailed.Text") +
						  "\n\nFailed to create audio streaming encoder (simple output)");
	EXPECT_EQ(window->outputHandler, nullptr);
}

} // namespace
