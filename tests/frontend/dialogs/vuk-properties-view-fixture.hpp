// A properties view over a list that the test builds, bound to a settings object of the test and
// to a source of a started core, recording what the view tells its owner.
#pragma once

#include "dialogs/properties-widget-info.hpp"
#include "dialogs/vuk-properties-view.hpp"
#include "support/frontend/frontend-core-test.hpp"
#include "support/wait-until.hpp"

#include <QCoreApplication>
#include <QFormLayout>
#include <QLabel>
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

struct DeferredCall {
	bool hadObject;
	std::optional<std::string> before; // JSON, none when the view passed no settings
	std::string after;
};

class PropertiesViewTest : public FrontendCoreTest {
      protected:
	void SetUp() override
	{
		FrontendCoreTest::SetUp();
		settings = vuk_data_create();
		target = vuk_source_create("fake_video", "properties target", nullptr, nullptr);
		ASSERT_NE(target, nullptr);
	}
	void TearDown() override
	{
		view.reset();
		QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
		ReleaseTarget();
		vuk_data_release(settings);
		FrontendCoreTest::TearDown();
	}

	// Opens the view; build fills a new list at every reload. Returns after the first reload.
	void Open(std::function<void(vuk_properties *)> build)
	{
		builder = std::move(build);
		view = std::make_unique<VUKPropertiesView>(
			settings, reinterpret_cast<vuk_object *>(target),
			[this](void *) {
				++reloads;
				vuk_properties *props = vuk_properties_create();
				builder(props);
				return props;
			},
			[this](void *object, vuk_data *before, vuk_data *after) {
				deferred.push_back(
					{object != nullptr,
					 before ? std::optional<std::string>(vuk_data_get_json(before)) : std::nullopt,
					 vuk_data_get_json(after)});
			},
			[this](void *object, vuk_data *now) {
				EXPECT_NE(object, nullptr);
				live.push_back(vuk_data_get_json(now));
			});
		QObject::connect(view.get(), &VUKPropertiesView::Changed, [this] { ++changed; });
		QObject::connect(view.get(), &VUKPropertiesView::PropertiesRefreshed, [this] { ++refreshed; });
		RunQueued();
	}

	// Delivers queued calls (reloads and refreshes), not timers that have yet to run out.
	static void RunQueued() { QCoreApplication::sendPostedEvents(); }

	// Runs the event loop until the settle timer of the burst has delivered the deferred update.
	void WaitForDeferred(size_t count)
	{
		EXPECT_TRUE(vuk_test::wait_until([&] {
			QCoreApplication::processEvents();
			return deferred.size() >= count;
		})) << "deferred calls: "
		    << deferred.size();
	}

	void ReleaseTarget()
	{
		vuk_source_release(target);
		target = nullptr;
	}

	QWidget *Content() const { return view->widget(); }
	template <typename W> W *Find() const { return Content()->findChild<W *>(); }
	template <typename W> QList<W *> FindAll() const { return Content()->findChildren<W *>(); }
	QFormLayout *Form() const { return static_cast<QFormLayout *>(Content()->layout()); }
	// The label texts of the view's own form, top to bottom.
	QStringList LabelTexts() const
	{
		QStringList texts;
		for (int row = 0; row < Form()->rowCount(); ++row) {
			QLayoutItem *item = Form()->itemAt(row, QFormLayout::LabelRole);
			if (auto *label = item ? qobject_cast<QLabel *>(item->widget()) : nullptr)
				texts << label->text();
		}
		return texts;
	}

	vuk_data *settings = nullptr;
	vuk_source *target = nullptr;
	std::unique_ptr<VUKPropertiesView> view;
	std::function<void(vuk_properties *)> builder;
	int reloads = 0;
	int changed = 0;
	int refreshed = 0;
	std::vector<std::string> live;
	std::vector<DeferredCall> deferred;
};
