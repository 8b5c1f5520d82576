// A dragged scene travels as its uuid: reading it back gives the live scene, and an uuid that
// matches no source leaves the holder empty.
#include "libvuk/vuk.h"
#include "common/core-refs.hpp"
#include "support/frontend/frontend-core-test.hpp"

#include <QDataStream>
#include <QIODevice>
#include <gtest/gtest.h>

namespace {

using SceneStream = FrontendCoreTest;

QByteArray scene_stream_bytes(const QString &uuid)
{
	QByteArray bytes;
	QDataStream out(&bytes, QIODevice::WriteOnly);
	out << uuid;
	return bytes;
}

} // namespace

TEST_F(SceneStream, ALiveUuidGivesTheSceneAndAnUnknownOneLeavesItEmpty)
{
	vuk_scene *stage = vuk_scene_create("Stage");
	vuk_scene *other = vuk_scene_create("Other");
	VUKScene held(other);

	QDataStream live(scene_stream_bytes(QString::fromUtf8(vuk_source_get_uuid(vuk_scene_get_source(stage)))));
	live >> held;
	EXPECT_EQ(held.Get(), stage);

	QDataStream unknown(scene_stream_bytes("00000000-0000-0000-0000-000000000000"));
	unknown >> held;
	EXPECT_EQ(held.Get(), nullptr);
	EXPECT_EQ(unknown.status(), QDataStream::Ok);

	vuk_scene_release(other);
	vuk_scene_release(stage);
}
