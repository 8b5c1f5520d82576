// The filters window over a started core with a main window: input types of every media kind,
// filter types of every kind (among them a deprecated and a disabled one) and the window's private
// steps for the tests to drive.
#pragma once

#include "dialogs/vuk-basic-filters.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "frontend/main-window/main-window-fixture.hpp"
#include "libvuk/vuk.h"
#include "support/frontend/core-sources.hpp"

#include "ui_VUKBasicFilters.h"

#include <QCoreApplication>
#include <QMenu>
#include <gtest/gtest.h>

#include <cstdarg>
#include <cstdio>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

// Gives the tests a filters window over a started core, with source and filter types registered
// for them. The fixture opens windows through the main window, whose filters pointer names the
// current one, and reads names both from the lists and from the core to compare them. The access
// class forwards to private members of the window, which must name it a friend. The log recorder
// collects user action lines and passes every line on. Sources belong to the fixture until
// TearDown, filters to their source.
class VUKBasicFiltersTestAccess {
      public:
	static Ui::VUKBasicFilters &Form(VUKBasicFilters &window) { return *window.ui; }
	static void AddNewFilter(VUKBasicFilters &window, const char *id) { window.AddNewFilter(id); }
	static void DuplicateFilterItem(VUKBasicFilters &window, QListWidgetItem *item)
	{
		window.DuplicateFilterItem(item);
	}
	static void BeginRenameItem(VUKBasicFilters &window, QListWidgetItem *item, bool async)
	{
		window.BeginRenameItem(item, async);
	}
	static void FilterNameEdited(VUKBasicFilters &window, QWidget *editor, QListWidget *list)
	{
		window.FilterNameEdited(editor, list);
	}
	static QMenu *BuildAddFilterMenu(VUKBasicFilters &window, bool async)
	{
		return window.BuildAddFilterMenu(async);
	}
	static QMenu *BuildAddButtonMenu(VUKBasicFilters &window, bool async)
	{
		return window.BuildAddButtonMenu(async);
	}
	static void ApplyFilterSettingsLive(VUKBasicFilters &window, vuk_source *filter, vuk_data *settings)
	{
		window.ApplyFilterSettingsLive(filter, settings);
	}
	static void FilterChangeUndoRedo(VUKBasicFilters &window, vuk_source *filter, vuk_data *before, vuk_data *after)
	{
		window.FilterChangeUndoRedo(filter, before, after);
	}
	// Runs the list's context menu, which the test's closer ends.
	static void ShowListContextMenu(VUKBasicFilters &window, const QPoint &pos, bool async)
	{
		window.ShowListContextMenu(pos, async);
	}
	static bool AsyncListActive(const VUKBasicFilters &window) { return window.asyncListActive; }
	static bool RenameActive(const VUKBasicFilters &window) { return window.renameActive; }
	static VUKPropertiesView *PropertiesView(const VUKBasicFilters &window) { return window.propertiesView; }
	static int TopMargin(const VUKBasicFilters &window) { return window.ui->rightLayout->contentsMargins().top(); }
};

// The info lines that report a user's action ("User ..."), logged while it lives.
class UserActionLines {
      public:
	// Saves the handler in place before replacing it, since Record forwards to it and the
	// destructor restores it. Two recorders alive at once must therefore be destroyed in reverse
	// order.
	UserActionLines()
	{
		base_get_log_handler(&previous, &previousParam);
		base_set_log_handler(&UserActionLines::Record, this);
	}
	~UserActionLines() { base_set_log_handler(previous, previousParam); }
	// The log handler is given this object's address, and a copy's destructor would restore the
	// handler a second time.
	UserActionLines(const UserActionLines &) = delete;
	UserActionLines &operator=(const UserActionLines &) = delete;

	// Returns a copy made under the lock, as another thread may be logging at the same time.
	std::vector<std::string> Lines()
	{
		std::lock_guard<std::mutex> guard(mutex);
		return lines;
	}

      private:
	// A static function has no object of its own, so the recorder arrives through param, as given
	// to base_set_log_handler.
	static void Record(int level, const char *format, va_list args, void *param)
	{
		auto *self = static_cast<UserActionLines *>(param);
		// Longer lines are cut to 1023 characters in the collected text; the previous handler
		// still gets the full arguments.
		char text[1024];
		va_list copy;
		// Formatting uses up an argument list, and args is needed again for the previous handler,
		// so the text is formatted from a copy.
		va_copy(copy, args);
		vsnprintf(text, sizeof(text), format, copy);
		va_end(copy);
		if (level == LOG_INFO && std::string_view(text).starts_with("User ")) {
			std::lock_guard<std::mutex> guard(self->mutex);
			self->lines.emplace_back(text);
		}
		// Called after the guard's scope has ended, so a previous handler that logs something
		// itself does not block on the mutex.
		self->previous(level, format, args, self->previousParam);
	}

	log_handler_t previous = nullptr;
	void *previousParam = nullptr;
	std::mutex mutex;
	std::vector<std::string> lines;
};

// Registers the types, makes the main window and takes everything down in the reverse direction.
// Tests add sources and filters first, then call Open, and compare RowNames with ChainNames.
class FiltersWindowTest : public MainWindowCoreTest {
      protected:
	void SetUp() override
	{
		MainWindowCoreTest::SetUp();
		CoreSources::Register("filters_test_video", VUK_SOURCE_VIDEO);
		CoreSources::Register("filters_test_audio", VUK_SOURCE_AUDIO);
		CoreSources::Register("filters_test_async_av", VUK_SOURCE_ASYNC_VIDEO | VUK_SOURCE_AUDIO);
		CoreSources::Register("filters_test_async_video", VUK_SOURCE_ASYNC_VIDEO);
		CoreSources::Register("filters_test_video_audio", VUK_SOURCE_VIDEO | VUK_SOURCE_AUDIO);
		RegisterFilter("filters_test_sharpen", "Sharpen", VUK_SOURCE_VIDEO);
		RegisterFilter("filters_test_blur", "blur", VUK_SOURCE_VIDEO);
		RegisterFilter("filters_test_deinterlace", "Deinterlace", VUK_SOURCE_ASYNC_VIDEO);
		RegisterFilter("filters_test_gain", "Gain", VUK_SOURCE_AUDIO);
		RegisterFilter("filters_test_old", "Old", VUK_SOURCE_VIDEO | 0x100);
		RegisterFilter("filters_test_off", "Off", VUK_SOURCE_VIDEO | VUK_SOURCE_CAP_DISABLED);
		main = std::make_unique<VUKBasic>();
	}
	void TearDown() override
	{
		// The filters window goes before the main window that opened it; the pointer is null if no
		// test step opened one.
		if (main && main->filters)
			delete main->filters.data();
		main.reset();
		// Carries out pending deleteLater calls now, while the core and the sources still exist
		// for the objects being deleted.
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		for (vuk_source *source : sources)
			vuk_source_release(source);
		MainWindowCoreTest::TearDown();
	}

	// The creation's reference is kept in sources and released in TearDown, so callers must not
	// release the returned pointer.
	vuk_source *AddSource(const char *id, const char *name)
	{
		vuk_source *source = vuk_source_create(id, name, nullptr, nullptr);
		EXPECT_NE(source, nullptr) << id;
		sources.push_back(source);
		return source;
	}

	// Attaches a new filter of the type under the name; the source holds it.
	vuk_source *AttachFilter(vuk_source *source, const char *id, const char *name)
	{
		vuk_source *filter = vuk_source_create(id, name, nullptr, nullptr);
		EXPECT_NE(filter, nullptr) << id;
		vuk_source_filter_add(source, filter);
		// The source has its own reference from the add, so this one can go. The returned pointer
		// is borrowed and holds only while the filter stays on the source.
		vuk_source_release(filter);
		return filter;
	}

	VUKBasicFilters &Open(vuk_source *source)
	{
		main->CreateFiltersWindow(source);
		EXPECT_TRUE(main->filters);
		return *main->filters;
	}

	Ui::VUKBasicFilters &Form() { return VUKBasicFiltersTestAccess::Form(*main->filters); }

	// The filter names of a list, row by row.
	static std::vector<std::string> RowNames(QListWidget *list)
	{
		std::vector<std::string> names;
		for (int row = 0; row < list->count(); row++) {
			// The filter is read from the item's user data, because the item's text is empty
			// except while it is being renamed.
			VUKSource filter = list->item(row)->data(Qt::UserRole).value<VUKSource>();
			names.emplace_back(vuk_source_get_name(filter));
		}
		return names;
	}

	// The filter names of the source in display order.
	static std::vector<std::string> ChainNames(vuk_source *source)
	{
		std::vector<std::string> names;
		vuk_source_enum_filters(
			source,
			[](vuk_source *, vuk_source *filter, void *data) {
				// A lambda without captures can serve as the core's callback, so the vector
				// travels through the data pointer.
				static_cast<std::vector<std::string> *>(data)->emplace_back(
					vuk_source_get_name(filter));
			},
			&names);
		return names;
	}

	// Answers the next name prompt with the text, accepted.
	void AnswerName(const char *text) { dialogs->nameAnswers.push_back({true, QString::fromUtf8(text), false}); }

	// Made in SetUp once the types are registered, and reset in TearDown before the sources are
	// released.
	std::unique_ptr<VUKBasic> main;

      private:
	// Filter types with one number setting, "amount", whose default is 5.
	static void RegisterFilter(const char *id, const char *displayName, uint32_t flags)
	{
		// Zeroed, so the callbacks that are not set below stay null.
		vuk_source_info info = {};
		info.id = id;
		info.type = VUK_SOURCE_TYPE_FILTER;
		info.output_flags = flags;
		// Passes the display name to get_name, whose lambda cannot capture it. Only the pointer is
		// handed over, so the text must live as long as the type, as the string literals used here
		// do.
		info.type_data = const_cast<char *>(displayName);
		info.get_name = [](void *typeData) { return static_cast<const char *>(typeData); };
		// The filter has no state of its own; the source pointer serves as non-null instance data,
		// and destroy has nothing to free.
		info.create = [](vuk_data *, vuk_source *source) -> void * { return source; };
		info.destroy = [](void *) {};
		info.get_defaults = [](vuk_data *settings) { vuk_data_set_default_int(settings, "amount", 5); };
		info.get_properties = [](void *) {
			vuk_properties *props = vuk_properties_create();
			vuk_properties_add_int(props, "amount", "Amount", 0, 100, 1);
			return props;
		};
		vuk_register_source(&info);
	}

	std::vector<vuk_source *> sources;
};
