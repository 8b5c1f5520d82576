// The plug-in probe on real modules and on hand-made and damaged ELF files.
#include "libvuk/util/platform.h"
#include "support/joined.hpp"
#include "support/test-paths.hpp"

#include "temp-folder.hpp"

#include <cstdlib>
#include <cstring>
#include <elf.h>
#include <gtest/gtest.h>
#include <string>
#include <vector>

namespace {

// Builds a small 64-bit ELF shared object in memory, writes it to a scratch file and asks
// os_is_vuk_plugin about it. The tests start from an image that is accepted and spoil one thing,
// such as the symbol, the file length or a header field, so a refusal can be traced to that
// change. The image keeps the offsets recorded while it was built, and its accessors use them to
// reach the structure to damage. The last test repeats the question with compiled modules.
struct symbol_spec {
	std::string name;
	// The defaults describe an entry point that is accepted, so a case spells out no more than
	// what it changes.
	unsigned char type = STT_FUNC;
	unsigned char bind = STB_GLOBAL;
	unsigned char visibility = STV_DEFAULT;
	// A symbol counts as defined when its section index is not SHN_UNDEF, which is 0.
	uint16_t section = 1;
};

// A shared object with section headers at the end, a dynamic symbol table and its string table.
struct elf_image {
	std::vector<unsigned char> bytes;
	size_t header_table = 0;
	size_t symbols_offset = 0;
	size_t strings_offset = 0;
	size_t strings_size = 0;

	// The accessors return references into the byte vector, so one taken before the vector grows
	// may dangle afterwards.
	Elf64_Ehdr &header() { return *reinterpret_cast<Elf64_Ehdr *>(bytes.data()); }
	// Index 0 is the empty section, 1 the symbol table and 2 its string table.
	Elf64_Shdr &section(size_t index)
	{
		return *reinterpret_cast<Elf64_Shdr *>(bytes.data() + header_table + index * sizeof(Elf64_Shdr));
	}
	// Index 0 is the empty symbol, so the first symbol given to make_elf has index 1.
	Elf64_Sym &symbol(size_t index)
	{
		return *reinterpret_cast<Elf64_Sym *>(bytes.data() + symbols_offset + index * sizeof(Elf64_Sym));
	}
};

// Copies the value's memory as it stands, in the host's byte order, so it suits plain structures
// without pointers.
template <typename T> void append(std::vector<unsigned char> &bytes, const T &value)
{
	const auto *raw = reinterpret_cast<const unsigned char *>(&value);
	bytes.insert(bytes.end(), raw, raw + sizeof(T));
}

// The 64-bit ELF structures hold 8-byte fields, and the accessors cast straight to them, so their
// offsets are rounded up: 85 bytes become 88.
void align(std::vector<unsigned char> &bytes)
{
	while (bytes.size() % 8)
		bytes.push_back(0);
}

// Lays out the file header, names, symbols and section headers in that order. For plugin_image the
// names take bytes 64 to 95, three symbols of 24 bytes start at 96, and three section headers of
// 64 bytes start at 168, which makes 360 bytes.
elf_image make_elf(const std::vector<symbol_spec> &symbols, bool terminate_strings = true)
{
	elf_image image;
	auto &bytes = image.bytes;
	// Reserves room for the file header, which is filled in last because it needs the offset of
	// the section headers.
	bytes.resize(sizeof(Elf64_Ehdr));

	// Offset 0 holds the empty name. After it, "other_function" starts at 1 and "vuk_module_load"
	// at 1 + 14 + 1 = 16.
	std::vector<unsigned char> strings = {0};
	std::vector<uint32_t> name_offsets;
	for (const auto &s : symbols) {
		name_offsets.push_back(static_cast<uint32_t>(strings.size()));
		strings.insert(strings.end(), s.name.begin(), s.name.end());
		strings.push_back(0);
	}
	// Drops the zero byte after the last name, so that name runs right up to the end of the table.
	if (!terminate_strings)
		strings.pop_back();

	image.strings_offset = bytes.size();
	image.strings_size = strings.size();
	bytes.insert(bytes.end(), strings.begin(), strings.end());
	align(bytes);

	image.symbols_offset = bytes.size();
	append(bytes, Elf64_Sym{});
	for (size_t i = 0; i < symbols.size(); i++) {
		Elf64_Sym sym{};
		sym.st_name = name_offsets[i];
		sym.st_info = static_cast<unsigned char>(ELF64_ST_INFO(symbols[i].bind, symbols[i].type));
		sym.st_other = symbols[i].visibility;
		sym.st_shndx = symbols[i].section;
		sym.st_value = 0x1000;
		append(bytes, sym);
	}
	// Measured before the padding, because the size has to be a whole number of symbol entries.
	size_t symbols_size = bytes.size() - image.symbols_offset;
	align(bytes);

	image.header_table = bytes.size();
	append(bytes, Elf64_Shdr{});
	Elf64_Shdr dynsym{};
	dynsym.sh_type = SHT_DYNSYM;
	dynsym.sh_offset = image.symbols_offset;
	dynsym.sh_size = symbols_size;
	// Points to the section that holds the symbol names, by its place in the section table.
	dynsym.sh_link = 2;
	dynsym.sh_entsize = sizeof(Elf64_Sym);
	append(bytes, dynsym);
	Elf64_Shdr dynstr{};
	dynstr.sh_type = SHT_STRTAB;
	dynstr.sh_offset = image.strings_offset;
	dynstr.sh_size = image.strings_size;
	append(bytes, dynstr);

	// Taken after the last append, so the vector no longer moves under the reference.
	Elf64_Ehdr &header = image.header();
	memcpy(header.e_ident, ELFMAG, SELFMAG);
	header.e_ident[EI_CLASS] = ELFCLASS64;
	header.e_ident[EI_DATA] = ELFDATA2LSB;
	header.e_ident[EI_VERSION] = EV_CURRENT;
	header.e_type = ET_DYN;
#if defined(__aarch64__)
	// The machine must match the one the tests are built for, since the probe refuses a foreign
	// one.
	header.e_machine = EM_AARCH64;
#else
	header.e_machine = EM_X86_64;
#endif
	header.e_version = EV_CURRENT;
	header.e_ehsize = sizeof(Elf64_Ehdr);
	header.e_shoff = image.header_table;
	header.e_shentsize = sizeof(Elf64_Shdr);
	header.e_shnum = 3;
	return image;
}

elf_image plugin_image()
{
	// The entry point comes second, so a probe that looks at the first symbol alone would fail.
	return make_elf({{"other_function"}, {"vuk_module_load"}});
}

class ElfProbe : public ::testing::Test {
      protected:
	bool probe(const std::vector<unsigned char> &bytes)
	{
		// Built from iterators because the image is full of zero bytes, which would end a C
		// string.
		folder.write("module.so", std::string(bytes.begin(), bytes.end()));
		return os_is_vuk_plugin(folder.path("module.so").c_str());
	}

	temp_folder folder;
};

} // namespace

TEST_F(ElfProbe, FindsADefinedGlobalEntryPoint)
{
	EXPECT_TRUE(probe(plugin_image().bytes));
	EXPECT_TRUE(os_is_vuk_plugin(folder.path("module").c_str())) << "the .so ending is added";
}

TEST_F(ElfProbe, RefusesEntryPointsThatAreNotDefinedGlobalFunctions)
{
	// Each case departs from an accepted symbol in one respect. The two near names show that the
	// whole name is compared, not a prefix.
	const struct {
		const char *what;
		symbol_spec symbol;
	} cases[] = {
		{"undefined", {"vuk_module_load", STT_FUNC, STB_GLOBAL, STV_DEFAULT, SHN_UNDEF}},
		{"a data object", {"vuk_module_load", STT_OBJECT}},
		{"local", {"vuk_module_load", STT_FUNC, STB_LOCAL}},
		{"weak", {"vuk_module_load", STT_FUNC, STB_WEAK}},
		{"hidden", {"vuk_module_load", STT_FUNC, STB_GLOBAL, STV_HIDDEN}},
		{"a longer name", {"vuk_module_load2"}},
		{"a shorter name", {"vuk_module_loa"}},
	};
	for (const auto &c : cases)
		EXPECT_FALSE(probe(make_elf({c.symbol}).bytes)) << c.what;
}

TEST_F(ElfProbe, RefusesEveryTruncation)
{
	auto bytes = plugin_image().bytes;
	// The section headers end the file, so even the cut that loses a single byte damages a table
	// the probe needs.
	for (size_t size = 0; size < bytes.size(); size++)
		EXPECT_FALSE(probe(std::vector<unsigned char>(bytes.begin(), bytes.begin() + size))) << "size " << size;
}

TEST_F(ElfProbe, RefusesInconsistentHeadersAndTables)
{
	// Several values aim at the arithmetic of range checks. With sh_offset at the largest 64-bit
	// number, adding the table's 72 bytes wraps to 71, which looks as if it lay inside the file.
	// The link 7 exceeds the three sections, and link 1 leads back to the symbol table.
	const struct {
		const char *what;
		void (*damage)(elf_image &);
	} cases[] = {
		{"32-bit class", [](elf_image &i) { i.header().e_ident[EI_CLASS] = ELFCLASS32; }},
		{"big-endian", [](elf_image &i) { i.header().e_ident[EI_DATA] = ELFDATA2MSB; }},
		{"bad magic", [](elf_image &i) { i.header().e_ident[1] = 'X'; }},
		{"an executable", [](elf_image &i) { i.header().e_type = ET_EXEC; }},
		{"another machine", [](elf_image &i) { i.header().e_machine = EM_RISCV; }},
		{"huge section count", [](elf_image &i) { i.header().e_shnum = 0xFFFF; }},
		{"no sections", [](elf_image &i) { i.header().e_shnum = 0; }},
		{"odd section entry size", [](elf_image &i) { i.header().e_shentsize = 40; }},
		{"section table beyond the file", [](elf_image &i) { i.header().e_shoff = ~0ULL - 8; }},
		{"huge symbol table", [](elf_image &i) { i.section(1).sh_size = ~0ULL - 23; }},
		{"symbol table beyond the file", [](elf_image &i) { i.section(1).sh_offset = i.bytes.size(); }},
		{"wrapping symbol offset", [](elf_image &i) { i.section(1).sh_offset = ~0ULL; }},
		{"odd symbol entry size", [](elf_image &i) { i.section(1).sh_entsize = 16; }},
		{"ragged symbol table", [](elf_image &i) { i.section(1).sh_size -= 1; }},
		{"string link out of range", [](elf_image &i) { i.section(1).sh_link = 7; }},
		{"string link to a non-string table", [](elf_image &i) { i.section(1).sh_link = 1; }},
		{"huge string table", [](elf_image &i) { i.section(2).sh_size = ~0ULL; }},
		{"name beyond the string table", [](elf_image &i) { i.symbol(2).st_name = 0x7FFFFFFF; }},
	};
	// Without this check, a probe that refused every file would pass the whole table.
	ASSERT_TRUE(probe(plugin_image().bytes));
	for (const auto &c : cases) {
		// A fresh image for each case keeps one damage from hiding behind another.
		elf_image image = plugin_image();
		c.damage(image);
		EXPECT_FALSE(probe(image.bytes)) << c.what;
	}
}

TEST_F(ElfProbe, RefusesANameCutAtTheEndOfTheStringTable)
{
	// The name ends at the table's end, and the next byte in the file happens to be zero, from the
	// empty symbol. A probe that read past the table's size would therefore find a proper ending
	// and accept it.
	elf_image image = make_elf({{"vuk_module_load"}}, false);
	EXPECT_FALSE(probe(image.bytes));
}

TEST_F(ElfProbe, MissingFilesFoldersAndOtherFiles)
{
	EXPECT_FALSE(os_is_vuk_plugin(folder.path("missing.so").c_str()));
	EXPECT_FALSE(os_is_vuk_plugin(folder.path().c_str()));
	EXPECT_FALSE(os_is_vuk_plugin(nullptr));
	EXPECT_FALSE(probe({'M', 'Z', 0, 0}));
}

TEST_F(ElfProbe, RealModulesAreToldApart)
{
	// The core library itself exports no entry point.
	EXPECT_FALSE(os_is_vuk_plugin(vuk_test::joined({test_paths::run_dir, "/bin/64bit/libvuk.so"}).c_str()));

	// The check of the core library needs no compiler, so it has already run when the rest is
	// skipped.
	if (system("cc --version >/dev/null 2>&1") != 0)
		GTEST_SKIP() << "no C compiler to build a module with";
	folder.write("plugin.c", "int vuk_module_load(void) { return 1; }\n");
	folder.write("other.c", "int something_else(void) { return 2; }\n");
	for (const char *name : {"plugin", "other"}) {
		std::string command = "cc -shared -fPIC -o '" + folder.path(std::string(name) + ".so") + "' '" +
				      folder.path(std::string(name) + ".c") + "'";
		ASSERT_EQ(system(command.c_str()), 0) << command;
	}
	EXPECT_TRUE(os_is_vuk_plugin(folder.path("plugin.so").c_str()));
	EXPECT_FALSE(os_is_vuk_plugin(folder.path("other.so").c_str()));
}
