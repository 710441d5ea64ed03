// Layout of the string table that a companion resource library exports.
//
// Each library's message texts are compiled from a plain text table in resources/ into a small
// shared library of data only (libdrvutilR.so beside libdrvutil.so, and so on). The library
// exports one object, `drvResourceTable`, of the type below; the entries are sorted by id,
// ids are unique, and every text is NUL-terminated with its length (at most
// DRV_RESOURCE_MAX_TEXT bytes) stored beside it. This header is shared by the loader in drvutil
// and by the generated sources of the resource libraries, so it stays plain C.
#ifndef DRV_BOSRESTAB_H
#define DRV_BOSRESTAB_H

#include <stdint.h>

#define DRV_RESOURCE_TABLE_SYMBOL "drvResourceTable"
#define DRV_RESOURCE_MAGIC 0x52565244u /* "DRVR" read as a little-endian word */
#define DRV_RESOURCE_VERSION 1u
/* The posting buffer of a message holds 255 bytes and a NUL; the generator refuses longer texts. */
#define DRV_RESOURCE_MAX_TEXT 255u

#ifdef __cplusplus
extern "C" {
#endif

typedef struct DrvResourceEntry {
  uint16_t id;
  uint16_t length;  /* bytes of text, without the NUL */
  const char* text; /* NUL-terminated */
} DrvResourceEntry;

typedef struct DrvResourceTable {
  uint32_t magic;   /* DRV_RESOURCE_MAGIC */
  uint32_t version; /* DRV_RESOURCE_VERSION */
  uint32_t count;   /* entries, at most 65536 */
  const DrvResourceEntry* entries;
} DrvResourceTable;

#ifdef __cplusplus
}
#endif

#endif
