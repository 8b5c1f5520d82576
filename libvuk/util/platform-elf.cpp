// Recognises a plug-in module by its ELF dynamic symbol table, without loading it.
// Files in plug-in folders are outside input: every offset and size is checked against the file.
#include "platform.h"
#include "platform-library-name-internal.hpp"

#include <cstring>
#include <elf.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Decides whether a library file defines a global function named vuk_module_load, by reading its
// sections, dynamic symbols and strings. The search narrows from the header to the section table,
// a dynamic symbol section, its linked string section and then single symbols. Reads go through
// the file class, which checks ranges against the size taken when the file was opened.
constexpr char entry_point[] = "vuk_module_load";

#if defined(__x86_64__)
constexpr uint16_t host_machine = EM_X86_64;
#elif defined(__aarch64__)
constexpr uint16_t host_machine = EM_AARCH64;
#else
#error "no ELF machine for this processor"
#endif

// Tables larger than this are not what a module's dynamic symbols look like.
constexpr uint64_t max_table_size = 256ULL << 20;

class elf_file {
      public:
	explicit elf_file(const char *path) : descriptor(open(path, O_RDONLY | O_CLOEXEC))
	{
		struct stat st;
		// Size stays 0 unless a regular file was opened, so contains refuses any read of one byte
		// or more and the caller needs no separate check for a failed open.
		if (descriptor >= 0 && fstat(descriptor, &st) == 0 && S_ISREG(st.st_mode))
			size = static_cast<uint64_t>(st.st_size);
	}
	~elf_file()
	{
		if (descriptor >= 0)
			close(descriptor);
	}
	elf_file(const elf_file &) = delete;
	elf_file &operator=(const elf_file &) = delete;

	// Subtracting after the first test avoids the overflow that offset + length could have. With
	// size 100 and offset 90, lengths up to 10 pass.
	bool contains(uint64_t offset, uint64_t length) const { return offset <= size && length <= size - offset; }

	bool read(uint64_t offset, void *data, uint64_t length) const
	{
		if (!contains(offset, length))
			return false;
		auto *bytes = static_cast<char *>(data);
		while (length > 0) {
			ssize_t got = pread(descriptor, bytes, length, static_cast<off_t>(offset));
			// pread may deliver less than asked, hence the loop. A 0 here means that the file has
			// become shorter since its size was taken.
			if (got <= 0)
				return false;
			bytes += got;
			offset += static_cast<uint64_t>(got);
			length -= static_cast<uint64_t>(got);
		}
		return true;
	}

	bool read_table(uint64_t offset, uint64_t length, std::vector<char> &table) const
	{
		// Checked before the resize, so that a wrong size in the file cannot cause a huge
		// allocation.
		if (length > max_table_size || !contains(offset, length))
			return false;
		table.resize(length);
		return read(offset, table.data(), length);
	}

      private:
	int descriptor;
	uint64_t size = 0;
};

bool valid_header(const Elf64_Ehdr &header)
{
	// The structs are filled straight from the file's bytes, so class and byte order must fit
	// them. A file with a section count of 0 is refused, as the search depends on sections.
	return memcmp(header.e_ident, ELFMAG, SELFMAG) == 0 && header.e_ident[EI_CLASS] == ELFCLASS64 &&
	       header.e_ident[EI_DATA] == ELFDATA2LSB && header.e_ident[EI_VERSION] == EV_CURRENT &&
	       header.e_type == ET_DYN && header.e_machine == host_machine &&
	       header.e_shentsize == sizeof(Elf64_Shdr) && header.e_shnum > 0;
}

bool is_entry_point(const Elf64_Sym &symbol, const std::vector<char> &names)
{
	// An undefined symbol is one the file imports rather than provides.
	if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || ELF64_ST_BIND(symbol.st_info) != STB_GLOBAL ||
	    symbol.st_shndx == SHN_UNDEF)
		return false;
	// Hidden and internal symbols cannot be looked up from outside the library.
	int visibility = ELF64_ST_VISIBILITY(symbol.st_other);
	if (visibility != STV_DEFAULT && visibility != STV_PROTECTED)
		return false;
	if (symbol.st_name >= names.size())
		return false;

	const char *name = names.data() + symbol.st_name;
	size_t room = names.size() - symbol.st_name;
	// sizeof counts the terminator, so 16 bytes are compared and "vuk_module_load2" does not
	// match. The room test keeps the comparison inside the table.
	return room >= sizeof(entry_point) && memcmp(name, entry_point, sizeof(entry_point)) == 0;
}

bool dynamic_symbols_name_entry_point(const elf_file &file, const std::vector<Elf64_Shdr> &sections,
				      const Elf64_Shdr &symbols)
{
	// For a symbol table, sh_link is the index of the section that holds its names, so it must lie
	// within the section list.
	if (symbols.sh_entsize != sizeof(Elf64_Sym) || symbols.sh_size % sizeof(Elf64_Sym) != 0 ||
	    symbols.sh_link >= sections.size())
		return false;
	const Elf64_Shdr &strings = sections[symbols.sh_link];
	if (strings.sh_type != SHT_STRTAB)
		return false;

	std::vector<char> symbol_bytes;
	std::vector<char> names;
	if (!file.read_table(symbols.sh_offset, symbols.sh_size, symbol_bytes) ||
	    !file.read_table(strings.sh_offset, strings.sh_size, names))
		return false;

	size_t count = symbol_bytes.size() / sizeof(Elf64_Sym);
	for (size_t i = 0; i < count; i++) {
		Elf64_Sym symbol;
		// Copied out because reading the char buffer through an Elf64_Sym pointer would break the
		// aliasing rules.
		memcpy(&symbol, symbol_bytes.data() + i * sizeof(Elf64_Sym), sizeof(symbol));
		if (is_entry_point(symbol, names))
			return true;
	}
	return false;
}

} // namespace

extern "C" {

bool os_is_vuk_plugin(const char *path)
{
	if (!path)
		return false;

	elf_file file(libvuk::os::library_file_name(path).c_str());
	Elf64_Ehdr header;
	if (!file.read(0, &header, sizeof(header)) || !valid_header(header))
		return false;

	// e_shnum has 16 bits, so the product is at most 65535 * 64 = 4194240 bytes.
	uint64_t table_size = static_cast<uint64_t>(header.e_shnum) * sizeof(Elf64_Shdr);
	if (!file.contains(header.e_shoff, table_size))
		return false;
	std::vector<Elf64_Shdr> sections(header.e_shnum);
	if (!file.read(header.e_shoff, sections.data(), table_size))
		return false;

	for (const Elf64_Shdr &section : sections)
		if (section.sh_type == SHT_DYNSYM && dynamic_symbols_name_entry_point(file, sections, section))
			return true;
	return false;
}

} // extern "C"
