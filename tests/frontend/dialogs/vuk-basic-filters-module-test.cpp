// The filters window over the basic-filters module as a user meets it: every kind offered and
// added under its own name, reordered, hidden, copied and pasted onto another source, and the chain
// back as it was after the source's saved form is loaded again, as on a restart.
#include "dialogs/visibility-item-widget.hpp"
#include "libvuk/vuk-modules.h"
#include "vuk-basic-filters-fixture.hpp"
#include "support/test-paths.hpp"

#include <QCheckBox>

#include <memory>
#include <string>
#include <vector>

namespace {

class FiltersModule : public FiltersWindowTest {
      protected:
	void SetUp() override
	{
		FiltersWindowTest::SetUp();
		for (const char *name : {"basic-sources", "basic-filters"}) {
			const std::string rundir = test_paths::run_dir;
			vuk_module *module = nullptr;
			ASSERT_EQ(vuk_open_module(&module, (rundir + "/vuk-plugins/64bit/" + name + ".so").c_str(),
						  (rundir + "/data/vuk-plugins/" + name).c_str()),
				  MODULE_SUCCESS)
				<< name;
			ASSERT_TRUE(vuk_init_module(module)) << name;
		}
	}

	// Adds each kind through the window, each under the name its menu entry shows.
	void AddEach(VUKBasicFilters &window, const std::vector<const char *> &ids)
	{
		for (const char *id : ids) {
			AnswerName(vuk_source_get_display_name(id));
			VUKBasicFiltersTestAccess::AddNewFilter(window, id);
		}
	}

	static std::vector<std::string> DisplayNames(const std::vector<const char *> &ids)
	{
		std::vector<std::string> names;
		for (const char *id : ids)
			names.emplace_back(vuk_source_get_display_name(id));
		return names;
	}

	static std::vector<std::string> MenuTexts(QMenu *menu)
	{
		std::vector<std::string> texts;
		for (QAction *action : menu->actions())
			texts.push_back(action->text().toStdString());
		return texts;
	}

	QCheckBox *VisibilityBox(QListWidget *list, int row)
	{
		auto *widget = qobject_cast<VisibilityItemWidget *>(list->itemWidget(list->item(row)));
		return widget ? widget->CheckBox() : nullptr;
	}
};

const std::vector<const char *> video_ids = {"crop_filter",     "color_filter", "chroma_key_filter", "color_key_filter",
					     "luma_key_filter", "mask_filter",  "sharpness_filter",  "scroll_filter",
					     "clut_filter",     "scale_filter", "gpu_delay"};
const std::vector<const char *> audio_ids = {"gain_filter",           "noise_gate_filter", "compressor_filter",
					     "limiter_filter",        "expander_filter",   "noise_suppress_filter",
					     "invert_polarity_filter"};

TEST_F(FiltersModule, EveryKindIsOfferedAddedReorderedHiddenCopiedAndSurvivesASaveAndLoad)
{
	vuk_source *camera = AddSource("color_source", "Camera");
	VUKBasicFilters &window = Open(camera);
	std::unique_ptr<QMenu> menu(VUKBasicFiltersTestAccess::BuildAddButtonMenu(window, false));
	ASSERT_NE(menu, nullptr);
	const std::vector<std::string> offered = MenuTexts(menu.get());
	for (const std::string &name : DisplayNames(video_ids))
		EXPECT_NE(std::find(offered.begin(), offered.end(), name), offered.end()) << name;
	for (const std::string &name : DisplayNames(audio_ids))
		EXPECT_EQ(std::find(offered.begin(), offered.end(), name), offered.end())
			<< name << " is not offered for a picture without sound";

	AddEach(window, video_ids);
	const std::vector<std::string> added = DisplayNames(video_ids);
	EXPECT_EQ(RowNames(Form().effectFilters), added);
	EXPECT_EQ(ChainNames(camera), added);

	// The second row moves above the first.
	Form().effectFilters->setCurrentRow(1);
	QMetaObject::invokeMethod(&window, "on_moveEffectFilterUp_clicked");
	std::vector<std::string> reordered = added;
	std::swap(reordered[0], reordered[1]);
	EXPECT_EQ(ChainNames(camera), reordered);
	EXPECT_EQ(RowNames(Form().effectFilters), reordered);

	// Hiding the chroma key by its row's box.
	QCheckBox *box = VisibilityBox(Form().effectFilters, 2);
	ASSERT_NE(box, nullptr);
	box->click();
	vuk_source *chroma = vuk_source_get_filter_by_name(camera, reordered[2].c_str());
	ASSERT_NE(chroma, nullptr);
	EXPECT_FALSE(vuk_source_enabled(chroma));
	vuk_source_release(chroma);

	// The colour correction copied onto a second camera.
	Form().effectFilters->setCurrentRow(0);
	QMetaObject::invokeMethod(&window, "on_effectFilters_GotFocus");
	QMetaObject::invokeMethod(&window, "CopyFilter");
	vuk_source *second = AddSource("color_source", "Second Camera");
	VUKBasicFilters &other = Open(second);
	QMetaObject::invokeMethod(&other, "PasteFilter");
	EXPECT_EQ(ChainNames(second), std::vector<std::string>{reordered[0]});

	// The microphone's chain takes each audio kind.
	vuk_source *microphone = AddSource("tone_source", "Microphone");
	VUKBasicFilters &audio = Open(microphone);
	AddEach(audio, audio_ids);
	EXPECT_EQ(RowNames(Form().asyncFilters), DisplayNames(audio_ids));

	// Saved and loaded again, the camera's chain comes back in its order with the hidden filter.
	delete main->filters.data();
	vuk_data *saved = vuk_save_source(camera);
	const std::string json = vuk_data_get_json(saved);
	vuk_data_release(saved);
	vuk_source_remove(camera);
	vuk_data *reread = vuk_data_create_from_json(json.c_str());
	vuk_source *loaded = vuk_load_source(reread);
	vuk_data_release(reread);
	ASSERT_NE(loaded, nullptr);
	Open(loaded);
	EXPECT_EQ(RowNames(Form().effectFilters), reordered);
	QCheckBox *loadedBox = VisibilityBox(Form().effectFilters, 2);
	ASSERT_NE(loadedBox, nullptr);
	EXPECT_FALSE(loadedBox->isChecked());
	EXPECT_TRUE(VisibilityBox(Form().effectFilters, 0)->isChecked());
	delete main->filters.data();
	vuk_source_release(loaded);
}

} // namespace
