#ifndef TESSARY_BENCH_HEAP_METER_H
#define TESSARY_BENCH_HEAP_METER_H

#ifdef __cplusplus
extern "C" {
#endif

/* Counts from zero, from now on. */
void heap_meter_start(void);
/* Stops counting; returns the most bytes that were in use at once. */
long long heap_meter_stop(void);
/* Bytes of heap in use now (while counting). */
long long heap_meter_live(void);
/* Starts a new peak at what is in use now. */
void heap_meter_reset_peak(void);
/* The most bytes in use since the last reset. */
long long heap_meter_peak(void);

#ifdef __cplusplus
}
#endif

#endif
