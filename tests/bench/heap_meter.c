/* Counts the heap in use by the process, and its peak, by standing in for the
 * C library's allocator entry points (every C++ allocation goes through them
 * too). Sizes are the usable sizes of the allocator's chunks, so that spare
 * room inside a chunk counts as the allocator gives it out. For the
 * benchmark's peak-memory figures only: it counts between start and stop,
 * which must enclose whole lives of what is allocated (a block allocated
 * before the start and freed inside would count as a negative size). */
#include "heap_meter.h"

#include <errno.h>
#include <malloc.h>
#include <stdatomic.h>
#include <stddef.h>

extern void* __libc_malloc(size_t size);
extern void* __libc_calloc(size_t count, size_t size);
extern void* __libc_realloc(void* ptr, size_t size);
extern void* __libc_memalign(size_t alignment, size_t size);
extern void __libc_free(void* ptr);

static _Atomic long long live_bytes;
static _Atomic long long peak_bytes;
/* Counting costs every allocation an atomic update: only while measuring. */
static _Atomic int counting;

static void grow(void* ptr) {
  if (ptr == NULL || !atomic_load_explicit(&counting, memory_order_relaxed)) return;
  const long long now = atomic_fetch_add(&live_bytes, (long long)malloc_usable_size(ptr)) +
                        (long long)malloc_usable_size(ptr);
  long long peak = atomic_load(&peak_bytes);
  while (now > peak && !atomic_compare_exchange_weak(&peak_bytes, &peak, now)) {
  }
}

static void shrink(void* ptr) {
  if (ptr != NULL && atomic_load_explicit(&counting, memory_order_relaxed)) atomic_fetch_sub(&live_bytes, (long long)malloc_usable_size(ptr));
}

void* malloc(size_t size) {
  void* ptr = __libc_malloc(size);
  grow(ptr);
  return ptr;
}

void* calloc(size_t count, size_t size) {
  void* ptr = __libc_calloc(count, size);
  grow(ptr);
  return ptr;
}

void* realloc(void* ptr, size_t size) {
  const long long before = ptr != NULL ? (long long)malloc_usable_size(ptr) : 0;
  void* moved = __libc_realloc(ptr, size);
  if (!atomic_load_explicit(&counting, memory_order_relaxed)) return moved;
  if (moved != NULL) {
    atomic_fetch_sub(&live_bytes, before);
    grow(moved);
  } else if (size == 0) {
    atomic_fetch_sub(&live_bytes, before);
  }
  return moved;
}

void* memalign(size_t alignment, size_t size) {
  void* ptr = __libc_memalign(alignment, size);
  grow(ptr);
  return ptr;
}

void* aligned_alloc(size_t alignment, size_t size) { return memalign(alignment, size); }

int posix_memalign(void** out, size_t alignment, size_t size) {
  void* ptr = memalign(alignment, size);
  if (ptr == NULL) return ENOMEM;
  *out = ptr;
  return 0;
}

void free(void* ptr) {
  shrink(ptr);
  __libc_free(ptr);
}

void heap_meter_start(void) {
  atomic_store(&live_bytes, 0);
  atomic_store(&peak_bytes, 0);
  atomic_store(&counting, 1);
}

long long heap_meter_stop(void) {
  atomic_store(&counting, 0);
  return atomic_load(&peak_bytes);
}

long long heap_meter_live(void) { return atomic_load(&live_bytes); }

void heap_meter_reset_peak(void) { atomic_store(&peak_bytes, atomic_load(&live_bytes)); }

long long heap_meter_peak(void) { return atomic_load(&peak_bytes); }
