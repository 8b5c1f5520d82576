// The data-stream form of sources and scenes (their uuid) and the type names of queued calls.
#include "common/core-refs.hpp"

#include "libvuk/vuk.h"

#include <QString>

// Streams a source or scene as a uuid and finds the object again on reading. A scene travels under
// the uuid of its underlying source. No reference is carried in the stream, so an object gone by
// then is not found.
QDataStream &operator<<(QDataStream &out, const VUKSource &source)
{
	return out << QString::fromUtf8(vuk_source_get_uuid(source));
}

QDataStream &operator>>(QDataStream &in, VUKSource &source)
{
	QString uuid;
	in >> uuid;
	VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.toUtf8().constData());
	// source takes its own reference; found gives back the look-up's at the end of the function.
	source = found.Get();
	return in;
}

QDataStream &operator<<(QDataStream &out, const VUKScene &scene)
{
	return out << QString::fromUtf8(vuk_source_get_uuid(vuk_scene_get_source(scene)));
}

QDataStream &operator>>(QDataStream &in, VUKScene &scene)
{
	QString uuid;
	in >> uuid;
	VUKSourceAutoRelease found = vuk_get_source_by_uuid(uuid.toUtf8().constData());
	scene = vuk_scene_from_source(found);
	return in;
}

void RegisterCoreRefMetaTypes()
{
	// Queued calls look argument types up by these names, so they must match the spelling used in
	// signatures.
	qRegisterMetaType<VUKScene>("VUKScene");
	qRegisterMetaType<VUKSceneItem>("VUKSceneItem");
	qRegisterMetaType<VUKSource>("VUKSource");
	qRegisterMetaType<VUKCanvas>("VUKCanvas");
}
