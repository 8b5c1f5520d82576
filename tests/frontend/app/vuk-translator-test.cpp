// The translator, the proxy styles, the scene rename delegate and list clearing.
#include "common/clear-list-items.hpp"
#include "main-window/scenes/scene-rename-delegate.hpp"
#include "app/vuk-proxy-style.hpp"
#include "app/vuk-translator.hpp"
#include "support/frontend/frontend-test.hpp"

#include <QComboBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QSpinBox>
#include <QWheelEvent>
#include <gtest/gtest.h>

#include <cstring>

namespace {

// Covers small interface helpers that shape texts and input: the translator with its stack of
// hooks, the proxy styles, the rename delegate and the clearing of lists. Translator tests need
// only StartAppInit, whereas those that create widgets run StartApp first. The two hooks below
// overlap on one key, which lets a test see which of them answered. Events and delegate calls are
// made directly, so results can be checked without showing a window.
class FormTexts : public FrontendTest {};

// Returning false leaves out untouched and passes the lookup on; this hook answers two keys, of
// which second_hook shares Hooked.Key.
bool first_hook(const char *text, const char **out)
{
	if (strcmp(text, "Untitled") != 0 && strcmp(text, "Hooked.Key") != 0)
		return false;
	*out = "from the first hook";
	return true;
}

bool second_hook(const char *text, const char **out)
{
	if (strcmp(text, "Hooked.Key") != 0)
		return false;
	*out = "from the second hook";
	return true;
}

} // namespace

TEST_F(FormTexts, KeysWithOrWithoutSpacesFindTheirText)
{
	StartAppInit();
	VUKTranslator translator;
	EXPECT_FALSE(translator.isEmpty());
	EXPECT_EQ(translator.translate("Form", "AlreadyRunning.LaunchAnyway", nullptr, -1), "Launch Anyway");
	// Spaces are removed for the lookup, so this becomes AlreadyRunning.LaunchAnyway. A key that
	// is not found comes back as it was given, spaces included.
	EXPECT_EQ(translator.translate("Form", "AlreadyRunning. Launch Anyway", nullptr, -1), "Launch Anyway");
	EXPECT_EQ(translator.translate("Form", "Not A Key", nullptr, -1), "Not A Key");
}

TEST_F(FormTexts, TheHookPushedLastAnswersFirst)
{
	StartAppInit();
	VUKTranslator translator;
	app->PushUITranslation(first_hook);
	EXPECT_EQ(translator.translate("Form", "Untitled", nullptr, -1), "from the first hook");
	app->PushUITranslation(second_hook);
	EXPECT_EQ(translator.translate("Form", "Hooked.Key", nullptr, -1), "from the second hook");
	// The second hook declines this key, so the lookup goes on to the one pushed before it.
	EXPECT_EQ(translator.translate("Form", "Untitled", nullptr, -1), "from the first hook");
	// Pop takes off the hook pushed last, so Hooked.Key falls back to the first hook.
	app->PopUITranslation();
	EXPECT_EQ(translator.translate("Form", "Hooked.Key", nullptr, -1), "from the first hook");
	app->PopUITranslation();
	EXPECT_EQ(translator.translate("Form", "Untitled", nullptr, -1), "Untitled");
}

TEST_F(FormTexts, InstalledTranslatorTranslatesWidgetTexts)
{
	StartAppInit();
	VUKTranslator translator;
	app->installTranslator(&translator);
	EXPECT_EQ(QCoreApplication::translate("Form", "AlreadyRunning.LaunchAnyway"), "Launch Anyway");
	// The translator is a local object, so it is taken out of the application before it goes out
	// of scope.
	app->removeTranslator(&translator);
}

TEST_F(FormTexts, ComboBoxesIgnoreTheWheelAndSpinBoxesDoNot)
{
	StartApp();
	VUKProxyStyle *style = new VUKProxyStyle;
	// The application takes ownership of the style, so the test must not delete it.
	app->setStyle(style);
	QComboBox combo;
	combo.addItems({"one", "two", "three"});
	QSpinBox spin;
	spin.setValue(5);
	const auto wheel = [](QWidget &widget) {
		// An angle of -120 is one wheel notch downwards: the spin box goes from 5 to 4, and a
		// combo box that scrolled would move from index 0 to 1.
		QWheelEvent event(QPointF(2, 2), QPointF(2, 2), QPoint(), QPoint(0, -120), Qt::NoButton, Qt::NoModifier,
				  Qt::NoScrollPhase, false);
		QCoreApplication::sendEvent(&widget, &event);
	};
	wheel(combo);
	wheel(spin);
	EXPECT_EQ(combo.currentIndex(), 0);
	EXPECT_EQ(spin.value(), 4);
	EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, nullptr, nullptr, nullptr), 0);
}

TEST_F(FormTexts, KeyFieldsDrawNoTextCursor)
{
	StartApp();
	QStyle *style = app->GetInvisibleCursorStyle();
	// A second call returns the same object, so callers share one style.
	EXPECT_EQ(style, app->GetInvisibleCursorStyle());
	EXPECT_EQ(style->pixelMetric(QStyle::PM_TextCursorWidth, nullptr, nullptr), 0);
	EXPECT_EQ(style->styleHint(QStyle::SH_ComboBox_AllowWheelScrolling, nullptr, nullptr, nullptr), 0);
	// Only the cursor width is forced to zero; other metrics still come from the underlying style.
	EXPECT_NE(style->pixelMetric(QStyle::PM_ButtonMargin, nullptr, nullptr), 0);
	// qt_metacast also answers for base classes, so the two names together prove the inheritance.
	EXPECT_NE(style->qt_metacast("VUKInvisibleCursorProxyStyle"), nullptr);
	EXPECT_NE(style->qt_metacast("VUKProxyStyle"), nullptr);
}

TEST_F(FormTexts, RenamingSelectsTheNameAndEscapeRestoresIt)
{
	StartApp();
	QListWidget list;
	list.addItem("Scene 1");
	SceneRenameDelegate delegate(&list);
	list.setItemDelegate(&delegate);
	QLineEdit editor;
	delegate.setEditorData(&editor, list.model()->index(0, 0));
	EXPECT_EQ(editor.text(), "Scene 1");
	EXPECT_EQ(editor.selectedText(), "Scene 1");

	// insert() replaces the selected text, so the result is "Renamed" alone and not an addition to
	// the old name.
	editor.insert("Renamed");
	QKeyEvent tab(QEvent::KeyPress, Qt::Key_Tab, Qt::NoModifier);
	// The cast is needed because the delegate's eventFilter is protected while QObject's is
	// public. False means Tab is left to the editor; Qt's stock delegate would take it to commit
	// and move on.
	EXPECT_FALSE(static_cast<QObject &>(delegate).eventFilter(&editor, &tab));
	QKeyEvent backtab(QEvent::KeyPress, Qt::Key_Backtab, Qt::NoModifier);
	EXPECT_FALSE(static_cast<QObject &>(delegate).eventFilter(&editor, &backtab));
	EXPECT_EQ(editor.text(), "Renamed");
	QKeyEvent escape(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
	// Escape puts the name from the model back into the editor, discarding "Renamed".
	static_cast<QObject &>(delegate).eventFilter(&editor, &escape);
	EXPECT_EQ(editor.text(), "Scene 1");
}

TEST_F(FormTexts, ClearingAListDestroysItsRowWidgets)
{
	StartApp();
	QListWidget list;
	// Clearing an empty list must work as well.
	ClearListItems(&list);
	EXPECT_EQ(list.count(), 0);
	// QPointer turns null when its widget is destroyed, which is how the test sees the deletion.
	QPointer<QLabel> labels[2];
	for (QPointer<QLabel> &label : labels) {
		auto *item = new QListWidgetItem("row", &list);
		label = new QLabel("widget");
		// The list takes ownership of the label here.
		list.setItemWidget(item, label);
	}
	// Gives the list a current item, so the last check proves that clearing drops it.
	list.setCurrentRow(1);
	ClearListItems(&list);
	QCoreApplication::processEvents();
	EXPECT_EQ(list.count(), 0);
	EXPECT_TRUE(labels[0].isNull());
	EXPECT_TRUE(labels[1].isNull());
	EXPECT_EQ(list.currentItem(), nullptr);
}
