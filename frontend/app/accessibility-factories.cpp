// Accessibility factories: installed at start-up, answering for the widgets the program has.
#include "app/accessibility-factories.hpp"

#include "dialogs/accessible-alignment-selector.hpp"
#include "dialogs/alignment-selector.hpp"
#include "mixer/volume-slider.hpp"

// Each factory compares the class name first, then lets qobject_cast confirm the object's real
// type before wrapping it in a new interface. A null result means the factory does not answer for
// that object.
QAccessibleInterface *VolumeAccessibleFactory(const QString &className, QObject *object)
{
	if (className == QLatin1String("VolumeSlider"))
		if (auto *slider = qobject_cast<VolumeSlider *>(object))
			return new VolumeAccessibleInterface(slider);
	return nullptr;
}

// A matching name with an object of another type, or a null object, falls through to the null
// return.
QAccessibleInterface *AlignmentAccessibleFactory(const QString &className, QObject *object)
{
	if (className == QLatin1String("AlignmentSelector"))
		if (auto *selector = qobject_cast<AlignmentSelector *>(object))
			return new AccessibleAlignmentSelector(selector);
	return nullptr;
}
