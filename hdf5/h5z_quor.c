/*
 * h5z_quor.c - the quor HDF5 filter plugin.
 *
 * Each chunk of a dataset of 4-byte integers is stored as one block of the
 * compressor, made from the chunk's values in the machine's byte order (a
 * big-endian dataset is swapped on the way in and back on the way out), so
 * chunks come back byte for byte and blocks are the library's own.
 *
 * The compressor is reached through its public C interface only. The plugin
 * is linked against the compressor library, whose file name is its SONAME,
 * and finds it by its run path: first beside itself ($ORIGIN, as in the
 * Python package), then in the build tree or the installed libdir.
 *
 * Errors: dataset creation is refused, with an HDF5 error saying why, for
 * types other than 4-byte integers and chunks of more values than a block
 * holds. A chunk the compressor refuses, or one that restores another number
 * of values than a chunk holds, is a read error (the filter returns 0); the
 * library checks every byte of a block before trusting it, so no chunk can
 * make it read or write out of bounds.
 */
#include "h5z_quor.h"

#include <hdf5.h>
#include <H5PLextern.h>
#include <pthread.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "quor_compressor.h"

/* Records an error on HDF5's error stack, where h5py, h5dump and the
 * library's callers read it. */
#define QUOR_ERROR(minor, ...) \
    H5Epush2(H5E_DEFAULT, __FILE__, __func__, __LINE__, H5E_ERR_CLS, H5E_PLINE, minor, __VA_ARGS__)

/* ---- The compressor handle --------------------------------------------------
 * One handle for the process, created on first use and kept, so that the
 * buffers it grows serve every chunk. HDF5 runs filters one at a time, but
 * the lock keeps the handle to one caller should a program call in from
 * several threads. */
static pthread_mutex_t handle_lock = PTHREAD_MUTEX_INITIALIZER;
static void* handle;

static void* locked_handle(void)
{
    pthread_mutex_lock(&handle_lock);
    if (!handle)
        handle = QuorCompressor_Create();
    if (!handle)
        pthread_mutex_unlock(&handle_lock);
    return handle;
}

static int host_is_big_endian(void)
{
    const uint32_t one = 1;
    unsigned char first;
    memcpy(&first, &one, 1);
    return first == 0;
}

static void swap_words(uint32_t* to, const unsigned char* from, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        const unsigned char* b = from + 4 * i;
        to[i] = (uint32_t)b[3] | (uint32_t)b[2] << 8 | (uint32_t)b[1] << 16 | (uint32_t)b[0] << 24;
    }
}

/* ---- Dataset creation ------------------------------------------------------ */

static const char* class_name(H5T_class_t type_class)
{
    switch (type_class) {
    case H5T_INTEGER: return "integer";
    case H5T_FLOAT: return "floating-point";
    case H5T_STRING: return "string";
    case H5T_COMPOUND: return "compound";
    case H5T_ENUM: return "enumeration";
    case H5T_ARRAY: return "array";
    default: return "non-numeric";
    }
}

static htri_t quor_can_apply(hid_t dcpl, hid_t type, hid_t space)
{
    (void)space;
    H5T_class_t type_class = H5Tget_class(type);
    size_t size = H5Tget_size(type);
    if (type_class != H5T_INTEGER || size != 4) {
        /* The dataset's creation fails with this message (a negative answer,
         * unlike 0, fails it even when the filter is optional). */
        QUOR_ERROR(H5E_CANAPPLY,
                   "quor: the filter compresses 4-byte integers (signed or unsigned, either byte order); "
                   "this dataset holds %zu-byte %s values", size, class_name(type_class));
        return -1;
    }
    hsize_t chunk[H5S_MAX_RANK];
    int rank = H5Pget_chunk(dcpl, H5S_MAX_RANK, chunk);
    if (rank < 1) {
        QUOR_ERROR(H5E_CANAPPLY, "quor: the filter needs a chunked dataset");
        return -1;
    }
    hsize_t count = 1;
    for (int i = 0; i < rank; ++i) {
        count *= chunk[i];
        if (count > QUOR_COMPRESSOR_MAX_COUNT) {
            QUOR_ERROR(H5E_CANAPPLY, "quor: a chunk holds more values than one block can (at most %u); "
                       "choose smaller chunks", QUOR_COMPRESSOR_MAX_COUNT);
            return -1;
        }
    }
    return 1;
}

static herr_t quor_set_local(hid_t dcpl, hid_t type, hid_t space)
{
    (void)space;
    unsigned flags;
    size_t given = 0;
    if (H5Pget_filter_by_id2(dcpl, H5Z_FILTER_QUOR, &flags, &given, NULL, 0, NULL, NULL) < 0)
        return -1;
    hsize_t chunk[H5S_MAX_RANK];
    int rank = H5Pget_chunk(dcpl, H5S_MAX_RANK, chunk);
    if (rank < 1)
        return -1;
    hsize_t count = 1;
    for (int i = 0; i < rank; ++i)
        count *= chunk[i];
    H5T_order_t order = H5Tget_order(type);
    if (order != H5T_ORDER_LE && order != H5T_ORDER_BE) {
        QUOR_ERROR(H5E_CANAPPLY, "quor: the dataset's integers are neither little- nor big-endian");
        return -1;
    }
    /* Whatever the caller passed is replaced: the filter takes no parameters. */
    unsigned cd[H5Z_QUOR_CD_SIZE];
    cd[H5Z_QUOR_CD_VERSION] = 1;
    cd[H5Z_QUOR_CD_BIG_ENDIAN] = order == H5T_ORDER_BE;
    cd[H5Z_QUOR_CD_SIGNED] = H5Tget_sign(type) == H5T_SGN_2;
    cd[H5Z_QUOR_CD_COUNT] = (unsigned)count;
    return H5Pmodify_filter(dcpl, H5Z_FILTER_QUOR, flags, H5Z_QUOR_CD_SIZE, cd);
}

/* ---- Chunks ------------------------------------------------------------------
 * Both directions return the bytes now in *buf, or 0 for an error. The result
 * goes back into *buf when it fits, else into a new buffer from HDF5's
 * allocator, which HDF5 frees. */

static size_t store(const void* from, size_t length, size_t* buf_size, void** buf)
{
    if (length > *buf_size) {
        void* larger = H5allocate_memory(length, 0);
        if (!larger) {
            QUOR_ERROR(H5E_CANTALLOC, "quor: no memory for %zu bytes", length);
            return 0;
        }
        H5free_memory(*buf);
        *buf = larger;
        *buf_size = length;
    }
    memcpy(*buf, from, length);
    return length;
}

static size_t compress_chunk(int swap, size_t nbytes, size_t* buf_size, void** buf)
{
    if (nbytes % 4 || nbytes / 4 > QUOR_COMPRESSOR_MAX_COUNT) {
        QUOR_ERROR(H5E_CANTFILTER, "quor: a chunk of %zu bytes is not a whole number of at most %u values",
                   nbytes, QUOR_COMPRESSOR_MAX_COUNT);
        return 0;
    }
    uint32_t count = (uint32_t)(nbytes / 4);
    uint32_t* swapped = NULL;
    const uint32_t* values = *buf;
    if (swap && count) {
        swapped = malloc(nbytes);
        if (!swapped) {
            QUOR_ERROR(H5E_CANTALLOC, "quor: no memory for %zu bytes", nbytes);
            return 0;
        }
        swap_words(swapped, *buf, count);
        values = swapped;
    }
    size_t result = 0;
    void* h = locked_handle();
    if (!h) {
        QUOR_ERROR(H5E_CANTALLOC, "quor: no memory for a compressor handle");
    } else {
        uint8_t* block;
        uint32_t length;
        if (QuorCompressor_CompressUInt32(h, values, count, &block, &length))
            result = store(block, length, buf_size, buf);
        else
            QUOR_ERROR(H5E_CANTFILTER, "quor: compressing a chunk of %u values: %s", (unsigned)count,
                       QuorCompressor_GetLastError(h));
        pthread_mutex_unlock(&handle_lock);
    }
    free(swapped);
    return result;
}

static size_t decompress_chunk(int swap, unsigned expected, size_t nbytes, size_t* buf_size, void** buf)
{
    if (nbytes > UINT32_MAX) {
        QUOR_ERROR(H5E_READERROR, "quor: a chunk of %zu bytes is not a block", nbytes);
        return 0;
    }
    void* h = locked_handle();
    if (!h) {
        QUOR_ERROR(H5E_CANTALLOC, "quor: no memory for a compressor handle");
        return 0;
    }
    size_t result = 0;
    uint32_t* values;
    uint32_t count;
    if (!QuorCompressor_DecompressUInt32(h, *buf, (uint32_t)nbytes, &values, &count)) {
        QUOR_ERROR(H5E_READERROR, "quor: a chunk of %zu bytes is damaged, or not a block of this compressor",
                   nbytes);
    } else if (count != expected) {
        QUOR_ERROR(H5E_READERROR, "quor: a chunk holds %u values where the dataset's chunks hold %u",
                   (unsigned)count, expected);
    } else if (swap && count) {
        /* Swapped in place in the handle's buffer, which the next
         * decompression overwrites anyway. */
        swap_words(values, (const unsigned char*)values, count);
        result = store(values, 4 * (size_t)count, buf_size, buf);
    } else {
        result = store(values, 4 * (size_t)count, buf_size, buf);
    }
    pthread_mutex_unlock(&handle_lock);
    return result;
}

static size_t quor_filter(unsigned flags, size_t cd_nelmts, const unsigned cd_values[], size_t nbytes,
                          size_t* buf_size, void** buf)
{
    if (cd_nelmts < H5Z_QUOR_CD_SIZE || cd_values[H5Z_QUOR_CD_VERSION] != 1) {
        QUOR_ERROR(H5E_BADVALUE, "quor: the dataset's filter parameters are not this filter's (version %u)",
                   cd_nelmts ? cd_values[0] : 0u);
        return 0;
    }
    int swap = (cd_values[H5Z_QUOR_CD_BIG_ENDIAN] != 0) != host_is_big_endian();
    if (flags & H5Z_FLAG_REVERSE)
        return decompress_chunk(swap, cd_values[H5Z_QUOR_CD_COUNT], nbytes, buf_size, buf);
    return compress_chunk(swap, nbytes, buf_size, buf);
}

/* ---- The plugin's entry points ------------------------------------------------ */

static const H5Z_class2_t quor_class = {
    H5Z_CLASS_T_VERS,
    (H5Z_filter_t)H5Z_FILTER_QUOR,
    1, /* encoder present */
    1, /* decoder present */
    "quor: lossless compression of 4-byte integers",
    quor_can_apply,
    quor_set_local,
    quor_filter,
};

H5PL_type_t H5PLget_plugin_type(void)
{
    return H5PL_TYPE_FILTER;
}

const void* H5PLget_plugin_info(void)
{
    return &quor_class;
}
