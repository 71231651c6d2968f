// Peak heap bytes of one html_to_markdown conversion (and of one with the fragment picked first),
// per input file, printed as "name<TAB>input bytes<TAB>peak<TAB>peak with picking" lines. Its own
// program, since counting replaces the global operator new.
#include <malloc.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <new>
#include <sstream>
#include <string>

#include "html_markdown/html_fragment.hpp"
#include "html_markdown/html_to_markdown.hpp"

namespace {

size_t live = 0;
size_t peak = 0;

void* counted(size_t n) {
    void* p = std::malloc(n == 0 ? 1 : n);
    if (!p) throw std::bad_alloc();
    live += malloc_usable_size(p);
    peak = std::max(peak, live);
    return p;
}

void uncounted(void* p) {
    if (!p) return;
    live -= malloc_usable_size(p);
    std::free(p);
}

// Bytes allocated above what was live before `f` ran, at the highest point.
template <typename F>
size_t peak_of(F&& f) {
    const size_t base = live;
    peak = live;
    f();
    return peak - base;
}

std::string read_all(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::ostringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace

void* operator new(size_t n) { return counted(n); }
void* operator new[](size_t n) { return counted(n); }
void operator delete(void* p) noexcept { uncounted(p); }
void operator delete[](void* p) noexcept { uncounted(p); }
void operator delete(void* p, size_t) noexcept { uncounted(p); }
void operator delete[](void* p, size_t) noexcept { uncounted(p); }

int main(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        const std::filesystem::path file = argv[i];
        const std::string html = read_all(file);
        const size_t convert = peak_of([&] { (void)fennick::html_to_markdown(html); });
        const size_t picked = peak_of([&] {
            std::string storage;
            (void)fennick::html_to_markdown(fennick::pick_html_fragment(html, storage));
        });
        std::printf("%s\t%zu\t%zu\t%zu\n", file.filename().c_str(), html.size(), convert, picked);
    }
    return 0;
}
