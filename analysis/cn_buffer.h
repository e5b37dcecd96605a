// Connect work buffers: a scoped array taken from and returned to the allocation hooks.
#pragma once

#include <cstddef>
#include <cstdint>

#include "core/hooks.h"

template <typename T>
struct cn_buffer_t {
    T *data = nullptr;

    cn_buffer_t() = default;
    cn_buffer_t(const cn_buffer_t &) = delete;
    cn_buffer_t &operator=(const cn_buffer_t &) = delete;
    ~cn_buffer_t() { release(); }

    // False when the count is negative, too large for memory, or no memory is left.
    bool alloc(int64_t count)
    {
        release();
        if (count < 0 || static_cast<uint64_t>(count) > SIZE_MAX / sizeof(T))
            return false;
        data = static_cast<T *>(u_malloc_hook(count > 0 ? static_cast<size_t>(count) * sizeof(T) : 1));
        return data != nullptr;
    }
    void release()
    {
        if (data)
            u_free_hook(data);
        data = nullptr;
    }
    T &operator[](int64_t i) { return data[i]; }
};
