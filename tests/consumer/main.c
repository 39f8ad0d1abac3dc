/* A program built against the installed library: links it directly and
 * round-trips an array through the public C interface. */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include <quor_compressor.h>

int main(void)
{
    uint32_t values[1000];
    uint32_t i, length, count;
    uint8_t* block;
    uint32_t* restored;
    void* handle = QuorCompressor_Create();
    /* The jitter moves by +2 or -11 a step, so after the first value the differences are 1002 or
       989, and the sums stay below 2^32. */
    for (i = 0; i < 1000; ++i) values[i] = 1700000000u + 1000u * i + (i * 7919u) % 13u;
    if (!handle || !QuorCompressor_CompressUInt32(handle, values, 1000, &block, &length)) {
        fprintf(stderr, "consumer: compression failed: %s\n", QuorCompressor_GetLastError(handle));
        return 1;
    }
    /* The count is tested before memcmp, which reads all 4000 bytes from restored. */
    if (!QuorCompressor_DecompressUInt32(handle, block, length, &restored, &count) || count != 1000 ||
        memcmp(restored, values, sizeof values) != 0) {
        fprintf(stderr, "consumer: the round trip lost values\n");
        return 1;
    }
    printf("consumer: %s %s: 1000 values, 4000 -> %u bytes, restored exactly\n", QuorCompressor_Description(),
           QuorCompressor_GetGUID(), length);
    /* Comes after the last use of block and restored, which this program never frees itself. */
    QuorCompressor_Delete(handle);
    return 0;
}
