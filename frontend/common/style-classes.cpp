// Adding, removing and setting class words, and making the style read them again.
#include "common/style-classes.hpp"

#include <QAbstractButton>
#include <QPainter>
#include <QRegularExpression>
#include <QStyle>
#include <QStringTokenizer>
#include <QStyleOptionButton>
#include <QWidget>

#include <functional>

namespace {

constexpr char class_property[] = "class";

// Looks through the words without splitting them out, so an unchanged list costs no allocation.
bool holds_class_word(const QString &classes, const QString &name)
{
	for (QStringView word : qTokenize(classes, u' ', Qt::SkipEmptyParts))
		if (word == name)
			return true;
	return false;
}

void store_class_words(QWidget *widget, const QString &classes, const std::function<void(QStringList &)> &change)
{
	QStringList words = classes.split(' ', Qt::SkipEmptyParts);
	words.removeDuplicates();
	change(words);
	widget->setProperty(class_property, words.join(' '));
	RepolishWidget(widget);
}

} // namespace

bool IsValidClassName(const QString &name)
{
	// Compiled here, under the static's thread-safe initialisation, not lazily at a first match.
	static const QRegularExpression pattern = [] {
		QRegularExpression compiled("^[a-zA-Z][a-zA-Z0-9_-]*$");
		compiled.optimize();
		return compiled;
	}();
	return pattern.match(name).hasMatch();
}

void RepolishWidget(QWidget *widget)
{
	widget->style()->unpolish(widget);
	widget->style()->polish(widget);
}

void RepolishChildren(QWidget *widget)
{
	for (QWidget *child : widget->findChildren<QWidget *>())
		RepolishWidget(child);
}

void AddClassToWidget(QWidget *widget, const QString &name)
{
	// A word already present changes nothing, valid or not, so the common case skips the pattern.
	const QString classes = widget->property(class_property).toString();
	if (holds_class_word(classes, name) || !IsValidClassName(name))
		return;
	store_class_words(widget, classes, [&name](QStringList &words) { words.append(name); });
}

void RemoveClassFromWidget(QWidget *widget, const QString &name)
{
	const QVariant value = widget->property(class_property);
	if (!IsValidClassName(name) || !value.isValid())
		return;
	const QString classes = value.toString();
	if (!holds_class_word(classes, name))
		return;
	store_class_words(widget, classes, [&name](QStringList &words) { words.removeAll(name); });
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
	const QPalette::ColorGroup group = !(option.state & QStyle::State_Enabled)  ? QPalette::Disabled
					   : !(option.state & QStyle::State_Active) ? QPalette::Inactive
										    : QPalette::Active;
	const QColor color = option.palette.color(group, QPalette::ButtonText);

	QImage image = button->icon()
			       .pixmap(button->iconSize(), QIcon::Normal, QIcon::Off)
			       .toImage()
			       .convertToFormat(QImage::Format_ARGB32_Premultiplied);
	QPainter painter(&image);
	painter.setCompositionMode(QPainter::CompositionMode_SourceIn);
	painter.fillRect(image.rect(), color);
	painter.end();

	const QPixmap tinted = QPixmap::fromImage(image);
	QIcon icon;
	icon.addPixmap(tinted, QIcon::Normal, QIcon::Off);
	icon.addPixmap(tinted, QIcon::Disabled, QIcon::Off);
	button->setIcon(icon);
}
