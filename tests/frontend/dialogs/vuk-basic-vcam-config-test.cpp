// The virtual camera dialog beside a main window that serves the front-end library: its lists, the
// restart rule fixed at opening and its signals.
#include "dialogs/vuk-basic-vcam-config.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "support/frontend/core-sources.hpp"
#include "support/frontend/frontend-test.hpp"

#include "ui_VUKBasic.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QPushButton>
#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <vector>

namespace {

struct Emitted {
	std::string signal; // "Accepted" or "AcceptedAndRestart"
	VCamConfig config;
};

class VCamConfigDialog : public FrontendTest {
      protected:
	void SetUp() override
	{
		FrontendTest::SetUp();
		StartAppInit();
		core.emplace();
		window = std::make_unique<VUKBasic>();
	}
	// The dialog goes first and the core last, so neither the dialog nor the window outlives the
	// sources and scenes it was working with.
	void TearDown() override
	{
		dialog.reset();
		window->Form()->scenes->clear();
		window.reset();
		// Objects passed to deleteLater wait for an event loop, and none runs here. Sending their
		// events by hand destroys them before the scenes are released and the core goes.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		// The fixture owns one reference for each scene row it added and gives it back here.
		for (vuk_scene *scene : scenes)
			vuk_scene_release(scene);
		core.reset();
		FrontendTest::TearDown();
	}

	void ListScene(const char *name) { scenes.push_back(AddSceneRow(*window, name)); }

	// A second call destroys the previous dialog and its connections, so a test can open several
	// in turn. The entries in emitted survive that, which is why the loops clear it first.
	void Open(VCamConfig config, bool active)
	{
		dialog.emplace(config, active);
		QObject::connect(&*dialog, &VUKBasicVCamConfig::Accepted, [this](const VCamConfig &c) {
			emitted.push_back({"Accepted", c});
		});
		QObject::connect(&*dialog, &VUKBasicVCamConfig::AcceptedAndRestart, [this](const VCamConfig &c) {
			emitted.push_back({"AcceptedAndRestart", c});
		});
	}
	QComboBox *Combo(const char *name) { return dialog->findChild<QComboBox *>(name); }
	void Choose(VCamOutputKind type)
	{
		// The type is found by the number stored with the item, so this keeps working if the
		// list's order changes. A type without an item gives -1, which deselects.
		QComboBox *types = Combo("outputType");
		types->setCurrentIndex(types->findData(static_cast<int>(type)));
	}
	// The tests never show the dialog, so isVisible() would be false for every child. isHidden()
	// tells whether the label itself was hidden explicitly.
	bool WarningShown() { return !dialog->findChild<QLabel *>("warningLabel")->isHidden(); }
	void Press(QDialogButtonBox::StandardButton button)
	{
		// click() runs the accept or reject handling before it returns, so emitted and result()
		// can be checked right after.
		dialog->findChild<QDialogButtonBox *>("buttonBox")->button(button)->click();
	}
	QStringList Selection()
	{
		QStringList items;
		for (int i = 0; i < Combo("outputSelection")->count(); i++)
			items << Combo("outputSelection")->itemText(i);
		return items;
	}

	// Optional and pointer members, because the core and the window can only be made once SetUp
	// has started the application.
	std::optional<CoreSources> core;
	std::unique_ptr<VUKBasic> window;
	std::vector<vuk_scene *> scenes;
	std::optional<VUKBasicVCamConfig> dialog;
	std::vector<Emitted> emitted;
};

VCamConfig config_of(VCamOutputKind type)
{
	VCamConfig config;
	config.type = type;
	return config;
}

} // namespace

TEST_F(VCamConfigDialog, OffersTheFourTypesWithTheConfiguredOneSelected)
{
	Open(config_of(VCamOutputKind::Preview), false);
	QComboBox *types = Combo("outputType");
	ASSERT_EQ(types->count(), 4);
	// The list's order differs from the numeric one. Preview was opened and index 1 must be
	// current, so the second number, 4, is the one stored for Preview.
	const int kinds[] = {3, 4, 1, 2};
	for (int i = 0; i < 4; i++)
		EXPECT_EQ(types->itemData(i).toInt(), kinds[i]);
	EXPECT_EQ(types->currentIndex(), 1);
	EXPECT_FALSE(Combo("outputSelection")->isEnabled());
	// For a type without a choice the disabled box holds one explanatory entry instead of being
	// empty.
	EXPECT_EQ(Selection(), QStringList{"No selection for this output type"});
	EXPECT_TRUE(dialog->windowFlags().testFlag(Qt::WindowContextHelpButtonHint) == false);
}

TEST_F(VCamConfigDialog, RestartIsNeededOnlyBetweenProgramAndTheRestWhileRunning)
{
	struct Case {
		VCamOutputKind opened;
		bool active;
		VCamOutputKind chosen;
		const char *signal;
	};
	// A restart is expected when the camera runs and exactly one of the opened and the chosen type
	// is Program. Scene to Source while running is therefore a plain Accepted, Scene to Program is
	// a restart, and Program to Preview with the camera stopped is plain again.
	const Case cases[] = {
		{VCamOutputKind::Program, true, VCamOutputKind::Preview, "AcceptedAndRestart"},
		{VCamOutputKind::Program, true, VCamOutputKind::Program, "Accepted"},
		{VCamOutputKind::Scene, true, VCamOutputKind::Source, "Accepted"},
		{VCamOutputKind::Scene, true, VCamOutputKind::Preview, "Accepted"},
		{VCamOutputKind::Scene, true, VCamOutputKind::Program, "AcceptedAndRestart"},
		{VCamOutputKind::Program, false, VCamOutputKind::Preview, "Accepted"},
		{VCamOutputKind::Preview, false, VCamOutputKind::Program, "Accepted"},
	};
	for (const Case &c : cases) {
		emitted.clear();
		Open(config_of(c.opened), c.active);
		// Where the opened and the chosen type are equal, this changes no index and so triggers no
		// change signal. The warning must then already be right from the opening.
		Choose(c.chosen);
		EXPECT_EQ(WarningShown(), std::string(c.signal) == "AcceptedAndRestart")
			<< int(c.opened) << " to " << int(c.chosen);
		Press(QDialogButtonBox::Ok);
		// Stops the test before emitted[0] is read from an empty vector, and catches a dialog that
		// sends both signals.
		ASSERT_EQ(emitted.size(), 1u);
		EXPECT_EQ(emitted[0].signal, c.signal) << int(c.opened) << " to " << int(c.chosen);
		EXPECT_EQ(emitted[0].config.type, c.chosen);
		EXPECT_EQ(dialog->result(), QDialog::Accepted);
	}
}

TEST_F(VCamConfigDialog, ChoosingProgramAgainHidesTheWarning)
{
	// The choice is compared with the type at opening, not with the previous choice: Program to
	// Preview and back to Program is no change overall.
	Open(config_of(VCamOutputKind::Program), true);
	Choose(VCamOutputKind::Preview);
	EXPECT_TRUE(WarningShown());
	Choose(VCamOutputKind::Program);
	EXPECT_FALSE(WarningShown());
}

TEST_F(VCamConfigDialog, ListsLiveVideoSourcesInByteOrder)
{
	// "B" is byte 0x42 and "a" is 0x61, so byte order puts B first where an order that ignores
	// case would put a first. The audio source and the removed one must not appear.
	core->AddVideo("a");
	core->AddVideo("B");
	core->AddAudio("C");
	vuk_source_remove(core->AddVideo("Removed"));
	VCamConfig config = config_of(VCamOutputKind::Source);
	config.source = "a";
	// The scene is set although the type is Source, to see that OK passes on the field this type
	// does not edit.
	config.scene = "Kept";
	Open(config, false);
	EXPECT_EQ(Selection(), (QStringList{"B", "a"}));
	EXPECT_TRUE(Combo("outputSelection")->isEnabled());
	EXPECT_EQ(Combo("outputSelection")->currentText(), "a");

	Combo("outputSelection")->setCurrentIndex(0);
	Press(QDialogButtonBox::Ok);
	ASSERT_EQ(emitted.size(), 1u);
	EXPECT_EQ(emitted[0].config.source, "B");
	EXPECT_EQ(emitted[0].config.scene, "Kept");
}

TEST_F(VCamConfigDialog, ListsTheWindowsScenesAndFallsBackToTheFirstForAMissingOne)
{
	// The rows' order, not the names' or the core's; a scene outside the list and a group are no
	// choices.
	ListScene("Talk");
	ListScene("Intro");
	// This scene exists in the core but has no row in the window. The handle releases it when the
	// test ends.
	VUKSceneAutoRelease unlisted = vuk_scene_create("Backstage");
	vuk_scene_add_group(scenes[0], "Group");
	struct Case {
		const char *configured;
		QString current;
	};
	// "Deleted meanwhile" matches no row, so the first row, Talk, becomes current, and OK then
	// emits Talk although the user has chosen nothing.
	const Case cases[] = {{"Intro", "Intro"}, {"Deleted meanwhile", "Talk"}};
	for (const Case &c : cases) {
		emitted.clear();
		VCamConfig config = config_of(VCamOutputKind::Scene);
		config.scene = c.configured;
		config.source = "Camera";
		Open(config, false);
		EXPECT_EQ(Selection(), (QStringList{"Talk", "Intro"}));
		EXPECT_TRUE(Combo("outputSelection")->isEnabled());
		EXPECT_EQ(Combo("outputSelection")->currentText(), c.current) << c.configured;
		Press(QDialogButtonBox::Ok);
		ASSERT_EQ(emitted.size(), 1u);
		EXPECT_EQ(emitted[0].config.type, VCamOutputKind::Scene);
		EXPECT_EQ(emitted[0].config.scene, c.current.toStdString());
		EXPECT_EQ(emitted[0].config.source, "Camera");
	}
}

TEST_F(VCamConfigDialog, AnEmptySceneListOffersNoScene)
{
	// With no rows there is nothing to select, yet OK still sends a configuration, with an empty
	// scene name.
	Open(config_of(VCamOutputKind::Scene), false);
	EXPECT_TRUE(Selection().isEmpty());
	Press(QDialogButtonBox::Ok);
	ASSERT_EQ(emitted.size(), 1u);
	EXPECT_EQ(emitted[0].config.scene, "");
}

TEST_F(VCamConfigDialog, WithNoTypeSelectedOkClosesWithoutASignal)
{
	// None has no item in the type list, so nothing is current. The camera counts as running here,
	// which shows that a missing choice alone raises no warning.
	Open(config_of(VCamOutputKind::None), true);
	EXPECT_EQ(Combo("outputType")->currentIndex(), -1);
	EXPECT_FALSE(Combo("outputSelection")->isEnabled());
	EXPECT_EQ(Selection(), QStringList{"No selection for this output type"});
	EXPECT_FALSE(WarningShown());
	Press(QDialogButtonBox::Ok);
	EXPECT_TRUE(emitted.empty());
	// The dialog still reports acceptance, so its result alone does not tell a caller that a
	// configuration was sent.
	EXPECT_EQ(dialog->result(), QDialog::Accepted);
}

TEST_F(VCamConfigDialog, TheConfigurationTravelsThroughAQueuedSignal)
{
	VCamConfig config = config_of(VCamOutputKind::Source);
	config.source = "B";
	config.scene = "Scene";
	core->AddVideo("B");
	Open(config, true);
	// The context object of the connection. A queued call is delivered through the event loop of
	// this object's thread, and the connection ends with the object.
	QObject receiver;
	std::optional<VCamConfig> received;
	QObject::connect(
		&*dialog, &VUKBasicVCamConfig::AcceptedAndRestart, &receiver,
		[&](const VCamConfig &c) { received = c; }, Qt::QueuedConnection);
	// Source to Program on a running camera needs a restart, which is the signal connected above.
	// Program edits neither name, so both must arrive unchanged.
	Choose(VCamOutputKind::Program);
	Press(QDialogButtonBox::Ok);
	EXPECT_FALSE(received.has_value()) << "delivered from the event loop";
	QCoreApplication::processEvents();
	ASSERT_TRUE(received.has_value());
	EXPECT_EQ(received->type, VCamOutputKind::Program);
	EXPECT_EQ(received->source, "B");
	EXPECT_EQ(received->scene, "Scene");
	// A queued connection stores a copy of its argument, which needs the meta-type. The lookup by
	// name succeeds only once the type is registered.
	EXPECT_TRUE(QMetaType::fromName("VCamConfig").isValid());
}

TEST_F(VCamConfigDialog, CancelEmitsNothing)
{
	Open(config_of(VCamOutputKind::Program), true);
	// This change would have asked for a restart on OK, so a signal leaking out of Cancel would be
	// noticed.
	Choose(VCamOutputKind::Preview);
	Press(QDialogButtonBox::Cancel);
	EXPECT_TRUE(emitted.empty());
	EXPECT_EQ(dialog->result(), QDialog::Rejected);
}

namespace {

// A "virtualcam_output" whose properties list two webcam devices, or none with the how-to text.
struct FakeVCamOutput {
	// Static because the output's callbacks are plain function pointers that cannot capture
	// anything. Register sets it anew each time, so no test inherits the value of an earlier one.
	static inline bool devicesPresent = true;

	// The instance pointer is ignored, so the properties are the same whether or not an output
	// exists.
	static vuk_properties *Properties(void *)
	{
		vuk_properties *props = vuk_properties_create();
		vuk_property *devices = vuk_properties_add_list(props, "device", "Webcam device", VUK_LIST_TYPE_LIST,
								VUK_LIST_FORMAT_STRING);
		vuk_property_list_add_string(devices, "First free", "");
		if (devicesPresent) {
			vuk_property_list_add_string(devices, "Cam A (/dev/video4)", "/dev/video4");
			vuk_property_list_add_string(devices, "Cam B (/dev/video5)", "/dev/video5");
		} else {
			vuk_properties_add_text(props, "no_loopback", "Install v4l2loopback-dkms", VUK_TEXT_INFO);
		}
		vuk_property *formats = vuk_properties_add_list(props, "format", "Picture format", VUK_LIST_TYPE_LIST,
								VUK_LIST_FORMAT_STRING);
		vuk_property_list_add_string(formats, "YUYV", "YUYV");
		vuk_property_list_add_string(formats, "NV12", "NV12");
		return props;
	}

	static void Register(bool present)
	{
		devicesPresent = present;
		vuk_output_info info = {};
		info.id = "virtualcam_output";
		info.flags = VUK_OUTPUT_VIDEO;
		info.get_name = [](void *) { return "Virtual Camera"; };
		// The callbacks here never read their instance data. The address of a static merely gives
		// them a non-null pointer that stays valid.
		info.create = [](vuk_data *, vuk_output *) -> void * { return &devicesPresent; };
		info.destroy = [](void *) {};
		// Refuses every start, so no output of this type ever runs during a test.
		info.start = [](void *) { return false; };
		info.stop = [](void *, uint64_t) {};
		info.raw_video = [](void *, video_data *) {};
		info.get_properties = Properties;
		vuk_register_output(&info);
	}
};

QStringList Items(QComboBox *combo)
{
	QStringList items;
	for (int i = 0; i < combo->count(); i++)
		items << combo->itemText(i);
	return items;
}

} // namespace

TEST_F(VCamConfigDialog, ChoosesTheWebcamDeviceAndFormatAndSavesThemForThisMachine)
{
	FakeVCamOutput::Register(true);
	config_set_string(App()->GetUserConfig(), "VirtualCam", "LoopbackDevice", "/dev/video5");
	Open(config_of(VCamOutputKind::Program), false);
	EXPECT_EQ(dialog->findChild<QLabel *>("loopbackDeviceLabel")->text(), "Webcam device");
	EXPECT_EQ(Items(Combo("loopbackDevice")),
		  (QStringList{"First free", "Cam A (/dev/video4)", "Cam B (/dev/video5)"}));
	// The stored setting is the device path, so the item's data is compared and not its label.
	EXPECT_EQ(Combo("loopbackDevice")->currentData().toString(), "/dev/video5");
	EXPECT_EQ(Combo("loopbackFormat")->currentText(), "YUYV");
	EXPECT_TRUE(dialog->findChild<QLabel *>("loopbackMissing")->isHidden());

	// Index 1 is Cam A with /dev/video4 in the device list and NV12 in the format list. Both
	// differ from the current choice, so OK must write both.
	Combo("loopbackDevice")->setCurrentIndex(1);
	Combo("loopbackFormat")->setCurrentIndex(1);
	Press(QDialogButtonBox::Ok);
	EXPECT_STREQ(config_get_string(App()->GetUserConfig(), "VirtualCam", "LoopbackDevice"), "/dev/video4");
	EXPECT_STREQ(config_get_string(App()->GetUserConfig(), "VirtualCam", "LoopbackFormat"), "NV12");
	ASSERT_EQ(emitted.size(), 1u);
	// The device changed, but the camera is not running, so no restart is asked for.
	EXPECT_EQ(emitted[0].signal, "Accepted");

	// A device that is gone stays the choice until the user makes another.
	config_set_string(App()->GetUserConfig(), "VirtualCam", "LoopbackDevice", "/dev/video9");
	Open(config_of(VCamOutputKind::Program), false);
	// The device list offers no /dev/video9, so the dialog has to keep the stored path as a choice
	// of its own. The format is the one saved by the OK above.
	EXPECT_EQ(Combo("loopbackDevice")->currentData().toString(), "/dev/video9");
	EXPECT_EQ(Combo("loopbackFormat")->currentText(), "NV12");
}

TEST_F(VCamConfigDialog, SaysHowToGetAWebcamDeviceWhenThereIsNone)
{
	FakeVCamOutput::Register(false);
	Open(config_of(VCamOutputKind::Program), false);
	QLabel *missing = dialog->findChild<QLabel *>("loopbackMissing");
	EXPECT_FALSE(missing->isHidden());
	EXPECT_EQ(missing->text(), "Install v4l2loopback-dkms");
	EXPECT_EQ(Items(Combo("loopbackDevice")), QStringList{"First free"});
}

TEST_F(VCamConfigDialog, AnotherWebcamDeviceRestartsARunningCamera)
{
	FakeVCamOutput::Register(true);
	// Both settings are stored explicitly, so that the opening state is known and index 2, Cam B,
	// is certainly a change.
	config_set_string(App()->GetUserConfig(), "VirtualCam", "LoopbackDevice", "");
	config_set_string(App()->GetUserConfig(), "VirtualCam", "LoopbackFormat", "YUYV");
	Open(config_of(VCamOutputKind::Program), true);
	EXPECT_FALSE(WarningShown());
	Combo("loopbackDevice")->setCurrentIndex(2);
	EXPECT_TRUE(WarningShown());
	Press(QDialogButtonBox::Ok);
	ASSERT_EQ(emitted.size(), 1u);
	// The type was Program throughout, so the restart comes from the device alone.
	EXPECT_EQ(emitted[0].signal, "AcceptedAndRestart");
}

TEST(VCamLoopbackSettings, BecomeTheOutputsDeviceAndFormat)
{
	VCamLoopbackSettings settings;
	EXPECT_EQ(settings.format, "YUYV");
	settings.device = "/dev/video4";
	settings.format = "NV12";
	// The caller owns the returned data and has to release it, as done below.
	vuk_data *data = VCamLoopbackOutputSettings(settings);
	EXPECT_STREQ(vuk_data_get_string(data, "device"), "/dev/video4");
	EXPECT_STREQ(vuk_data_get_string(data, "format"), "NV12");
	vuk_data_release(data);
	// No configuration, or an unknown format, gives the defaults.
	EXPECT_EQ(LoadVCamLoopbackSettings(nullptr), VCamLoopbackSettings{});
}
