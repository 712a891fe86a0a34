#pragma once
// Splits independent work (rows, columns, cells) into contiguous bands run on a few threads. Callers
// only hand over work whose result cannot depend on the split, so the output is the same at any
// thread count; with one worker the bands run inline.

#include <cstddef>
#include <functional>

namespace quib {

// Number of threads the pre-render passes may use; 0 restores the default (the hardware's count).
void set_prerender_worker_count(int workers);
int prerender_worker_count();

// Calls fn(begin, end) on contiguous bands covering [0, count). Bands smaller than `min_band`
// items are not split further.
void for_each_band(int count, int min_band, const std::function<void(int, int)>& fn);

// The same over pixel indices [0, count), in blocks large enough to be worth a thread.
void for_each_pixel_range(std::size_t count, const std::function<void(std::size_t, std::size_t)>& fn);

}  // namespace quib
