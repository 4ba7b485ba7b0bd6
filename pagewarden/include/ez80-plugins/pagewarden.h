/*
 * pagewarden.h — host interface of the pagewarden paging MMU plug-in.
 *
 * pagewarden sits between an emulated eZ80 CPU and the host's memory bus.
 * The host binds its bus function and its fault function once with
 * eZ80cpummuki_init(), then hands every CPU bus access to eZ80cpummuki()
 * instead of to its bus function.  The plug-in translates the 32-bit virtual
 * address through a two-level page table in the host's memory, checks the
 * page's permission, keeps the accessed bit of the page-table entry and
 * performs the access through the host's bus function at the physical
 * address.  eZ80cpummuki() has the same signature as busfn, so it drops into
 * an existing bus path unchanged.
 *
 * What follows states the contract that every MMU plug-in of this ABI
 * keeps.  Where the contract leaves a choice open, what this library does
 * is marked apart: each such sentence begins "This library also" (or
 * "this library also") and states pagewarden's own choice, not the
 * contract.  A host that relies on one relies on pagewarden itself, not on
 * the ABI; a plug-in may choose otherwise there and still keep the ABI.
 *
 * Left open by the contract, for every plug-in of this ABI:
 * - a translated access before eZ80cpummuki_init(), or with a null bus or
 *   fault function bound;
 * - the order of an entry's four byte reads;
 * - calls into the plug-in from inside the host's bus or fault function
 *   (reentrancy): rebinding, a dirbase write, another access.  A host that
 *   needs them works with this library's choices below, or does them
 *   after the call returns;
 * - what the host's bus makes of ACC_ATTR and ACC_ATTRMARK.
 *
 * ABI version: PAGEWARDEN_ABI_VERSION below.  It names the contract this
 * header states and changes only with a change a host or plug-in could
 * notice: an export's name or type, a flag or entry bit, the bus traffic
 * of an access.  A host built against one version must not assume that a
 * plug-in built for another keeps it.  It is a macro only: the library
 * exports nothing that carries it.  A plug-in written to one version stops
 * its build under another with
 *
 *     #if PAGEWARDEN_ABI_VERSION != 1
 *     #error "written to version 1 of this ABI"
 *     #endif
 *
 * Building a plug-in of this ABI: a shared library that exports exactly
 * eZ80cpummuki_init and eZ80cpummuki, under those plain names, and nothing
 * else; that needs nothing at run time beyond the C library; that runs no
 * code at load or unload (no constructors or destructors, no -Wl,-init),
 * keeps no thread-local storage and does not ask for an executable stack;
 * and that, during its calls, allocates nothing, reads or writes no files,
 * reads no environment variables, and starts no threads or timers.  With
 * gcc or clang, each export defined with PAGEWARDEN_EXPORT:
 *
 *     cc -std=c11 -O2 -fPIC -fvisibility=hidden $(pkg-config --cflags ez80-plugins) \
 *        -shared -Wl,-z,noexecstack -o libmymmu.so mymmu.c
 *
 * (the include folder is the one holding ez80-plugins/pagewarden.h).
 * plughost check --mmu ./libmymmu.so holds a library to the contract and
 * to these rules, one of the binary form (exports, needs, load-time code,
 * thread-local storage, stack, allocation) as a warning; --strict fails it
 * there too, and where it chooses otherwise than this library.
 *
 * Loading: the library is libpagewarden.so on Linux and pagewarden.dll on
 * Windows.  Look the two exports up by their plain names.
 *
 * Calling convention: every function here, exported or supplied by the host,
 * is a plain C function with the platform's default calling convention
 * (cdecl on 32-bit x86; the single system convention elsewhere).  The
 * convention is spelled out below so a host built with another default still
 * matches.  All integers are 32 bits wide.
 *
 * Threads: the plug-in keeps module-wide state with no locks.  Make every call
 * from one thread, or serialise them.  The bus and fault functions are always
 * called on the caller's thread, from inside eZ80cpummuki().
 *
 * Memory: nothing is allocated, nothing is cached, nothing is logged.
 *
 * State: three words, module-wide.  When the library is loaded, dirbase
 * is 0 and no function is bound.  dirbase changes only through a
 * control-register write: eZ80cpummuki_init() leaves it as it is, so a
 * host that binds again (a second machine, a reset) writes all four lanes
 * again rather than count on 0.
 *
 * Addresses: the plug-in knows nothing of the CPU's modes.  The virtual
 * address is the 32-bit value the host passes; how the host forms it from
 * the CPU's address (an eZ80's ADL mode, or MBASE in Z80 mode) is the
 * host's affair.
 */
#ifndef PAGEWARDEN_H
#define PAGEWARDEN_H

#include <stdint.h>

/* The version of the contract this header states (see above). */
#define PAGEWARDEN_ABI_VERSION 1

/* The calling convention of every function below, exported or the host's. */
#if defined(_WIN32) && (defined(__i386__) || defined(_M_IX86))
#define PAGEWARDEN_CALL __cdecl
#else
#define PAGEWARDEN_CALL
#endif

/* Marks a definition of an export, for a library that implements this
 * interface (the plug-in itself, or a stand-in for it).  Hosts never need it:
 * they find the exports by name at run time. */
#if defined(_WIN32)
#define PAGEWARDEN_EXPORT __declspec(dllexport)
#else
#define PAGEWARDEN_EXPORT __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ------------------------------------------------------------------------
 * Host functions
 * ------------------------------------------------------------------------ */

/*
 * busfn: the host's bus.  One byte access at a physical address.
 *   address  physical address
 *   data     value to write (low 8 bits are the byte); also passed on reads
 *   flags    access-flags word (ACC_* below); bit 0 set = read
 * Returns the value of the access.  For a read, the low 8 bits are the byte.
 * For the plug-in's own page-table reads only those 8 bits are used; for the
 * final access of a translated access the whole 32-bit value is handed back
 * to the caller of eZ80cpummuki(), for reads and writes alike.
 */
typedef uint32_t(PAGEWARDEN_CALL* busfn)(uint32_t address, uint32_t data, uint32_t flags);

/*
 * faultfn: the host's fault function, called once with the untranslated
 * virtual address when a translation fails.  Its result is ignored.
 *   address  the virtual address exactly as passed to eZ80cpummuki()
 * The address is all it gets: not the access kind, the data, the flags, nor
 * which check failed (directory entry, table entry, permission).  It is
 * called from inside the eZ80cpummuki() call whose access failed, on the
 * caller's thread, before that call returns 0: the failed access is the
 * one the host is making.  A host that needs its kind (read, write, opcode
 * fetch) notes the kind before each call and reads it back here.  The
 * failed access is not performed and no entry is written.  A
 * control-register access never calls it.  Raising the CPU's exception is
 * the host's affair, here or after the call returns.
 */
typedef uint32_t(PAGEWARDEN_CALL* faultfn)(uint32_t address);

/* ------------------------------------------------------------------------
 * Access-flags word
 * ------------------------------------------------------------------------ */

/* Bit 0: 1 = read, 0 = write. */
#define ACC_READ 0x00000001u
/* Bit 1: on input to eZ80cpummuki(), 1 = control-register access, 0 = memory
 * access through translation.  Never set on the plug-in's own bus calls. */
#define ACC_CTRL 0x00000002u
/* Bits 24-25: set on the final bus access of a page with PG_ATTREN to that
 * page's attribute code PG_ATTR. */
#define ACC_ATTR 0x03000000u
#define PAGEWARDEN_ACC_ATTR_SHIFT 24
/* Bit 31: set together with ACC_ATTR. */
#define ACC_ATTRMARK 0x80000000u
/*
 * Bits 2-31 of the caller's flags are the host's own marks: on input the
 * plug-in reads only ACC_READ and ACC_CTRL, and gives the other bits no
 * meaning.  For a page without PG_ATTREN they reach the final bus access
 * unchanged, whatever they hold (ACC_ATTR and ACC_ATTRMARK included, so a
 * bus that reads those keeps its marks out of bits 24, 25 and 31).  For a
 * page with PG_ATTREN the final flags are
 *     (flags & (ACC_READ | ACC_CTRL)) | ACC_ATTRMARK | (PG_ATTR code << 24),
 * and the host's marks are gone.
 * The plug-in's own page-table reads use flags ACC_READ with data 0, its
 * accessed-bit write-back uses flags 0: exactly those values, no mark.  A
 * host that sets a mark in bits 2-31 on every call can therefore tell the
 * final access from the plug-in's own calls by the flags alone (on a page
 * with PG_ATTREN by ACC_ATTRMARK).
 */

/* ------------------------------------------------------------------------
 * Page tables, in the host's memory
 *
 * Virtual address: bits 22-31 index the page directory (1024 entries),
 * bits 12-21 the page table (1024 entries), bits 0-11 are the offset in a
 * 4 KiB page.  Entries are 32-bit little-endian words: the byte at entry
 * address + k holds bits 8k..8k+7.  Directory entry i lies at
 * dirbase + 4*i with no alignment applied.  All address arithmetic wraps
 * modulo 2^32.
 * ------------------------------------------------------------------------ */

/* Both levels: 1 = present. */
#define PG_PRESENT 0x00000001u

/* Page-directory entry: the page table starts at entry & PAGEWARDEN_TABLE_MASK.
 * Only the low 10 bits are cleared, so a table may start at any multiple of
 * 1 KiB.  Bits 1-9 are ignored; the plug-in never writes a directory entry. */
#define PAGEWARDEN_TABLE_MASK 0xFFFFFC00u

/* Page-table entry bits. */
#define PG_WRITE 0x00000002u    /* writes allowed */
#define PG_READ 0x00000004u     /* reads allowed (independent of PG_WRITE) */
#define PG_ACCESSED 0x00000010u /* set by the plug-in on the first permitted access, read or write */
#define PG_ATTREN 0x00000020u   /* the final access reports PG_ATTR in ACC_ATTR */
#define PG_ATTR 0x000000C0u     /* the page's 2-bit attribute code */
#define PAGEWARDEN_PG_ATTR_SHIFT 6
/* Bit 3 and bits 8-11 are ignored.  The write-back writes the entry as read,
 * with PG_ACCESSED set: those bits, as every other, keep the values read.
 * The physical page starts at entry & PAGEWARDEN_FRAME_MASK.
 * There is no dirty bit: a write sets PG_ACCESSED as a read does, and
 * nothing in the entry records that the page was written.  A host that
 * needs to know watches the final accesses in its bus function (ACC_READ
 * clear, with its own mark). */
#define PAGEWARDEN_FRAME_MASK 0xFFFFF000u

/* Control-register lanes: on an ACC_CTRL access the low 8 bits of the
 * address pick a byte of dirbase (0 = bits 0-7 ... 3 = bits 24-31).  The
 * address's upper 24 bits play no part: 0x102 is lane 2, 0x104 is out of
 * range as 4 is.  Of data only the low 8 bits are stored, and of flags
 * only ACC_READ and ACC_CTRL count. */
#define PAGEWARDEN_LANE_COUNT 4u
/* Result of a control-register access to a lane above 3. */
#define PAGEWARDEN_LANE_INVALID 255u

/* ------------------------------------------------------------------------
 * Exports
 * ------------------------------------------------------------------------ */

/*
 * eZ80cpummuki_init: bind the host's bus and fault functions, replacing any
 * earlier binding; dirbase is left as it is.  Call it before the first memory
 * access; it may be called again at any time.
 *
 * This library also makes a translated access safe before binding: until a
 * bus function is bound (or after binding a null one) it calls nothing and
 * returns 0.  This library also accepts a null fault function: it is not
 * called, and a failed translation still returns 0.
 *
 * This library also lets the host rebind, or write dirbase through
 * eZ80cpummuki, from inside its bus or fault function, each taking effect
 * from the next call of eZ80cpummuki: the access in progress finishes
 * through the functions bound when it began, from the directory-entry
 * address it computed from dirbase when it began, and sees memory the host
 * changed meanwhile in every later byte read.
 */
void PAGEWARDEN_CALL eZ80cpummuki_init(busfn mem, faultfn fault);

/*
 * eZ80cpummuki: one CPU bus access.
 *
 * With ACC_CTRL set in flags: access to the control register dirbase.  The
 * low 8 bits of address select the lane; its upper 24 bits play no part.
 * A read (ACC_READ set) returns that byte of dirbase; a write stores the
 * low 8 bits of data into it and returns 0; a lane above 3 returns
 * PAGEWARDEN_LANE_INVALID and changes nothing.  Neither host function is
 * called, and this works before eZ80cpummuki_init().
 *
 * With ACC_CTRL clear: a translated memory access.  All address arithmetic
 * is modulo 2^32.  The bus traffic is, in order: four byte reads of the
 * directory entry at dirbase + 4 * (address >> 22); on a miss, the fault.
 * Otherwise four byte reads of the table entry; on a miss or a missing
 * permission, the fault.  Otherwise, when PG_ACCESSED was clear, four byte
 * writes at +0 .. +3, in that order, of the entry as read with PG_ACCESSED
 * set; then the final
 * access at the physical address with the caller's data.  The order of an
 * entry's four reads is open: its value depends only on the four bytes.
 * This library also reads each entry at +2, +3, +1, +0.
 * Returns the bus function's full result for the final access, or 0 after a
 * fault.  No translation is cached: changes to dirbase or to the tables take
 * effect on the next access.
 */
uint32_t PAGEWARDEN_CALL eZ80cpummuki(uint32_t address, uint32_t data, uint32_t flags);

/*
 * The two exports' types, for a host that looks them up by name:
 *     pagewarden_init_fn init = (pagewarden_init_fn)dlsym(lib, "eZ80cpummuki_init");
 */
typedef void(PAGEWARDEN_CALL* pagewarden_init_fn)(busfn mem, faultfn fault);
typedef uint32_t(PAGEWARDEN_CALL* pagewarden_access_fn)(uint32_t address, uint32_t data, uint32_t flags);

#ifdef __cplusplus
}
#endif

#endif /* PAGEWARDEN_H */
