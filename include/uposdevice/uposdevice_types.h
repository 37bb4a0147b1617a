/* The records, callback types and export marker of the host interface of
 * libuposdevice.so. Valid C99 and C++. */
#ifndef UPOSDEVICE_TYPES_H
#define UPOSDEVICE_TYPES_H

#include <stddef.h>
#include <wchar.h>

/* Marks a function or object that the host may find in libuposdevice.so.
 * Everything else is built with hidden visibility and stays internal. */
#ifdef __cplusplus
#define UPOS_EXPORT extern "C" __attribute__((visibility("default")))
#else
#define UPOS_EXPORT extern __attribute__((visibility("default")))
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* One configuration pair as the host passes it to the open functions. The
 * strings belong to the host; the library copies them. */
typedef struct _XmlMap {
    wchar_t* key;
    wchar_t* value;
} _XmlMap;

/* The host's three callbacks of one service. Any of them may be null: the
 * host never registered it. */
typedef void (*SueCallback)(long status);
typedef void (*OceCallback)(long outputId);
typedef void (*EeCallback)(long resultCode, long resultCodeExtended, long errorLocus, long* errorResponse);

/* The callbacks in the order the host glue lays them out. */
typedef struct __EventStruct {
    SueCallback Sue; /* status update */
    OceCallback Oce; /* output complete */
    EeCallback Ee;   /* error; the host may change *errorResponse */
} __EventStruct;

#ifdef __cplusplus
}
#endif

#endif /* UPOSDEVICE_TYPES_H */
