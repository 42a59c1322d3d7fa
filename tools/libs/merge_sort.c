/* qsort's interface with one result whatever the C library (tools/libs/imagequant_prefix.h says
 * why): glibc's merge sort, comparison for comparison. libimagequant's comparators never call two
 * elements equal (a tie answers "after"), so even a stable sort's result depends on which element
 * is compared with which; these are the comparisons of glibc's msort, whose results the project's
 * content was made with: halves of n / 2 and the rest, and the left element first unless it
 * compares above the right one. */
#include <stdlib.h>
#include <string.h>

void zeb_merge_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*));

/* Sorts count elements at a (of size bytes each) with the scratch space at t (as large). */
static void merge_sort(unsigned char* a, unsigned char* t, size_t count, size_t size,
                       int (*compare)(const void*, const void*)) {
  if (count < 2) return;
  const size_t half = count / 2;
  merge_sort(a, t, half, size, compare);
  merge_sort(a + half * size, t, count - half, size, compare);
  size_t i = 0, j = half, k = 0;
  while (i < half && j < count) {
    if (compare(a + i * size, a + j * size) <= 0) {
      memcpy(t + k * size, a + i * size, size);
      ++i;
    } else {
      memcpy(t + k * size, a + j * size, size);
      ++j;
    }
    ++k;
  }
  memcpy(t + k * size, a + i * size, (half - i) * size);
  k += half - i;
  memcpy(a, t, k * size); /* what is left of the right run is in place already */
}

void zeb_merge_sort(void* base, size_t count, size_t size, int (*compare)(const void*, const void*)) {
  if (count < 2 || size == 0) return;
  unsigned char* scratch = malloc(count * size);
  if (!scratch) abort(); /* qsort cannot fail; libimagequant's arrays are small */
  merge_sort(base, scratch, count, size, compare);
  free(scratch);
}
