// The name button's source signals, its shortened label and its push-button look with a menu arrow.
#include "mixer/volume-name.hpp"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QStyleOptionButton>
#include <QStylePainter>
#include <QTextDocument>

namespace {

// Source signals are turned into queued calls on the button, whose slots update the text and pass
// the event on as Qt signals. The full name is kept as the button's text, and the child label
// shows a form cut to the current width, worked out again on each rename and resize. Painting
// draws only the button's bevel and arrow, and the label draws the name above them.
void volume_name_renamed(void *data, calldata *params)
{
	// The text becomes a QString before the call is queued, so the slot does not depend on the
	// signal's parameters still existing when it runs.
	const char *name = calldata_string(params, "new_name");
	QMetaObject::invokeMethod(static_cast<VolumeName *>(data), "onRenamed", Qt::QueuedConnection,
				  Q_ARG(QString, QString::fromUtf8(name)));
}

void volume_name_removed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeName *>(data), "onRemoved", Qt::QueuedConnection);
}

void volume_name_destroyed(void *data, calldata *)
{
	QMetaObject::invokeMethod(static_cast<VolumeName *>(data), "onDestroyed", Qt::QueuedConnection);
}

} // namespace

VolumeName::VolumeName(vuk_source *source, QWidget *parent)
    : QAbstractButton(parent), indicatorWidth(style()->pixelMetric(QStyle::PM_MenuButtonIndicator, nullptr, this))
{
	signal_handler *handler = vuk_source_get_signal_handler(source);
	renameSignal.Connect(handler, "rename", volume_name_renamed, this);
	removeSignal.Connect(handler, "remove", volume_name_removed, this);
	destroySignal.Connect(handler, "destroy", volume_name_destroyed, this);

	auto *layout = new QHBoxLayout(this);
	nameLabel = new QLabel(this);
	layout->addWidget(nameLabel);
	// The right margin keeps the label off the strip where the arrow is painted.
	layout->setContentsMargins(0, 0, indicatorWidth, 0);

	const QString name = QString::fromUtf8(vuk_source_get_name(source));
	setText(name);
	updateLabelText(name);
}

void VolumeName::setTextAlignment(Qt::Alignment newAlignment)
{
	if (alignment == newAlignment)
		return;
	alignment = newAlignment;
	update();
}

// The cut is measured on the text without its tags. With a width of 200 and an indicator of 20, a
// plain name over 180 pixels is elided to fit 160, while one of 170 is shown whole.
void VolumeName::updateLabelText(const QString &text)
{
	if (!nameLabel)
		return;
	QString plain = text;
	// Only a name with both angle brackets can be markup, so other names skip the cost of building
	// a document.
	if (text.contains('<') && text.contains('>')) {
		QTextDocument document;
		document.setHtml(text);
		plain = document.toPlainText();
	}
	const QFontMetrics metrics(nameLabel->font());
	const QString elided = metrics.elidedText(plain, Qt::ElideRight, width() - indicatorWidth * 2);
	const int textWidth = metrics.boundingRect(plain).width();
	// Rich text is shown as given: cutting it could break its tags.
	nameLabel->setText(textWidth > width() - indicatorWidth && plain == text ? elided : text);
}

void VolumeName::onRenamed(QString name)
{
	setText(name);
	updateLabelText(name);
	// The signal carries a pointer into this local array, so receivers may use it only during the
	// emit and must copy what they keep.
	const QByteArray utf8 = name.toUtf8();
	emit renamed(utf8.constData());
}

void VolumeName::onRemoved()
{
	emit removed();
}

void VolumeName::onDestroyed()
{
	emit destroyed();
}

void VolumeName::resizeEvent(QResizeEvent *event)
{
	// The label's cut depends on the width, so it starts again from the full text; a widened
	// button gets its letters back.
	updateLabelText(text());
	QAbstractButton::resizeEvent(event);
}

QSize VolumeName::sizeHint() const
{
	QStyleOptionButton option;
	option.initFrom(this);
	const QSize textSize = fontMetrics().size(Qt::TextSingleLine, text());
	const int margin = style()->pixelMetric(QStyle::PM_ButtonMargin, &option, this);
	const QSize contents(textSize.width() + indicatorWidth + margin / 2, textSize.height());
	return style()->sizeFromContents(QStyle::CT_PushButton, &option, contents, this);
}

void VolumeName::paintEvent(QPaintEvent *)
{
	QStylePainter painter(this);
	painter.setRenderHint(QPainter::SmoothPixmapTransform);
	QStyleOptionButton option;
	option.initFrom(this);
	painter.drawControl(QStyle::CE_PushButtonBevel, option);

	const QRect contents = style()->subElementRect(QStyle::SE_PushButtonContents, &option, this);
	const int indicator = style()->pixelMetric(QStyle::PM_MenuButtonIndicator, &option, this);
	const int pad = option.rect.right() - contents.right();
	QStyleOptionButton arrow = option;
	// The arrow sits half the padding from the right edge. With right edge 199, padding 6 and
	// indicator 12 it starts at 185 and ends at 196, leaving 3 pixels; the added 1 is there
	// because QRect's right() is the last pixel inside.
	arrow.rect = QRect(option.rect.right() - pad / 2 - indicator + 1, option.rect.center().y() - indicator / 2,
			   indicator, indicator);
	painter.drawPrimitive(QStyle::PE_IndicatorArrowDown, arrow);
}
