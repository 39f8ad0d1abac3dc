/*
 * h5z_quor.h - the quor HDF5 filter: its id and the parameters it records.
 *
 * The filter stores each chunk of a dataset of 4-byte integers (signed or
 * unsigned, either byte order) as one block of the quor compressor. Programs
 * need not include this header: HDF5 loads the filter from its plugin
 * directories (HDF5_PLUGIN_PATH) when a file names it. A program that creates
 * quor datasets itself sets it on a dataset creation property list:
 *
 *     H5Pset_chunk(dcpl, rank, chunk_dims);
 *     H5Pset_filter(dcpl, H5Z_FILTER_QUOR, H5Z_FLAG_MANDATORY, 0, NULL);
 *
 * The filter takes no parameters; when the dataset is created it records its
 * own (H5Z_QUOR_CD_*), and HDF5 stores them with the dataset.
 */
#ifndef H5Z_QUOR_H
#define H5Z_QUOR_H

/* Provisional: an id from the range HDF5 leaves to filters that are not
 * distributed (32768-65535), until a registered one is assigned. Files store
 * the id of each filter of a dataset, so files written now keep naming it. */
#define H5Z_FILTER_QUOR 37873

/* The parameters the filter records, in this order: */
#define H5Z_QUOR_CD_VERSION 0    /* the parameters' layout, 1 */
#define H5Z_QUOR_CD_BIG_ENDIAN 1 /* 1 when the dataset's integers are big-endian */
#define H5Z_QUOR_CD_SIGNED 2     /* 1 when they are signed (informative only) */
#define H5Z_QUOR_CD_COUNT 3      /* values in a chunk: every block holds this many */
#define H5Z_QUOR_CD_SIZE 4

#endif /* H5Z_QUOR_H */
