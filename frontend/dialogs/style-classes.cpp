// Adding, removing and setting class words, and making the style read them again.
#include "dialogs/style-classes.hpp"

#include <QAbstractButton>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStyleOptionButton>
#include <QWidget>

namespace {

// Keeps a widget's style classes as one space-separated string in a dynamic property that style
// sheet selectors can match. Adding and removing split that string into words, change the list and
// store it through one helper that also repolishes, while the setter replaces the whole string and
// reapplies the widget's own style sheet. Each of the three returns early when nothing would
// change, which avoids needless restyling. The icon tinting stands apart: it takes its colour from
// the palette, not from the classes.
constexpr char class_property[] = "class";

QStringList class_words(const QWidget *widget)
{
	return widget->property(class_property).toString().split(' ', Qt::SkipEmptyParts);
}

void store_class_words(QWidget *widget, QStringList words)
{
	// Repeats that came in through a direct property write collapse here: "a b a" with "c" added
	// is stored as "a b c".
	words.removeDuplicates();
	words.removeAll(QString());
	widget->setProperty(class_property, words.join(' '));
	RepolishWidget(widget);
}

} // namespace

bool IsValidClassName(const QString &name)
{
	static const QRegularExpression pattern("^[a-zA-Z][a-zA-Z0-9_-]*$");
	return pattern.match(name).hasMatch();
}

void RepolishWidget(QWidget *widget)
{
	// Selectors on a property are evaluated when the widget is polished, so a changed value shows
	// only after this pair of calls.
	widget->style()->unpolish(widget);
	widget->style()->polish(widget);
}

void RepolishChildren(QWidget *widget)
{
	// The search is recursive, so grandchildren are repolished too, but the widget itself is not.
	for (QWidget *child : widget->findChildren<QWidget *>())
		RepolishWidget(child);
}

void AddClassToWidget(QWidget *widget, const QString &name)
{
	// A word already present changes nothing, valid or not, so the common case skips the pattern.
	QStringList words = class_words(widget);
	if (words.contains(name) || !IsValidClassName(name))
		return;
	words.append(name);
	store_class_words(widget, words);
}

void RemoveClassFromWidget(QWidget *widget, const QString &name)
{
	if (!IsValidClassName(name) || !widget->property(class_property).isValid())
		return;
	QStringList words = class_words(widget);
	if (!words.contains(name))
		return;
	words.removeAll(name);
	store_class_words(widget, words);
}

void SetWidgetClasses(QWidget *widget, const QString &classes)
{
	if (widget->property(class_property).toString() == classes)
		return;
	widget->setProperty(class_property, classes);
	// Setting the style sheet anew is what makes the style apply the changed property.
	const QString styleSheet = widget->styleSheet();
	widget->setStyleSheet("/* */");
	widget->setStyleSheet(styleSheet);
}

void TintButtonIcon(QWidget *widget)
{
	auto *button = qobject_cast<QAbstractButton *>(widget);
	if (!button || button->icon().isNull())
		return;
	QStyleOptionButton option;
	option.initFrom(button);
	// Disabled takes precedence over inactive, so a disabled button in an active window still gets
	// the disabled text colour.
	const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled)  ? QPalette::Disabled
					   : !(option.state & QStyle::State_Active) ? QPalette::Inactive
										    : QPalette::Active;
	const QColor color = option.palette.color(group, QPalette::ButtonText);

	QImage image = button->icon()
			       .pixmap(button->iconSize(), QIcon::Normal, QIcon::Off)
			       .toImage()
			       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
	QPainter painter(&image);
	// SourceIn scales the fill by the alpha already in the image: opaque pixels take the full
	// colour, half-transparent ones half of it, and the empty background stays empty, so the icon
	// keeps its shape.
	painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
	painter.fillRect(image.rect(), color);
	painter.end();

	const QPixmap tinted = QPixmap::fromImage(image);
	QIcon icon;
	icon.addPixmap(tinted, QIcon::Normal, QIcon::Off);
	// Registering the tinted pixmap for the disabled mode too keeps Qt from generating a greyed
	// version of it.
	icon.addPixmap(tinted, QIcon::Disabled, QIcon::Off);
	button->setIcon(icon);
}
