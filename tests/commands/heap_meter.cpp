#include "commands/heap_meter.hpp"

#include <atomic>
#include <cstdlib>
#include <new>

namespace fennick::testing::heap_meter {

namespace {

std::atomic<std::size_t> held{0};
std::atomic<std::size_t> most{0};

// Each block starts with its size, in room that keeps the block as aligned as malloc's.
constexpr std::size_t HEADER = alignof(std::max_align_t);

void* take(std::size_t size) {
    void* block = std::malloc(size + HEADER);
    if (!block) throw std::bad_alloc();
    *static_cast<std::size_t*>(block) = size;
    const std::size_t now = held.fetch_add(size) + size;
    for (std::size_t seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {}
    return static_cast<char*>(block) + HEADER;
}

void give_back(void* p) noexcept {
    if (!p) return;
    void* block = static_cast<char*>(p) - HEADER;
    held.fetch_sub(*static_cast<std::size_t*>(block));
    std::free(block);
}

}  // namespace

std::size_t live() { return held.load(); }
std::size_t peak() { return most.load(); }
void reset_peak() { most.store(held.load()); }

}  // namespace fennick::testing::heap_meter

// Every form but the aligned ones, which keep their own allocation and are not counted: a
// sanitizer's runtime defines each form itself, so none may be left to come down to another.
void* operator new(std::size_t size) { return fennick::testing::heap_meter::take(size); }
void* operator new[](std::size_t size) { return fennick::testing::heap_meter::take(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
    try {
        return fennick::testing::heap_meter::take(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& nothrow) noexcept { return operator new(size, nothrow); }
void operator delete(void* p) noexcept { fennick::testing::heap_meter::give_back(p); }
void operator delete[](void* p) noexcept { fennick::testing::heap_meter::give_back(p); }
void operator delete(void* p, std::size_t) noexcept { fennick::testing::heap_meter::give_back(p); }
void operator delete[](void* p, std::size_t) noexcept { fennick::testing::heap_meter::give_back(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { fennick::testing::heap_meter::give_back(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { fennick::testing::heap_meter::give_back(p); }
