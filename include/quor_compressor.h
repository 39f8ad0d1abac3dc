/*
 * quor_compressor.h - public C interface of the Variable VLI compressor module.
 *
 * The module compresses arrays of unsigned 32-bit integers without loss. It is
 * a plug-in: a host loads it by its file name
 *
 *     Compressor_7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294.dll   (Windows)
 *     Compressor_7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294.so    (Linux)
 *
 * and resolves the seven functions below by their undecorated names. A host
 * that links the module directly may call them through this header instead.
 *
 * Values are coded as the differences between neighbours (modulo 2^32), each
 * difference as a variable-length code; slowly changing data costs a few bits
 * per value, arbitrary data at most 41 bits per value.
 */
#ifndef QUOR_COMPRESSOR_H
#define QUOR_COMPRESSOR_H

#include <stdint.h>

#if defined(_WIN32)
#  define QUOR_CALL __stdcall
#  if defined(QUOR_COMPRESSOR_BUILDING)
#    define QUOR_API __declspec(dllexport)
#  else
#    define QUOR_API
#  endif
#else
#  define QUOR_CALL
#  if defined(QUOR_COMPRESSOR_BUILDING)
#    define QUOR_API __attribute__((visibility("default")))
#  else
#    define QUOR_API
#  endif
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* ---- Identity ------------------------------------------------------------ */

/* The compressor's identity string, "7D2F9A31-C4E8-4b07-9A5C-E18B60D3F294";
 * it is also part of the module's file name. Constant text owned by the
 * module, valid while the module is loaded. Any thread, any time. */
QUOR_API const char* QUOR_CALL QuorCompressor_GetGUID(void);

/* "Variable VLI based compressor". Constant text, as above. */
QUOR_API const char* QUOR_CALL QuorCompressor_Description(void);

/* ---- Handles --------------------------------------------------------------
 * A handle holds every buffer whose address the module hands out. Use one
 * handle per thread: a handle serves one caller at a time and takes no locks;
 * distinct handles share nothing and may be used from different threads at
 * once. Handles are checked only for null: passing a deleted or never-created
 * handle is undefined. */

/* Creates a handle; returns null when memory runs out. */
QUOR_API void* QUOR_CALL QuorCompressor_Create(void);

/* Destroys a handle and every buffer it handed out. Null is ignored. */
QUOR_API void QUOR_CALL QuorCompressor_Delete(void* handle);

/* ---- Compression ----------------------------------------------------------
 * The largest number of values one block holds. Beyond it the coded stream's
 * length could no longer be told in 32 bits, so compression refuses it. */
#define QUOR_COMPRESSOR_MAX_COUNT 52377643u

/* Compresses count values into one block.
 *
 * On success returns 1, stores the block's address in *block and its length
 * in bytes in *blockLength. The block lives inside the handle: it stays valid
 * until the next compression on the same handle or the handle's deletion, and
 * the host must not free it. A block is at most 43 + 41 * count / 8 bytes.
 *
 * Returns 0 and writes nothing to *block or *blockLength when values, block
 * or blockLength is null or count exceeds QUOR_COMPRESSOR_MAX_COUNT (the last
 * error text then reads "Variable VLI compressor: invalid input"), when the
 * handle is null, or when memory runs out. values may be any non-null pointer
 * when count is 0. The input is only read, and may be the handle's own last
 * block (compressing a block again). */
QUOR_API uint8_t QUOR_CALL QuorCompressor_CompressUInt32(void* handle,
                                                         const uint32_t* values,
                                                         uint32_t count,
                                                         uint8_t** block,
                                                         uint32_t* blockLength);

/* ---- Decompression --------------------------------------------------------
 * Restores the values of a block made by QuorCompressor_CompressUInt32.
 *
 * On success returns 1, stores the address of the first value in *values and
 * the number of values in *count. The values live inside the handle: they stay
 * valid until the next decompression on the same handle or the handle's
 * deletion, and the host must not free them. Decompression never touches the
 * last compressed block, so a block may be handed straight back to the handle
 * that made it; the block may also be the handle's own last values (undoing
 * two rounds of compression).
 *
 * Safety: blocks may come from anywhere, so decompression treats every byte
 * as hostile. Whatever the bytes and the length, it reads nothing outside
 * block[0 .. blockLength-1], writes nothing outside the handle's own buffer,
 * never modifies the block, allocates at most (blockLength - 8) x 8 + 1024
 * values (32 bytes per byte of block, plus 4 KiB), and takes time in
 * proportion to blockLength. A malformed block gets 0 and nothing is written
 * to *values or *count: one shorter than its 8-byte header, a coded stream cut
 * short or without its end code, an unknown code, a header count larger than
 * one value per bit of stream, or a stream holding a different number of
 * values than the header states. Every decompression call, refused or not,
 * ends the life of the values an earlier one on the handle handed out.
 *
 * Decompression detects malformed blocks, not damaged ones: the first four
 * bytes (a magic number) and the serialized code table are not examined, and
 * there is no checksum, so a block changed in storage may still decode, to
 * other values. A host that must detect damage keeps its own checksum.
 *
 * Returns 0 as well for a null handle, block, values or count, or when memory
 * runs out. Decompression never changes the last error text. */
QUOR_API uint8_t QUOR_CALL QuorCompressor_DecompressUInt32(void* handle,
                                                           const uint8_t* block,
                                                           uint32_t blockLength,
                                                           uint32_t** values,
                                                           uint32_t* count);

/* ---- Errors ---------------------------------------------------------------
 * Tells how the last compression on this handle went:
 *   "Variable VLI compressor: OK"            arguments accepted (or no
 *                                            compression yet);
 *   "Variable VLI compressor: invalid input" arguments refused;
 *   "invalid compressor handle"              handle is null.
 * The text lives in the handle and stays valid until the next call of this
 * function on the same handle or the handle's deletion. */
QUOR_API const char* QUOR_CALL QuorCompressor_GetLastError(void* handle);

#ifdef __cplusplus
}
#endif

#endif /* QUOR_COMPRESSOR_H */
