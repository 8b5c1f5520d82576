// Graphics adapters listed from the DRM render nodes of a fake sysfs folder.
#include "libvuk/util/platform.h"
#include "libvuk/util/platform-sysfs-root-internal.hpp"

#include "temp-folder.hpp"

#include <filesystem>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds a fake sysfs tree and checks what enum_graphics_device_luids reports for it. The fixture
// points the library at the scratch folder, add_node writes the id files and listing::record
// collects the callbacks. A luid holds the vendor in its top 16 bits, the device in the next 16
// and the node number in the low 32: 0x8086, 0x9a49 and node 128 give 0x8086'9a49'0000'0080.
struct listed_adapter {
	uint32_t index;
	uint64_t luid;
	bool operator==(const listed_adapter &other) const { return index == other.index && luid == other.luid; }
};

struct listing {
	std::vector<listed_adapter> adapters;
	size_t stop_after = SIZE_MAX;

	// Being static, it fits a plain function pointer, and param carries the listing. With
	// stop_after at 1, the first call stores its adapter and then answers false, as 1 < 1 fails.
	static bool record(void *param, uint32_t index, uint64_t luid)
	{
		auto *self = static_cast<listing *>(param);
		self->adapters.push_back({index, luid});
		return self->adapters.size() < self->stop_after;
	}
};

class RenderNodes : public ::testing::Test {
      protected:
	void SetUp() override { os_set_sysfs_root(sysfs.path().c_str()); }
	void TearDown() override { os_set_sysfs_root(nullptr); }

	// A node folder with the given id files; an empty text leaves that file out.
	void add_node(const std::string &name, const std::string &vendor, const std::string &device)
	{
		const std::string folder = "class/drm/" + name + "/device";
		std::filesystem::create_directories(sysfs.path(folder));
		if (!vendor.empty())
			sysfs.write(folder + "/vendor", vendor);
		if (!device.empty())
			sysfs.write(folder + "/device", device);
	}

	temp_folder sysfs;
};

} // namespace

TEST_F(RenderNodes, ListsEachNodeInOrderWithItsPciIds)
{
	// Node 129 is created before 128 to show that the order comes from the number. card0 and
	// renderDx are no numbered render nodes and take no index.
	add_node("renderD129", "0x10de\n", "0x2204\n");
	add_node("renderD128", "0x8086\n", "0x9a49\n");
	add_node("card0", "0x8086\n", "0x9a49\n");
	add_node("renderD130", "0x1002\n", "");
	add_node("renderD131", "0x1af4\n", "0x1050\n");
	add_node("renderDx", "0x1af4\n", "0x1050\n");

	listing found;
	enum_graphics_device_luids(listing::record, &found);
	const std::vector<listed_adapter> expected = {
		{0, 0x8086'9a49'0000'0080ULL},
		{1, 0x10de'2204'0000'0081ULL},
		// renderD130 lacks its device id: it keeps index 2 but is not reported.
		{3, 0x1af4'1050'0000'0083ULL},
	};
	EXPECT_EQ(found.adapters, expected);
}

TEST_F(RenderNodes, AFalseAnswerStopsTheListing)
{
	add_node("renderD128", "0x8086", "0x9a49");
	add_node("renderD129", "0x10de", "0x2204");
	listing found;
	found.stop_after = 1;
	enum_graphics_device_luids(listing::record, &found);
	ASSERT_EQ(found.adapters.size(), 1u);
	EXPECT_EQ(found.adapters[0].luid, 0x8086'9a49'0000'0080ULL);
}

TEST_F(RenderNodes, NoDrmFolderOrMalformedIdsListNothing)
{
	// No node was added yet, so the class/drm folder does not exist.
	listing none;
	enum_graphics_device_luids(listing::record, &none);
	EXPECT_TRUE(none.adapters.empty());

	// One vendor is no number, the other does not fit in 16 bits.
	add_node("renderD128", "vendor\n", "0x9a49\n");
	add_node("renderD129", "0x123456\n", "0x9a49\n");
	enum_graphics_device_luids(listing::record, &none);
	EXPECT_TRUE(none.adapters.empty());
	enum_graphics_device_luids(nullptr, nullptr);
}
