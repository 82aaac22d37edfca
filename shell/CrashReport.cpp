#include "shell/CrashReport.h"

#include <elf.h>
#include <execinfo.h>
#include <fcntl.h>
#include <link.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>

namespace shell {

namespace {

constexpr std::array fatalSignals{SIGSEGV, SIGABRT, SIGBUS, SIGFPE, SIGILL};

struct sigaction previous[std::size(fatalSignals)];

// A stack of its own, so that a report can still be written when the crash is the stack's
// running out.
alignas(16) char crashStack[256 * 1024];

// Only what is safe inside a signal handler: write(2), no allocation, no locks.
void put(const char* text)
{
    std::size_t left = std::strlen(text);
    while (left > 0) {
        const ssize_t written = ::write(STDERR_FILENO, text, left);
        if (written <= 0)
            return;
        text += written;
        left -= static_cast<std::size_t>(written);
    }
}

void putNumber(unsigned long long value, unsigned base)
{
    char digits[32];
    char* at = digits + sizeof digits;
    *--at = '\0';
    do {
        *--at = "0123456789abcdef"[value % base];
        value /= base;
    } while (value > 0);
    put(at);
}

// The program's own functions by address, for the stack: from its debug information (the
// package kestran-dbgsym, found by the program's build ID as gdb finds it), or from the program
// itself where it was built with its symbols. Read before any crash, as a mapping of the file that
// the handler only reads; without either, the stack shows the program's addresses alone.
struct OwnSymbols {
    std::uintptr_t base = 0; // where the program is loaded
    std::uintptr_t low = 0; // the addresses it takes up
    std::uintptr_t high = 0;
    const Elf64_Sym* symbols = nullptr;
    std::size_t count = 0;
    const char* names = nullptr;
    std::size_t namesSize = 0;
    std::string buildId; // hexadecimal
} own;

int findProgram(dl_phdr_info* info, std::size_t, void*)
{
    // The program itself comes first, without a name.
    own.base = info->dlpi_addr;
    for (int i = 0; i < info->dlpi_phnum; ++i) {
        const ElfW(Phdr)& segment = info->dlpi_phdr[i];
        if (segment.p_type == PT_LOAD) {
            const std::uintptr_t start = info->dlpi_addr + segment.p_vaddr;
            if (own.low == 0 || start < own.low)
                own.low = start;
            if (start + segment.p_memsz > own.high)
                own.high = start + segment.p_memsz;
        } else if (segment.p_type == PT_NOTE) {
            const auto* at = reinterpret_cast<const unsigned char*>(info->dlpi_addr + segment.p_vaddr);
            const unsigned char* end = at + segment.p_memsz;
            while (at + sizeof(ElfW(Nhdr)) <= end) {
                const auto* note = reinterpret_cast<const ElfW(Nhdr)*>(at);
                const unsigned char* name = at + sizeof(ElfW(Nhdr));
                const unsigned char* desc = name + ((note->n_namesz + 3) & ~3U);
                if (note->n_type == NT_GNU_BUILD_ID && note->n_namesz == 4 && std::memcmp(name, "GNU", 4) == 0) {
                    for (unsigned j = 0; j < note->n_descsz; ++j) {
                        own.buildId += "0123456789abcdef"[desc[j] >> 4];
                        own.buildId += "0123456789abcdef"[desc[j] & 15];
                    }
                }
                at = desc + ((note->n_descsz + 3) & ~3U);
            }
        }
    }
    return 1;
}

// The symbol table of an ELF file, mapped; false when the file has none.
bool mapSymbols(const std::string& file)
{
    const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    struct stat st {};
    void* mapped = MAP_FAILED;
    if (::fstat(fd, &st) == 0 && st.st_size > static_cast<off_t>(sizeof(Elf64_Ehdr)))
        mapped = ::mmap(nullptr, static_cast<std::size_t>(st.st_size), PROT_READ, MAP_PRIVATE, fd, 0);
    ::close(fd);
    if (mapped == MAP_FAILED)
        return false;
    const auto size = static_cast<std::size_t>(st.st_size);
    const auto* image = static_cast<const unsigned char*>(mapped);
    const auto* header = reinterpret_cast<const Elf64_Ehdr*>(image);
    const auto fits = [size](std::uint64_t offset, std::uint64_t length) {
        return offset <= size && length <= size - offset;
    };
    if (std::memcmp(header->e_ident, ELFMAG, SELFMAG) == 0 && header->e_ident[EI_CLASS] == ELFCLASS64 &&
        header->e_shentsize == sizeof(Elf64_Shdr) && fits(header->e_shoff, header->e_shnum * sizeof(Elf64_Shdr))) {
        const auto* sections = reinterpret_cast<const Elf64_Shdr*>(image + header->e_shoff);
        for (unsigned i = 0; i < header->e_shnum; ++i) {
            const Elf64_Shdr& table = sections[i];
            if (table.sh_type != SHT_SYMTAB || table.sh_link >= header->e_shnum)
                continue;
            const Elf64_Shdr& strings = sections[table.sh_link];
            if (!fits(table.sh_offset, table.sh_size) || !fits(strings.sh_offset, strings.sh_size) ||
                strings.sh_size == 0)
                continue;
            own.symbols = reinterpret_cast<const Elf64_Sym*>(image + table.sh_offset);
            own.count = table.sh_size / sizeof(Elf64_Sym);
            own.names = reinterpret_cast<const char*>(image + strings.sh_offset);
            own.namesSize = strings.sh_size;
            return true;
        }
    }
    ::munmap(mapped, size);
    return false;
}

void loadOwnSymbols()
{
    if (own.high != 0)
        return;
    dl_iterate_phdr(&findProgram, nullptr);
    if (own.buildId.size() > 2 &&
        mapSymbols("/usr/lib/debug/.build-id/" + own.buildId.substr(0, 2) + "/" + own.buildId.substr(2) + ".debug"))
        return;
    mapSymbols("/proc/self/exe");
}

// One frame of the stack: a function of the program's own by its name, where the symbols give
// it; anything else as the system's backtrace tells it.
void putFrame(void* frame, bool returnAddress)
{
    const auto address = reinterpret_cast<std::uintptr_t>(frame);
    if (own.symbols && address >= own.low && address < own.high) {
        // A return address is the instruction after the call, which may be the next function's.
        const std::uintptr_t offset = address - own.base - (returnAddress ? 1 : 0);
        for (std::size_t i = 0; i < own.count; ++i) {
            const Elf64_Sym& symbol = own.symbols[i];
            if (ELF64_ST_TYPE(symbol.st_info) != STT_FUNC || symbol.st_shndx == SHN_UNDEF ||
                symbol.st_name >= own.namesSize || offset < symbol.st_value ||
                offset >= symbol.st_value + symbol.st_size)
                continue;
            const char* name = own.names + symbol.st_name;
            if (std::memchr(name, '\0', own.namesSize - symbol.st_name) == nullptr)
                break;
            put("kestran(");
            put(name);
            put("+0x");
            putNumber(address - own.base - symbol.st_value, 16);
            put(") [0x");
            putNumber(address, 16);
            put("]\n");
            return;
        }
    }
    backtrace_symbols_fd(&frame, 1, STDERR_FILENO);
}

const char* nameOf(int signal)
{
    switch (signal) {
    case SIGSEGV:
        return "bad memory access (SIGSEGV)";
    case SIGABRT:
        return "abort (SIGABRT)";
    case SIGBUS:
        return "bus error (SIGBUS)";
    case SIGFPE:
        return "arithmetic error (SIGFPE)";
    case SIGILL:
        return "illegal instruction (SIGILL)";
    default:
        return "fatal signal";
    }
}

void onCrash(int signal, siginfo_t* info, void*) noexcept
{
    put("kestran: the program stopped on a fatal error: ");
    put(nameOf(signal));
    put(", signal ");
    putNumber(static_cast<unsigned>(signal), 10);
    if (info && info->si_code > 0 && signal != SIGABRT) {
        put(" at address 0x");
        putNumber(reinterpret_cast<unsigned long long>(info->si_addr), 16);
    }
    put(".\nkestran: what was saved before stays in the records file; the action under way was not saved.\n"
        "kestran: stack:\n");
    void* frames[32];
    const int depth = backtrace(frames, static_cast<int>(std::size(frames)));
    for (int i = 0; i < depth; ++i)
        putFrame(frames[i], i > 0);

    for (std::size_t i = 0; i < fatalSignals.size(); ++i)
        if (fatalSignals[i] == signal)
            sigaction(signal, &previous[i], nullptr);
    // A fault comes back when the handler returns, to the handler before; a signal that was sent
    // (raise, abort, kill) has to be sent again.
    if (!info || info->si_code <= 0)
        raise(signal);
}

} // namespace

void installCrashReport()
{
    // The first backtrace loads what it needs; inside a handler it could not.
    void* frame = nullptr;
    backtrace(&frame, 1);
    loadOwnSymbols();

    stack_t current{};
    if (sigaltstack(nullptr, &current) == 0 && (current.ss_flags & SS_DISABLE)) {
        stack_t own{};
        own.ss_sp = crashStack;
        own.ss_size = sizeof crashStack;
        sigaltstack(&own, nullptr);
    }
    for (std::size_t i = 0; i < fatalSignals.size(); ++i) {
        struct sigaction action {};
        action.sa_sigaction = &onCrash;
        action.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&action.sa_mask);
        sigaction(fatalSignals[i], &action, &previous[i]);
    }
}

} // namespace shell
